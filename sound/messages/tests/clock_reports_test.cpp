// The spoken clock reports: time, date, year, day and the alarm, word by word.
#include "sound/messages/aloud_clock.h"
#include "sound/messages/tests/spoken_fixture.h"

#include <functional>

using namespace spoken_test;

namespace {

// Takes the weekday before the time, though the structure holds it last. Years count from 2000 and
// weekdays from Monday as 0, so 29 February 2024, a Thursday, is record(24, 2, 29, 3, ...).
ClockDateTime record(int year, int month, int day, int weekday, int hour, int minute, int second)
{
  return ClockDateTime{static_cast<uint8_t>(year),   static_cast<uint8_t>(month),  static_cast<uint8_t>(day),
                       static_cast<uint8_t>(hour),   static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
                       static_cast<uint8_t>(weekday)};
}

struct sClockCase {
  const char* name;
  std::function<void()> report;
  Ids spoken;
};

TEST_F(cSpokenTest, TimesDatesAndCalendarWordsAreSpoken)
{
  // Midnight is spoken with its seconds when the flag is false, while 00:05, and 12:00 with the
  // flag true, stop at the minutes. A date must agree with its weekday: 28 February 2024 was a
  // Wednesday (2), so weekday 0 is refused. 10 May 2012 does carry its right weekday, so there it
  // is the year 12 that is refused. AloudMonth counts months from 0, AloudMonthGenitive from 1.
  const sClockCase cases[] = {
      {"00:00", [] { EXPECT_EQ(AloudTime(record(24, 1, 1, 0, 0, 0, 0), false), 1); },
       {"0", "HOUR_3", "0", "MIN_3", "0", "SEC_3"}},
      {"00:05", [] { AloudTime(record(24, 1, 1, 0, 0, 5, 0), false); }, {"0", "HOUR_3", "5", "MIN_3"}},
      {"12:00", [] { AloudTime(record(24, 1, 1, 0, 12, 0, 0), true); }, {"12", "HOUR_3", "0", "MIN_3"}},
      {"second 60", [] { EXPECT_EQ(AloudTime(record(24, 1, 1, 0, 10, 0, 60), false), 0); }, {"TIME_NOT_SET"}},
      {"29 Feb 2024", [] { AloudDate(record(24, 2, 29, 3, 0, 0, 0)); },
       {"THURSDAY", "20", "O_9", "FEBRUARY", "2_2", "1000_2", "20", "O1_4", "OF_YEAR"}},
      {"29 Feb 2023", [] { AloudDate(record(23, 2, 29, 2, 0, 0, 0)); }, {"DATE_NOT_SET"}},
      {"wrong weekday", [] { AloudDate(record(24, 2, 28, 0, 0, 0, 0)); }, {"DATE_NOT_SET"}},
      {"year 12", [] { AloudDate(record(12, 5, 10, 3, 0, 0, 0)); }, {"DATE_NOT_SET"}},
      {"1 Jan 2030", [] { AloudDate(record(30, 1, 1, 1, 0, 0, 0)); },
       {"TUESDAY", "O_1", "JANUARY", "2_2", "1000_2", "O1_30", "OF_YEAR"}},
      {"year 0", [] { AloudYear(0); }, {"O1_2000"}},
      {"year 26", [] { AloudYear(26); }, {"2_2", "1000_2", "20", "O1_6"}},
      {"year 40", [] { AloudYear(40); }, {"2_2", "1000_2", "O1_40"}},
      {"year 100", [] { AloudYear(100); }, {}},
      {"day 21", [] { AloudDayOfMonth(21); }, {"20", "O_1"}},
      {"day 30", [] { AloudDayOfMonth(30); }, {"O_30"}},
      {"day 19", [] { AloudDayOfMonth(19); }, {"O_19"}},
      {"day 32", [] { AloudDayOfMonth(32); }, {}},
      {"weekday 6", [] { AloudWeekday(6); }, {"SUNDAY"}},
      {"weekday 7", [] { AloudWeekday(7); }, {}},
      {"month 0", [] { AloudMonth(0); }, {"JANUARY"}},
      {"month 12", [] { AloudMonth(12); }, {}},
      {"genitive month 12", [] { AloudMonthGenitive(12); }, {"DECEMBER2"}},
      {"genitive month 0", [] { AloudMonthGenitive(0); }, {}},
      {"ordinal tens 4", [] { AloudOrdinalTens(4); }, {}},
  };
  for (const sClockCase& c : cases) known(c.spoken);
  for (const sClockCase& c : cases) {
    c.report();
    // The transcript is read on from the last call, so a case sees its own words alone, and an
    // empty list proves that the report stayed silent.
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

TEST_F(cSpokenTest, TheAlarmReportReadsTheClocksWorkingAlarm)
{
  AlarmSetting alarm{7, 30, 1, 2};
  // The hook hands out the address of the local alarm, so the previous hooks must be back before
  // this test returns.
  const ClockReportHooks previous = clock_report_hooks().install({[&alarm] { return &alarm; }});
  // Hour 24 and minute 60 are out of range: the report says that the time is not set and also
  // switches the working alarm off, so enabled goes from 1 to 0. 0:00 is a valid time and stays as
  // it was.
  const struct {
    AlarmSetting setting;
    Ids spoken;
    uint8_t enabledAfter;
  } cases[] = {
      {{7, 30, 1, 2}, {"SET_ALARM", "7", "HOUR_3", "30", "MIN_3", "ALARM_ENABLED"}, 1},
      {{0, 0, 0, 0}, {"SET_ALARM", "0", "HOUR_3", "0", "MIN_3", "0", "SEC_3", "ALARM_DISABLED"}, 0},
      {{24, 0, 1, 0}, {"ALARM_TIME_NOTSET"}, 0},
      {{6, 60, 1, 0}, {"ALARM_TIME_NOTSET"}, 0},
  };
  for (const auto& c : cases) known(c.spoken);
  for (const auto& c : cases) {
    alarm = c.setting;
    AloudAlarm();
    EXPECT_EQ(spoken(), c.spoken) << int(c.setting.hour) << ":" << int(c.setting.minute);
    EXPECT_EQ(alarm.enabled, c.enabledAfter) << int(c.setting.hour) << ":" << int(c.setting.minute);
  }
  // With the earlier hooks back, the report no longer reaches the local alarm and says that no
  // time is set.
  clock_report_hooks().install(previous);
  AloudAlarm();
  EXPECT_EQ(spoken(), Ids{"ALARM_TIME_NOTSET"});
}

}  // namespace
