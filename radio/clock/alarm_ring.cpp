#include "radio/clock/alarm_ring.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/win32any/win_files.h"
#include "radio/clock/clock_calendar.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kMelodyFolder[] = "/Internal Card/ALARM/";
constexpr uint32_t kRingTicks = 1800;      // three minutes
constexpr uint32_t kAnnounceTicks = 100;   // ten seconds
constexpr uint32_t kStepTicks = 50;        // five seconds
constexpr int kLevelStep = 5;
constexpr int kTopLevel = static_cast<int>(kMaxSoundVolume);
constexpr int kMelodyFallbackLine = 580;

// The chooser's own keys: they step or leave the menu, so they must not cut the melody.
constexpr int kChooserIgnoredKeys[] = {eScanJoystickRight, eScanSetBookmark, eScanJumpCancel, eScanJumpRepeat,
                                       eScanFuncSleep,     eScanContextMenu, eScanFuncJoystickLeft, 0};
constexpr int kEveryKey[] = {eScanAny, 0};

// Ticks between two readings of the 100 ms counter, of which only the low 31 bits count.
uint32_t ticksSince(uint32_t start)
{
  return (sys_tick_count() - start) & 0x7FFFFFFFu;
}

void announceTime()
{
  ClockDateTime now{};
  GetLocalDateTime(now);
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_ALARM");
  phrase.appendTime(now);
  phrase.flush(eSoundProfileNarrator);
}

void setVolume(int volume)
{
  if (static_cast<unsigned>(volume) == g_master_volume) return;
  sdlog_message("RingAlarm: volume %d", volume);
  SetSoundVolume(static_cast<unsigned>(volume), false);
}

// What one play of the melody means for the ring: -1 go on, else the ring's result. Stop is
// taken by the player; any other key is still waiting and is taken here, so that it only
// snoozes.
int ringResultOf(int played)
{
  switch (played) {
    case ePlayFragmentCompleted:
      return -1;
    case ePlayStop:
      if (kbd_pending_key() == eScanNone) return kRingStopped;
      kbd_take_pending_key();
      return kRingSnooze;
    case ePlayError:
    case ePlayNoFilesFound:
    case ePlayBadFile:
    case ePlayForbidden:
    case ePlayCancelled:
      return kRingStopped;
    default:
      // A key the player maps itself (a remote's button).
      return kRingSnooze;
  }
}

}  // namespace

std::string AlarmMelodyPath(int melody)
{
  char name[16];
  std::snprintf(name, sizeof name, "%.5u.MP3", static_cast<unsigned>(melody + 1));
  return std::string(kMelodyFolder) + name;
}

int PlayAlarmMelody(int melody, bool chooser)
{
  std::string path = AlarmMelodyPath(melody);
  const DWORD attributes = win_get_file_attributes_a(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    sdlog_assert_failed(__FILE__, kMelodyFallbackLine, "0");
    path = AlarmMelodyPath(0);
  }
  cPlayFile3 player;
  if (chooser)
    player.setIgnoreKeys(kChooserIgnoredKeys);
  else
    player.setStopKeys(kEveryKey);
  return player.play(path.c_str(), 0, 0, true, false, 0, 0, 0, -1);
}

int RingAlarm(int level, int melody)
{
  const int saved = std::min<int>(g_master_volume, kTopLevel);
  const uint32_t start = sys_tick_count();
  uint32_t lastAnnouncement = start;
  uint32_t lastStep = start;
  sdlog_warning("RingAlarm: level %d, melody %d", level, melody);
  int result = kRingStopped;
  for (;;) {
    if (ticksSince(start) >= kRingTicks) break;
    if (ticksSince(lastAnnouncement) >= kAnnounceTicks) {
      announceTime();
      lastAnnouncement = sys_tick_count();
    }
    if (ticksSince(lastStep) >= kStepTicks) {
      if (level < kTopLevel) level += kLevelStep;
      lastStep = sys_tick_count();
    }
    setVolume(std::min(level, kTopLevel));
    result = ringResultOf(PlayAlarmMelody(melody, false));
    if (result >= 0) break;
    result = kRingStopped;
  }
  sdlog_warning("RingAlarm: result %d", result);
  setVolume(saved);
  return result;
}
