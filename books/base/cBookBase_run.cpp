// The run loop of a book mode: start on the last medium and book, then turn the results of
// playback and the navigation keys into commands until one of them ends the mode.
#include "books/base/cBookBase.h"

#include "books/base/loud_rewind.h"

#include "app/kbdhelp/KbdHelpContextStack.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sleep_timer.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_timer.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/db_stored.h"
#include "storage/media/cMedia.h"

namespace {

struct sNavKey {
  int key;
  int command;
};

// The keys of navigation mode and their commands; any other key is refused.
constexpr sNavKey kNavKeys[] = {
    {eScanJoystickLeft, ePlayKeyPrevious}, {eScanJoystickRight, ePlayKeyNext},
    {eScanJoystickUp, ePlayKeyUp},         {eScanJoystickDown, ePlayKeyDown},
    {eScanJumpCancel, ePlayKeyJumpCancel}, {eScanJumpRepeat, ePlayKeyJumpRepeat},
    {eScanStop, ePlayStop},                {eScanForceStop, ePlayStop},
    {eScanPlay, ePlayKeyPlay},             {eScanFuncSleep, ePlayKeySleep},
    {eScanContextMenu, ePlayKeyMenu},      {eScanFuncJoystickLeft, ePlayKeyGoBegin},
    {eScanKbdHelp, ePlayKeyKbdHelp},       {eScanContextHelp, ePlayKeyHelp},
};

// The results after which playing goes on in the same direction: a loud rewind whose key is
// still held carries through them into the next clip, fragment or book.
bool carriesLoudRewind(int command)
{
  switch (command) {
    case ePlayFragmentCompleted:
    case ePlayRangeCompleted:
    case ePlayRewindForward:
    case ePlayRewindBackward:
    case ePlayRewindPastEnd:
    case ePlayRewindPastBegin: return true;
    default: return false;
  }
}

bool schemeSpeaks(int highestScheme)
{
  const int scheme = g_aloud_scheme.load();
  return scheme >= 0 && scheme <= highestScheme;
}

}  // namespace

void cBookBase::run(bool navMode)
{
  // A key still held from the mode choice must not start a rewind, and a loud rewind of
  // another reader is over.
  kbd_reset_rewind();
  stopLoudRewind(0);
  restorePassBy();
  nav_mode_ = navMode;

  enumerateMedia();
  if (g_mediaList.empty()) {
    SayMessageOrSignal("MSGID_NO_MEDIAS", true);
    finish(true, false);
    return;
  }

  loadLastMedia(currentMedia());
  const int selected = selectLastMedia(currentMedia());
  switch (selected) {
    case 3: finish(true, false); return;
    case 4:
      nav_mode_ = true;
      sayNoBooks();
      finish(false, false);
      break;
    case 5:
      finish(false, false);
      nav_mode_ = true;
      break;
    default: break;
  }

  if (!nav_mode_) {
    startPlaying();
  } else {
    resetPassBy();
    cComplexPhrase phrase(ePhraseKeyStandard);
    if (appendMediaWords(phrase, currentMedia()).flush(eSoundProfileNarrator) != 0) {
      if (selected != 0)
        sayPassBy();
      else
        sayCurrentItem(2);
    }
  }

  for (;;) {
    int command = ePlayContinue;
    if (nav_mode_ || nofiles_) {
      command = waitNavigationCommand();
      if (command == ePlayKeyPlay) {
        if (nofiles_) {
          sayNoBooks();
        } else {
          nav_mode_ = false;
          startPlaying();
        }
      }
    }
    if (!nav_mode_ && !nofiles_) {
      keepPlaceBeforePlaying();
      command = play();
    }
    endFinishedLoudRewind(command);
    if (command != ePlayKeyPlay) play_again_deadline_ = 0;
    if (!performCommand(command)) {
      stopLoudRewind(0);
      return;
    }
    place_moved_ = true;
  }
}

void cBookBase::keepPlaceBeforePlaying()
{
  // The first play of the run starts where the stored place already is.
  if (place_moved_) {
    saveBookAndVolumePosition(nullptr);
    saveMedia();
    cSettingsRuntime::getInstance(true)->flush();
  }
  place_kept_tick_ = GetTickCount();
}

bool cBookBase::placeDue()
{
  const uint32_t now = GetTickCount();
  if (now - place_kept_tick_ < kKeepPlaceMs) return false;
  place_kept_tick_ = now;
  return true;
}

void cBookBase::endFinishedLoudRewind(int command)
{
  // The playback object makes the rewind's steps itself (its progressive rewind shares
  // rewind_step_), so the reader only learns here that the rewind has ended: playing stopped
  // for another reason than its end, or the rewind key is no longer held.
  if (g_loudRewindStep == 0) return;
  if (!carriesLoudRewind(command)) {
    stopLoudRewind(3);
    return;
  }
  const int held = kbd_held_key();
  if (held != eScanJoystickLeft && held != eScanJoystickRight) stopLoudRewind(0);
}

bool cBookBase::performCommand(int command)
{
  switch (command) {
    case ePlayError: finish(false, false); return false;
    case ePlayContinue: break;
    case ePlayNoFilesFound: AloudInternalError(2); return false;
    case ePlayStop:
      if (!nav_mode_ && !nofiles_) {
        saveBookAndVolumePosition(nullptr);
        saveMedia();
        savePassBy();
      }
      finish(true, true);
      return false;
    case ePlayFragmentCompleted:
    case ePlayRangeCompleted:
      if (goNextAtEnd()) break;
      // The book has ended: the next start begins at its beginning.
      flushAnnouncements();
      goBeginBook(0, false);
      goBeginVolume(0, false);
      saveBookAndVolumePosition(nullptr);
      SayMessageOrSignal("MSGID_PLAY_COMPLETED", false);
      saveMedia();
      savePassBy();
      db_wait_stored_on_card("cBookBase::performCommand");
      SayMessageOrSignal("MSGID_STOP", false);
      finish(false, false);
      return false;
    case ePlayRewindForward:
    case ePlayRewindBackward: {
      const int moved = command == ePlayRewindForward ? continueRewindForward() : continueRewindBackward();
      if (moved == 3) break;
      announcements_.clear();
      if (moved == 2) {
        if (schemeSpeaks(1)) sayPositionInfo(0);
      } else if (moved == 0) {
        if (schemeSpeaks(2)) BeepSignal(eSignalError);
      } else {
        SayMessageOrSignal("MSGID_ERROR", false);
        finish(true, false);
        return false;
      }
      break;
    }
    case ePlayRewindPastEnd:
    case ePlayRewindPastBegin:
      if (rewindIntoNeighbourBook(command == ePlayRewindPastEnd) == 3) break;
      SayMessageOrSignal("MSGID_ERROR", false);
      finish(true, false);
      return false;
    case ePlayKeyNext:
    case ePlayKeyPrevious:
      if (stepByPassBy(command == ePlayKeyNext)) break;
      finish(true, false);
      return false;
    case ePlayKeySetBookmark:
      if (nav_mode_) break;
      if (currentMedia().getType() == eMediaTypeCd)
        BeepSignal(eSignalError);
      else
        bkmInsert();
      break;
    case ePlayKeyUp:
    case ePlayKeyDown:
      changePassBy(command == ePlayKeyUp ? -1 : 1);
      if (nofiles_) break;
      if (nav_mode_)
        sayCurrentItem(1);
      else
        savePassBy();
      break;
    case ePlayKeyJumpCancel:
    case ePlayKeyJumpRepeat:
      if (jumpRepeatOrCancel(command == ePlayKeyJumpRepeat)) break;
      finish(false, false);
      return false;
    case ePlayKeySleep: SetupSleepTimer(); break;
    case ePlayKeyPlay:
      if (nofiles_) break;
      if (isPlayAgainWindowOpen()) {
        sayPositionInfo(4);
        play_again_deadline_ = 0;
        break;
      }
      // A second Play that breaks off the short position asks for the full one at once.
      if (sayPositionInfo(1) == 0 && kbd_peek_key(0, true) == eScanPlay) {
        kbd_get_key(0, true);
        sayPositionInfo(4);
      }
      play_again_deadline_ = localNowMs() + kRepeatWindowMs;
      break;
    case ePlayKeyMenu:
      bookMenu(isRepeatWindowOpen());
      if (!book_removed_) break;
      finish(true, false);
      return false;
    case ePlayKeyGoBegin:
      isRepeatWindowOpen();
      goBeginByRepeat();
      if (go_begin_count_ < 2) ++go_begin_count_;
      bookmark_recent_ = false;
      repeat_deadline_ = localNowMs() + kRepeatWindowMs;
      break;
    case ePlayKeyHelp: sayModeHelp(); break;
    case ePlayBadFile:
      sayPlayError();
      sayPositionInfo(1);
      nav_mode_ = true;
      return true;
    case ePlayNoConnection:
      // Playing again at once would only fail again, without a look at the keys: the user
      // chooses what to do next.
      nav_mode_ = true;
      return true;
    case ePlayKeyStepForward:
    case ePlayKeyStepBackward:
      if (stepByFragment(command == ePlayKeyStepForward) != 0) break;
      finish(true, false);
      return false;
    case ePlayKeyKbdHelp: KbdHelpContextStack::getInstance().runKeyboardHelp(nav_mode_); break;
    case ePlayCancelled:
      finish(false, false);
      SayMessageOrSignal("MSGID_CANCELLED_1", false);
      return false;
    default: sdlog_assert_failed("cBookBase", __LINE__, "0"); break;
  }
  flushAnnouncements();
  return true;
}

int cBookBase::waitNavigationCommand()
{
  MenuRestartTimer();
  while (g_menu_timer.load() > 0) {
    // A player event breaks the wait and stays pending for the main cycle to report.
    const int key = kbd_get_key(0, true);
    if (key == eScanNone) continue;
    MenuRestartTimer();
    for (const sNavKey& row : kNavKeys) {
      if (row.key == key) return row.command;
    }
    BeepSignal(eSignalError);
  }
  return ePlayStop;
}
