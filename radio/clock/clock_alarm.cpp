/*
 * Keeps the board's hardware alarm in step with the stored daily alarm. From the stored alarm and
 * the local clock armNext works out the coming occurrence, and SetupHardwareAlarm hands it to the
 * board. When the alarm goes off, OnAlarmEvent rings it on the calling thread and then arms the
 * board again, for the snooze or the next daily time; without that step no further alarm would
 * come. The stored alarm is only read here.
 */
#include "radio/clock/clock_alarm.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/clock/alarm_ring.h"
#include "radio/clock/alarm_setting.h"
#include "radio/clock/clock_calendar.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr const char* kCheckName = "CheckAlarmAfterSysStart";
constexpr int kMinutesPerDay = 1440;
constexpr int kMissedWithinMinutes = 5;
constexpr int kRelativeVolumeLimit = 6;

// A ring blocks the main thread; an alarm that reaches it meanwhile must not ring inside it.
std::atomic<bool> g_ringing{false};

void announceWillFire(const ClockDateTime& next)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_ALARM_WILL_FIRE");
  phrase.appendTime(next);
  phrase.appendDate(next);
  phrase.flush(eSoundProfileNarrator);
}

// Arms the next occurrence after `now`; the minute may turn while the board is told, so the
// result is checked against the clock read afterwards.
ClockDateTime armNext(const AlarmSetting& alarm, ClockDateTime now)
{
  for (;;) {
    ClockDateTime next = now;
    next.hour = alarm.hour;
    next.minute = alarm.minute;
    next.second = 0;
    // With an alarm at 07:00, a clock at 06:59:30 keeps today's date; 07:00:00 or 10:20 moves it
    // to tomorrow, since an equal time does not count as later.
    if (!IsLaterThan(next, now)) NextDay(next);
    SetupHardwareAlarm(&next);
    GetLocalDateTime(now);
    // If the clock passed 07:00 during the call, the occurrence just armed is gone, so the next
    // round starts from the fresh time and lands on tomorrow.
    if (IsLaterThan(next, now)) return next;
  }
}

// The start level of a ring: 0 at start-up; for an event the signals' relative volume, whose
// negative values start from silence too.
int startLevel(int fromEvent)
{
  if (!fromEvent) return 0;
  const int relative = cSettingsRuntime::getInstance(true)->getInt("rel_signals_vol", 0);
  return std::clamp(relative, 0, kRelativeVolumeLimit);
}

}  // namespace

bool SetupHardwareAlarm(const ClockDateTime* next)
{
  cBoardCtl& board = cBoardCtl::getInstance(true);
  if (next == nullptr) {
    const bool result = board.userSetalarm(0, 0, false);
    sdlog_warning("SetupHardwareAlarm: call user_setalarm(0,0,false), result %d", result ? 1 : 0);
    return result;
  }
  // The board gets no date, so today's and tomorrow's 07:00 look the same to it.
  const bool result = board.userSetalarm(next->hour, next->minute, true);
  ClockDateTime now{};
  GetLocalDateTime(now);
  sdlog_warning("SetupHardwareAlarm: call user_setalarm(%u, %u, true), result %d; system time "
                "%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u",
                unsigned{next->hour}, unsigned{next->minute}, result ? 1 : 0, 2000u + now.year, unsigned{now.month},
                unsigned{now.day}, unsigned{now.hour}, unsigned{now.minute}, unsigned{now.second});
  return result;
}

void ApplyAlarmSetting(bool announce)
{
  const AlarmSetting alarm = ReadAlarmSetting();
  ClockDateTime now{};
  GetLocalDateTime(now);
  // Cleared before anything is checked, so that each early return below leaves no old alarm armed.
  SetupHardwareAlarm(nullptr);
  const bool dateValid = IsDateValid(now, false);
  const bool timeValid = IsTimeValid(now);
  const bool alarmValid = IsAlarmValid(alarm);
  const bool enabled = alarmValid && alarm.enabled != 0;
  if (dateValid && timeValid && alarmValid) {
    if (!enabled) {
      if (announce) SayMessageOrSignal("MSGID_ALARM_DISABLED", true);
      return;
    }
    const ClockDateTime next = armNext(alarm, now);
    if (announce) announceWillFire(next);
    return;
  }
  if (announce) SayMessage("MSGID_ALARM_DISABLED", true);
  if (!enabled) return;
  // These two messages do not depend on announce: an enabled alarm that cannot be armed is
  // reported either way.
  if (!dateValid) SayMessageOrSignal("MSGID_DATE_NOT_SET", true);
  if (!timeValid) SayMessageOrSignal("MSGID_TIME_NOT_SET", true);
}

bool CheckAlarmAfterSysStart()
{
  const AlarmSetting alarm = ReadAlarmSetting();
  if (!IsAlarmValid(alarm)) {
    sdlog_warning("%s: IsAlarmValid returned false", kCheckName);
    return false;
  }
  if (!alarm.enabled) {
    sdlog_warning("%s: alarm not enabled", kCheckName);
    return false;
  }
  ClockDateTime now{};
  GetLocalDateTime(now);
  sdlog_warning("%s: alarm hour=%d minute=%d, system time hour=%d minute=%d", kCheckName, alarm.hour, alarm.minute,
                now.hour, now.minute);
  const int minAlarm = alarm.hour * 60 + alarm.minute;
  const int minNow = now.hour * 60 + now.minute;
  int lapsed = minNow - minAlarm;
  // An alarm at 23:58 is minute 1438; at 00:02 the difference is 2 - 1438 = -1436, and a day added
  // gives 4. An alarm one minute ahead wraps to 1439 and does not ring.
  if (lapsed < 0) lapsed += kMinutesPerDay;
  sdlog_warning("%s: min_alarm=%d, min_now=%d, minutes_lapsed=%d", kCheckName, minAlarm, minNow, lapsed);
  return lapsed <= kMissedWithinMinutes;
}

void ArmAlarmAfterSysStart()
{
  const AlarmSetting alarm = ReadAlarmSetting();
  if (!IsAlarmValid(alarm) || !alarm.enabled) return;
  ClockDateTime now{};
  GetLocalDateTime(now);
  if (!IsDateValid(now, false) || !IsTimeValid(now)) {
    sdlog_warning("%s: the clock is not set, the alarm stays unarmed", "ArmAlarmAfterSysStart");
    return;
  }
  armNext(alarm, now);
}

void OnAlarmEvent(int fromEvent)
{
  // The exchange sets the flag and returns its old value in one step, so of two events only one
  // gets past. Each way out below must reset it, or later alarms would be dropped.
  if (g_ringing.exchange(true)) {
    sdlog_warning("OnAlarmEvent: already ringing, event %d dropped", fromEvent);
    return;
  }
  const AlarmSetting alarm = ReadAlarmSetting();
  if (!IsAlarmValid(alarm) || !alarm.enabled) {
    ApplyAlarmSetting(false);
    g_ringing = false;
    return;
  }
  if (RingAlarm(startLevel(fromEvent), alarm.melody) == kRingSnooze) {
    // The five minutes count from the end of the ring, not from the alarm's time; the stored alarm
    // keeps its daily time for the later re-arm.
    ClockDateTime later{};
    GetLocalDateTime(later);
    AddSnoozeMinutes(later);
    SetupHardwareAlarm(&later);
  } else {
    AloudStop(false);
    ApplyAlarmSetting(false);
  }
  g_ringing = false;
}
