// Spoken clock reports: ordinals of days and years, weekdays and months, the time, the date and
// the alarm. Each word is a message of its own (said, or its signal under the abbreviated
// scheme), so the clock screens can speak any part on its own.
#pragma once

#include "app/hooks/cHookSlot.h"
#include "radio/clock/ClockDateTime.h"

#include <cstdint>
#include <functional>

// The alarm as the clock keeps it: hour, minute, enabled flag, melody number.
struct AlarmSetting {
  uint8_t hour;
  uint8_t minute;
  uint8_t enabled;
  uint8_t melody;
};

// What the alarm report needs of the clock, which installs it at start-up.
struct ClockReportHooks {
  // The clock's working copy of the alarm (the report may clear its enabled byte); null or
  // empty when there is none.
  std::function<AlarmSetting*()> workingAlarm;
};

// The slot of the clock's hooks.
cHookSlot<ClockReportHooks>& clock_report_hooks();

// Ordinal 1..19 ("first" .. "nineteenth"); other n nothing.
void AloudOrdinal(int n);
// "Twentieth" (2) or "thirtieth" (3); other t nothing.
void AloudOrdinalTens(int t);
// Cardinal tens 2..9 ("twenty" .. "ninety"); other t nothing.
void AloudTens(int t);
// Genitive ordinal of a year: 1..20 and 30, 40, .. 90; other n nothing.
void AloudYearOrdinal(int n);
// The two-digit year of the 2000s (0..99); other y nothing.
void AloudYear(int y);
// The day of the month 1..31 as an ordinal; other d nothing.
void AloudDayOfMonth(int d);
// Weekday 0..6, Monday first; other w nothing.
void AloudWeekday(int w);
// Month 0..11 in the form the date report uses; other m nothing.
void AloudMonth(int m);
// Month 1..12 in the genitive form of the clock editors; other m nothing.
void AloudMonthGenitive(int m);

// Hours and minutes (and zero seconds at 00:00); 1 when it spoke a time, 0 when it said the
// time is not set. The flag has no effect.
int AloudTime(const ClockDateTime& time, bool flag);
// Weekday, day, month and year, or "date not set" for an invalid record.
void AloudDate(const ClockDateTime& date);
// "Alarm enabled" or "alarm disabled".
void AloudAlarmState(const AlarmSetting& alarm);
// The working alarm's time and state; an invalid time is reported and switches the alarm off.
void AloudAlarm();
