/*
 * Turns calendar values into message ids by table lookups and speaks each id as a separate
 * message. A null id ends in silence at say_if, which is why the single-word reports carry no
 * range checks. The time and date reports validate the whole record first and then string the
 * smaller reports together. The alarm report fetches the clock's working record through the hook
 * slot and may write to it.
 */
#include "sound/messages/aloud_clock.h"

#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/calendar.h"
#include "sound/numbers/number_words.h"

namespace {

void say_if(const char* msgid)
{
  if (msgid) SayMessageOrSignal(msgid, true);
}

void say_hours_and_minutes(int hour, int minute)
{
  AloudHours(hour);
  AloudMinutes(minute);
  // Only exact midnight gets a third part: 00:00 adds zero seconds, while 00:05 and 05:00 end with
  // the minutes.
  if (hour == 0 && minute == 0) AloudSeconds(0);
}

}  // namespace

cHookSlot<ClockReportHooks>& clock_report_hooks()
{
  static cHookSlot<ClockReportHooks> slot;
  return slot;
}

void AloudOrdinal(int n) { say_if(msgid_ordinal(n)); }

void AloudOrdinalTens(int t) { say_if(msgid_ordinal_tens(t)); }

void AloudTens(int t) { say_if(msgid_tens(t)); }

void AloudYearOrdinal(int n) { say_if(msgid_ordinal_genitive(n)); }

void AloudYear(int y)
{
  for (const char* msgid : year_words(y)) say_if(msgid);
}

void AloudDayOfMonth(int d)
{
  for (const char* msgid : day_ordinal_words(d)) say_if(msgid);
}

void AloudWeekday(int w) { say_if(msgid_weekday(w)); }

void AloudMonth(int m) { say_if(msgid_month(m)); }

void AloudMonthGenitive(int m) { say_if(msgid_month_genitive(m)); }

int AloudTime(const ClockDateTime& time, bool)
{
  if (!calendar_time_valid(time)) {
    SayMessageOrSignal("MSGID_TIME_NOT_SET", true);
    return 0;
  }
  say_hours_and_minutes(time.hour, time.minute);
  return 1;
}

void AloudDate(const ClockDateTime& date)
{
  if (!calendar_date_valid(date)) {
    SayMessageOrSignal("MSGID_DATE_NOT_SET", true);
    return;
  }
  AloudWeekday(date.weekday);
  AloudDayOfMonth(date.day);
  // The record counts months from 1 but AloudMonth from 0, so December goes in as 11.
  AloudMonth(date.month - 1);
  AloudYear(date.year);
  SayMessageOrSignal("MSGID_OF_YEAR", true);
}

void AloudAlarmState(const AlarmSetting& alarm)
{
  SayMessageOrSignal(alarm.enabled ? "MSGID_ALARM_ENABLED" : "MSGID_ALARM_DISABLED", true);
}

void AloudAlarm()
{
  // A local copy, so the callback tested on the next line is the same one that is called.
  const ClockReportHooks hooks = clock_report_hooks().get();
  AlarmSetting* alarm = hooks.workingAlarm ? hooks.workingAlarm() : nullptr;
  // Both fields are unsigned bytes, so the upper limits are enough: hour 24 or minute 60 is
  // refused, 23:59 passes.
  if (!alarm || alarm->hour > 23 || alarm->minute > 59) {
    // An alarm without a valid time must not ring.
    if (alarm) alarm->enabled = 0;
    SayMessageOrSignal("MSGID_ALARM_TIME_NOTSET", true);
    return;
  }
  SayMessageOrSignal("MSGID_SET_ALARM", true);
  say_hours_and_minutes(alarm->hour, alarm->minute);
  AloudAlarmState(*alarm);
}
