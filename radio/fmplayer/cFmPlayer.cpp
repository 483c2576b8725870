// The radio's run: start, the loop over jack events and keys, the idle end and the leaving.
#include "radio/fmplayer/cFmPlayer.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/help_context.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sleep_timer.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "radio/fmmenu/fm_menus.h"
#include "radio/fmplayer/fm_band.h"
#include "radio/fmplayer/fm_record_key.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"

#include <algorithm>

namespace {

// How long the radio stays on with neither a valid station nor a line-in plug before it leaves by
// itself.
constexpr uint32_t kIdleEndMs = 5000;
constexpr uint32_t kLoopPauseMs = 20;
// The value play starts with, so an exit that sets no other result, such as Stop or the idle end,
// returns it.
constexpr int kResultLeft = 0;
constexpr int kResultNoTuner = 1;
constexpr int kResultNextSubfunction = 2;
constexpr int kResultPreviousSubfunction = 3;

bool headphonesIn()
{
  return cPlayerEvents::getInstance().headphonesIn();
}

// The one tuner configuration record: the antenna follows the headphones, the sensitivity is
// read when the tuner starts.
FmTunerConfig g_tunerConfig{1, 1};

bool lineInPlugged()
{
  return cPlayerEvents::getInstance().lineInPlugged();
}

// The announcement of a station change by voicing scheme, outside navigation.
void announceStep(cFmPlayer& player, int direction)
{
  // Schemes 0 and 1 speak the station, 2 gives only a direction signal, and any other value stays
  // silent.
  switch (g_aloud_scheme.load()) {
  case 0:
  case 1:
    player.sayStation(false);
    break;
  case 2:
    BeepSignal(direction > 0 ? eSignalNext : eSignalPrevious);
    break;
  default:
    break;
  }
}

}  // namespace

cFmPlayer& cFmPlayer::getInstance()
{
  static cFmPlayer player;
  return player;
}

cFmPlayer::cFmPlayer() : settings(cSettingsRuntime::getInstance(true)), board(&cBoardCtl::getInstance(true)) {}

// Runs on the calling thread until a key, a player event or the idle end breaks the loop. The
// tuner must start before a station is loaded; if it does not, nothing has been changed in the
// station lists.
int cFmPlayer::play(uint8_t* navFlag, bool announce)
{
  board->audioSelectRecord(1);
  _navMode = navFlag != nullptr ? *navFlag : 0;
  const cKbdHelpContextGuard help("CTXID_RADIO_RECEIVER", "cFmPlayer::play");
  if (!_init()) return kResultNoTuner;
  if (headphonesIn()) {
    _speakerForced = settings->getInt("fm_speaker_force_on", 0) != 0 ? 1 : 0;
    board->audioSelectOutput(_speakerForced ? 0 : 1, _speakerForced != 0);
  }
  // Taken before the loop so that a plug already in is not announced as a new one by the first
  // pass.
  m_lineInSeen = lineInPlugged();
  loadCurrentStation();
  if (announce) {
    sayListName();
  } else if (g_aloud_scheme.load() <= 1) {
    sayStation(false);
  } else if (g_aloud_scheme.load() == 2) {
    BeepSignal(eSignalPlay);
  }
  applyTuning();
  int result = kResultLeft;
  _idleSince = GetTickCount();
  for (;;) {
    handleJacks();
    const bool event = kbd_pending_key() != eScanNone || cPlayerEvents::getInstance().kbdHook(0, false);
    if (event) {
      // Takes the sound source back from the radio before the key is handled. Each path of
      // handleKey that stays in the loop ends in applyTuning, which lets the radio through again.
      SoundSourceReset();
      // A player event without a pending key is turned into a forced stop and so ends the run.
      const int key = kbd_pending_key() != eScanNone ? kbd_get_key(0, false) : eScanForceStop;
      if (!handleKey(key, result)) break;
    }
    Sleep(kLoopPauseMs);
    // While a station or a plug is present the idle clock is renewed on each pass, so the five
    // seconds count only from the moment both are gone.
    if ((_number != 0 && fmFrequencyValid(_freq)) || lineInPlugged()) {
      _idleSince = GetTickCount();
    } else if (GetTickCount() - _idleSince > kIdleEndMs) {
      sdlog_message("%s: no station for %u ms", "cFmPlayer::play", kIdleEndMs);
      SoundSourceReset();
      AloudStop(true);
      break;
    }
  }
  SoundSourceReset();
  _deinit();
  saveState(false);
  if (navFlag != nullptr) *navFlag = _navMode;
  board->audioSelectOutput(headphonesIn() ? 1 : 0, false);
  // Kept for the next start with headphones in, which reads it to choose the output.
  settings->setInt("fm_speaker_force_on", _speakerForced, false);
  SoundSourceReset();
  return result;
}

void cFmPlayer::handleJacks()
{
  cPlayerEvents& events = cPlayerEvents::getInstance();
  const bool lineIn = events.lineInPlugged();
  if (lineIn != m_lineInSeen) {
    m_lineInSeen = lineIn;
    SayMessageOrSignal(lineIn ? "MSGID_LINEIN_PLUGGED" : "MSGID_LINEIN_UNPLUGGED", false);
    applyTuning();
    // Restarts the idle time after the spoken message, so its length does not count against the
    // user.
    if (!lineIn) _idleSince = GetTickCount();
  }
  if (events.takeHeadphonesInserted()) {
    // Plugging in headphones while holding the function key, and no other, keeps the sound on the
    // speaker.
    _speakerForced = kbd_held_word() == KBD_BIT_FUNCTION ? 1 : 0;
    board->audioSelectOutput(_speakerForced ? 0 : 1, true);
    g_tunerConfig.antenna = 0;
    sdlog_message("Внешняя антенна");
    // The address of the first field stands for the whole record, so the sensitivity must stay
    // directly behind the antenna in FmTunerConfig.
    board->fmradioConfig(&g_tunerConfig.antenna);
  }
  // Handled after the insertion, so if both events are waiting in one pass, the removal decides
  // the output and the antenna.
  if (events.takeHeadphonesRemoved()) {
    SayMessageOrSignal("MSGID_LINEIN_UNPLUGGED", false);
    _speakerForced = 0;
    board->audioSelectOutput(0, true);
    g_tunerConfig.antenna = 1;
    sdlog_message("Внутренняя антенна");
    board->fmradioConfig(&g_tunerConfig.antenna);
  }
}

// Forced stop and the lock are dealt with before the switch, so a key taken by the lock never
// reaches a radio function. The early returns also skip the idle restart at the end, which only
// keys handled by the switch's breaks get.
bool cFmPlayer::handleKey(int key, int& result)
{
  if (key == eScanNone) {
    applyTuning();
    return true;
  }
  if (key == eScanForceStop) {
    g_kbd_locked = false;
    AloudStop(true);
    return false;
  }
  if (kbd_handle_lock_key(key, 0)) {
    applyTuning();
    return true;
  }
  switch (key) {
  case eScanSleep:
    AloudTimeAndStatus();
    applyTuning();
    return true;
  case eScanStop:
    AloudStop(true);
    return false;
  case eScanJoystickUp:
    result = kResultNextSubfunction;
    return false;
  case eScanJoystickDown:
    result = kResultPreviousSubfunction;
    return false;
  case eScanPlay:
    sayWhere();
    // Play ends navigation; with the flag cleared, the applyTuning call below the switch really
    // tunes the station.
    _navMode = 0;
    break;
  case eScanJoystickLeft:
  case eScanJoystickRight:
    stationKey(key == eScanJoystickRight ? 1 : -1);
    break;
  case eScanBackward:
  case eScanForward:
    fineTune(key == eScanForward ? SI4705_STEP_FREQ : -SI4705_STEP_FREQ);
    break;
  case eScanFuncBackward:
  case eScanFuncForward:
    // Nothing is tuned during navigation, so there is no frequency to seek from.
    if (_navMode) BeepSignal(eSignalError);
    else seek(key == eScanFuncForward);
    break;
  case eScanFuncJoystickLeft:
    firstStation();
    break;
  case eScanContextHelp:
    if (const auto hook = menu_hooks().playLoudHelp) hook("HLPID_RADIO_MODE");
    else BeepSignal(eSignalError);
    break;
  case eScanFuncPlay:
    if (kbd_wait_release()) fm_record_line_in();
    break;
  case eScanContextMenu:
    if (_number != 0) RadioSourceMenu(*this);
    else BeepSignal(eSignalError);
    break;
  case eScanSetBookmark:
    saveFavourite();
    break;
  case eScanFuncSleep:
    SetupSleepTimer();
    break;
  case eScanKbdHelp:
    if (const auto hook = menu_hooks().runKeyboardHelp) hook();
    else BeepSignal(eSignalError);
    break;
  default:
    BeepSignal(eSignalError);
    break;
  }
  applyTuning();
  _idleSince = GetTickCount();
  return true;
}

void cFmPlayer::stationKey(int direction)
{
  // goNextStation has already signalled or spoken its refusal.
  if (!goNextStation(direction)) return;
  if (_mode == eFmExactTuning) {
    sayFrequency(_freq, false);
  } else if (_mode == eFmFoundStations) {
    sayStation(false);
  } else if (_navMode) {
    // The full form also speaks the frequency under scheme 1, where the short form of a favourite
    // is just its position.
    sayStation(true);
  } else {
    announceStep(*this, direction);
  }
}

void cFmPlayer::fineTune(int step)
{
  const int frequency = _freq + step;
  if (!fmFrequencyValid(frequency)) {
    BeepSignal(eSignalError);
    return;
  }
  // Only the frequency moves; the station number stays, so a later station key still starts from
  // the same list entry.
  _freq = frequency;
  updatePosition();
}

void cFmPlayer::firstStation()
{
  if (_mode == eFmFoundStations || _mode == eFmFavourites) {
    // With the number cleared, the first entry counts as a change even when it was already
    // current; otherwise goNextStation would refuse it as no move.
    _number = 0;
    if (!goNextStation(0)) {
      BeepSignal(eSignalError);
      // An empty list puts the player into navigation, which keeps applyTuning from tuning the old
      // frequency.
      _navMode = 1;
      return;
    }
  } else {
    _freq = FM_BAND_LOW;
  }
  if (!_navMode) {
    if (g_aloud_scheme.load() == 2) BeepSignal(eSignalPrevious);
    if (g_aloud_scheme.load() >= 2) return;
  }
  SayMessageOrSignal(_mode == eFmFavourites ? "MSGID_FAV_STATION_1ST" : "MSGID_BAND_BEGIN", true);
}

bool cFmPlayer::_init()
{
  if (_tunerOn) return true;
  // Stored values outside the range are limited, so 5 starts the tuner with 2.
  g_tunerConfig.sensitivity = std::clamp(settings->getInt("antenna_s", 1), 0, 2);
  g_tunerConfig.antenna = board->audioIsPhoneJack() ? 0 : 1;
  sdlog_message(g_tunerConfig.antenna == 0 ? "%s: внешняя антенна" : "%s: внутренняя антенна", "cFmPlayer::_init");
  if (!board->fmradioInit()) {
    AloudInternalError(1);
    return false;
  }
  board->fmradioConfig(&g_tunerConfig.antenna);
  _tunerOn = 1;
  return true;
}

void cFmPlayer::_deinit()
{
  // Makes a second call harmless and skips a tuner that never started.
  if (!_tunerOn) return;
  board->fmradioDeinit();
  _tunerOn = 0;
}
