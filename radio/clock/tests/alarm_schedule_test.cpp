// Arming the board's alarm from the stored alarm and the clock, the start-up check for an
// alarm missed while the program was off and the arming at start-up, and setting the clock
// with its push to the board.
#include "radio/clock/clock_alarm.h"
#include "radio/clock/clock_set.h"
#include "radio/clock/tests/clock_fixture.h"

namespace {

using namespace clock_test;

// The fixture's board() and spoken() hand over what gathered since their last call and forget it,
// so a bare call discards leftovers and a second read shows only new entries.
class cAlarmScheduleTest : public cClockTest {};

// The cases lie on both sides of the limit: 5 minutes late rings, 6 does not. Round midnight 2 -
// 1438 + 1440 gives 4, while an alarm one minute ahead counts as 1439 late.
TEST_F(cAlarmScheduleTest, MissedAlarmRingsWithinFiveMinutesCountedRoundMidnight)
{
  const struct {
    const char* name;
    int alarmHour, alarmMinute;
    bool enabled;
    int nowHour, nowMinute;
    bool rings;
    const char* logged;
  } cases[] = {
      {"23:58, started 00:02", 23, 58, true, 0, 2, true, "min_alarm=1438, min_now=2, minutes_lapsed=4"},
      {"07:00, started 07:06", 7, 0, true, 7, 6, false, "minutes_lapsed=6"},
      {"07:00, started 07:05", 7, 0, true, 7, 5, true, "minutes_lapsed=5"},
      {"07:00, started 07:00", 7, 0, true, 7, 0, true, "minutes_lapsed=0"},
      {"07:00, started 06:59", 7, 0, true, 6, 59, false, "minutes_lapsed=1439"},
      {"disabled", 7, 0, false, 7, 1, false, "CheckAlarmAfterSysStart: alarm not enabled"},
      {"hour 24", 24, 0, true, 0, 1, false, "CheckAlarmAfterSysStart: IsAlarmValid returned false"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, or a line logged by an earlier one could satisfy the check below.
    m_log.clear();
    setNow(2031, 6, 15, c.nowHour, c.nowMinute);
    storeAlarm(c.alarmHour, c.alarmMinute, c.enabled);
    EXPECT_EQ(CheckAlarmAfterSysStart(), c.rings) << c.name;
    // False comes back for a late, a disabled and an invalid alarm alike; the logged text shows
    // which it was.
    EXPECT_TRUE(m_log.contains(c.logged)) << c.name;
  }
}

// At 10:20:30 an alarm for 10:20 has passed by thirty seconds, so it moves to Monday the 16th. The
// board gets only hour and minute, which makes the spoken date the sole proof of the day.
TEST_F(cAlarmScheduleTest, ApplyArmsTheNextOccurrenceAndSaysWhen)
{
  const struct {
    const char* name;
    int alarmHour, alarmMinute;
    bool enabled;
    std::vector<std::string> board;
    Ids said;
  } cases[] = {
      // Sunday 15 June 2031, 10:20:30.
      {"later today", 11, 5, true, {"clear", "set 11:5"},
       {"ALARM_WILL_FIRE", "11", "HOUR_3", "5", "MIN_3", "SUNDAY", "O_15", "JUNE", "2_2", "1000_2", "30", "O1_1",
        "OF_YEAR"}},
      {"the current minute waits for tomorrow", 10, 20, true, {"clear", "set 10:20"},
       {"ALARM_WILL_FIRE", "10", "HOUR_3", "20", "MIN_3", "MONDAY", "O_16", "JUNE", "2_2", "1000_2", "30",
        "O1_1", "OF_YEAR"}},
      {"disabled", 11, 5, false, {"clear"}, {"ALARM_DISABLED"}},
      {"an invalid time is off", 25, 0, true, {"clear"}, {"ALARM_DISABLED"}},
  };
  known({"HOUR_3", "MIN_3", "SUNDAY", "MONDAY", "JUNE", "5", "10", "11", "20", "O_15", "O_16", "2_2", "1000_2", "30",
         "O1_1"});
  for (const auto& c : cases) {
    setNow(2031, 6, 15, 10, 20, 30);
    storeAlarm(c.alarmHour, c.alarmMinute, c.enabled);
    spoken();
    ApplyAlarmSetting(true);
    EXPECT_EQ(board(), c.board) << c.name;
    Ids said = spoken();
    // Pauses are left out of the comparison; the order of the words is what counts.
    std::erase(said, "silence");
    EXPECT_EQ(said, c.said) << c.name;
  }
}

TEST_F(cAlarmScheduleTest, AnEnabledAlarmOnAnUnsetClockSaysWhatIsMissing)
{
  // 2012 is before the clock's first year: the date is not set.
  setNow(2012, 3, 1, 8, 0);
  storeAlarm(7, 0, true);
  spoken();
  ApplyAlarmSetting(true);
  // The clear happens before the clock is checked, and no set follows it.
  EXPECT_EQ(board(), (std::vector<std::string>{"clear"}));
  // 08:00 is a valid time, so only the date is named as missing.
  EXPECT_EQ(spoken(), (Ids{"ALARM_DISABLED", "DATE_NOT_SET"}));
  // Without the announcement only what is missing is said.
  ApplyAlarmSetting(false);
  EXPECT_EQ(spoken(), (Ids{"DATE_NOT_SET"}));
}

// No case expects a clear: ArmAlarmAfterSysStart either arms or does nothing. 07:05 has gone by at
// 10:20:30, so it is armed for tomorrow, which the board sees as a plain 7:5.
TEST_F(cAlarmScheduleTest, StartUpArmsAnEnabledAlarmQuietlyAndLeavesTheBoardAloneOtherwise)
{
  const struct {
    const char* name;
    int year;
    int alarmHour;
    bool enabled;
    std::vector<std::string> board;
  } cases[] = {
      {"enabled, later today", 2031, 11, true, {"set 11:5"}},
      {"enabled, passed today", 2031, 7, true, {"set 7:5"}},
      {"disabled", 2031, 11, false, {}},
      {"an invalid time", 2031, 25, true, {}},
      // 2012 is before the clock's first year: the date is not set.
      {"an unset clock", 2012, 11, true, {}},
  };
  for (const auto& c : cases) {
    setNow(c.year, 6, 15, 10, 20, 30);
    storeAlarm(c.alarmHour, 5, c.enabled);
    spoken();
    board();
    ArmAlarmAfterSysStart();
    EXPECT_EQ(board(), c.board) << c.name;
    EXPECT_EQ(spoken(), Ids{}) << c.name;
  }
}

TEST_F(cAlarmScheduleTest, SettingTheClockPushesItOnlyWhenTheSystemTookIt)
{
  setNow(2031, 6, 15, 10, 20, 30);
  ClockDateTime edited{};
  GetLocalDateTime(edited);
  edited.hour = 7;
  edited.minute = 45;
  edited.second = 0;
  ASSERT_TRUE(SetTime(edited));
  ClockDateTime now{};
  GetLocalDateTime(now);
  // The seconds are left out, since the clock may move on between setting and reading.
  EXPECT_EQ(std::tie(now.year, now.month, now.day, now.hour, now.minute), std::tie(edited.year, edited.month, edited.day, edited.hour, edited.minute));
  EXPECT_EQ(board(), (std::vector<std::string>{"push"}));

  edited = ClockDateTime{24, 2, 29, 0, 0, 0, 3};
  ASSERT_TRUE(SetDate(edited));
  GetLocalDateTime(now);
  EXPECT_EQ(std::tie(now.year, now.month, now.day, now.hour), std::tie(edited.year, edited.month, edited.day, now.hour));
  // The record passed to SetDate carries hour 0, so 7 can only come from the time set above.
  EXPECT_EQ(now.hour, 7) << "the time of day stays";
  EXPECT_EQ(board(), (std::vector<std::string>{"push"}));

  // 30 February does not exist: refused, logged, not pushed.
  edited.day = 30;
  // SetDate checks nothing itself: the system's refusal makes setLocal return before the push.
  EXPECT_FALSE(SetDate(edited));
  EXPECT_TRUE(m_log.contains("SetLocalTime (2024.0230 07:45:"));
  EXPECT_EQ(board(), std::vector<std::string>{});
}

}  // namespace
