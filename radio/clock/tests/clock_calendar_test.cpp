// The clock's date arithmetic: leap years, weekdays over every date of the two-digit years,
// validity with and without storing the weekday, the next day across months and years, the
// snooze step, and the packed alarm word.
#include "radio/clock/alarm_setting.h"
#include "radio/clock/clock_calendar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

namespace {

// Takes the weekday before the hour and minute, while the record itself holds it last. Weekdays
// count from Monday as 0, the year is given by its last two digits, and the seconds are zero.
ClockDateTime date(int year, int month, int day, int weekday, int hour = 0, int minute = 0)
{
  return ClockDateTime{static_cast<uint8_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                       static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0,
                       static_cast<uint8_t>(weekday)};
}

// 2000 is a leap year because 400 divides it; 1900 and 2100 are divisible by 100 but not by 400,
// so they are not.
TEST(ClockCalendar, LeapYearsFollowTheGregorianRule)
{
  const struct {
    unsigned year;
    bool leap;
  } cases[] = {{2000, true}, {1900, false}, {2100, false}, {2024, true}, {2023, false}, {2096, true}};
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

// DayOfYear takes the day first and the full year last. 1 March is 31 + 29 + 1 = 61 in 2024 and 31
// + 28 + 1 = 60 in 2023.
TEST(ClockCalendar, DayOfYearCountsTheLeapDayFromMarchOn)
{
  const struct {
    unsigned day, month, year;
    int expected;
  } cases[] = {{1, 1, 2024, 1},    {29, 2, 2024, 60},  {1, 3, 2024, 61},   {1, 3, 2023, 60},
               {31, 12, 2024, 366}, {31, 12, 2023, 365}};
  for (const auto& c : cases)
    EXPECT_EQ(DayOfYear(c.day, c.month, c.year), c.expected) << c.day << "." << c.month << "." << c.year;
}

TEST(ClockCalendar, WeekdayOfEveryDateMatchesTheSystemCalendar)
{
  // Starts at 13 because the validity test below expects year 12 to be refused.
  for (int year = 13; year <= 99; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= MonthLength(month, 2000 + year); ++day) {
        std::tm parts{};
        // tm_year counts from 1900, so year 13 becomes 113, which is 2013; tm_mon counts from 0.
        parts.tm_year = 100 + year;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        // timegm and gmtime_r both work in UTC, so the time zone of the test machine cannot move a
        // date to its neighbour.
        const std::time_t seconds = timegm(&parts);
        std::tm check{};
        gmtime_r(&seconds, &check);
        // tm_wday has Sunday as 0, the clock has Monday as 0: Sunday gives (0 + 6) % 7 = 6 and
        // Monday (1 + 6) % 7 = 0.
        const int mondayFirst = (check.tm_wday + 6) % 7;
        // An ASSERT stops at the first wrong date instead of reporting thousands. The stored
        // weekday is 0 throughout, so the result has to come from the date.
        ASSERT_EQ(DayOfWeek(date(year, month, day, 0)), mondayFirst) << year << "-" << month << "-" << day;
      }
    }
  }
}

TEST(ClockCalendar, ValidityChecksRangesAndTheStoredWeekday)
{
  const struct {
    const char* name;
    ClockDateTime record;
    // With store set, a wrong weekday is replaced in the record and the date passes; without it
    // the same record is refused and left as it was. Bad ranges fail either way.
    bool store;
    bool valid;
    int weekdayAfter;
  } cases[] = {
      {"Monday 1 January 2024", date(24, 1, 1, 0), false, true, 0},
      {"wrong weekday", date(24, 1, 1, 3), false, false, 3},
      {"wrong weekday stored right", date(24, 1, 1, 3), true, true, 0},
      {"29 February of a leap year", date(24, 2, 29, 3), false, true, 3},
      {"29 February of another year", date(23, 2, 29, 0), true, false, 0},
      {"31 April", date(24, 4, 31, 0), true, false, 0},
      {"year 12", date(12, 6, 1, 0), true, false, 0},
      {"year 100", date(100, 6, 1, 0), true, false, 0},
      {"month 13", date(24, 13, 1, 0), true, false, 0},
      {"day 0", date(24, 5, 0, 0), true, false, 0},
  };
  for (const auto& c : cases) {
    // IsDateValid may write the weekday, so it gets a copy of the constant case.
    ClockDateTime record = c.record;
    EXPECT_EQ(IsDateValid(record, c.store), c.valid) << c.name;
    EXPECT_EQ(record.weekday, c.weekdayAfter) << c.name;
  }
}

TEST(ClockCalendar, NextDayCrossesMonthsAndYears)
{
  const struct {
    const char* name;
    ClockDateTime from;
    ClockDateTime to;
  } cases[] = {
      {"31 December 2024", date(24, 12, 31, 1), date(25, 1, 1, 2)},
      {"28 February 2024", date(24, 2, 28, 2), date(24, 2, 29, 3)},
      {"29 February 2024", date(24, 2, 29, 3), date(24, 3, 1, 4)},
      {"28 February 2023", date(23, 2, 28, 1), date(23, 3, 1, 2)},
      {"30 April, Sunday", date(23, 4, 30, 6), date(23, 5, 1, 0)},
      {"15 June", date(31, 6, 15, 6), date(31, 6, 16, 0)},
  };
  for (const auto& c : cases) {
    ClockDateTime record = c.from;
    NextDay(record);
    // Only the date and weekday are compared. The weekday must wrap as well: Sunday, 6, is
    // followed by Monday, 0.
    EXPECT_EQ(std::tie(record.year, record.month, record.day, record.weekday),
              std::tie(c.to.year, c.to.month, c.to.day, c.to.weekday))
        << c.name;
    // Without storing, this passes only if the weekday NextDay left agrees with the new date.
    EXPECT_TRUE(IsDateValid(record, false)) << c.name;
  }
}

TEST(ClockCalendar, SnoozeAddsFiveMinutesAcrossHoursAndDays)
{
  const struct {
    const char* name;
    ClockDateTime from;
    ClockDateTime to;
  } cases[] = {
      {"07:00", date(24, 3, 5, 1, 7, 0), date(24, 3, 5, 1, 7, 5)},
      {"07:58", date(24, 3, 5, 1, 7, 58), date(24, 3, 5, 1, 8, 3)},
      {"23:57 on 31 December", date(24, 12, 31, 1, 23, 57), date(25, 1, 1, 2, 0, 2)},
  };
  // 07:58 plus five is minute 63, so 08:03. 23:57 carries through the hour into the next day, here
  // also into a new month, year and weekday.
  for (const auto& c : cases) {
    ClockDateTime record = c.from;
    AddSnoozeMinutes(record);
    EXPECT_EQ(std::tie(record.year, record.month, record.day, record.weekday, record.hour, record.minute),
              std::tie(c.to.year, c.to.month, c.to.day, c.to.weekday, c.to.hour, c.to.minute))
        << c.name;
  }
}

TEST(ClockCalendar, LaterComparesFromTheYearDownToTheSecond)
{
  ClockDateTime a = date(24, 3, 5, 1, 7, 0);
  ClockDateTime b = a;
  EXPECT_FALSE(IsLaterThan(a, b)) << "equal times are not later";
  b.second = 1;
  EXPECT_TRUE(IsLaterThan(b, a));
  // Month, day, hour and minute are all larger in b than in a; only the year is smaller, so a
  // comparison that started lower down would fail here.
  b = date(23, 12, 31, 6, 23, 59);
  EXPECT_TRUE(IsLaterThan(a, b)) << "a later year wins over every smaller field";
}

TEST(AlarmSettingWord, BytesAreHourMinuteEnabledAndMelody)
{
  // The lowest byte is the hour: 0x07 is 7, 0x0E is minute 14, 0x01 is enabled and 0x03 is melody
  // 3.
  const AlarmSetting alarm = AlarmFromWord(0x03010E07u);
  EXPECT_EQ(alarm.hour, 7);
  EXPECT_EQ(alarm.minute, 14);
  EXPECT_EQ(alarm.enabled, 1);
  EXPECT_EQ(alarm.melody, 3);
  EXPECT_EQ(AlarmToWord(alarm), 0x03010E07u);
  EXPECT_TRUE(IsAlarmValid(alarm));
  // The first value past each range: 24 puts 24 in the hour byte, and 60 shifted by 8 puts 60 in
  // the minute byte. An all-zero word is midnight, switched off, and valid.
  EXPECT_FALSE(IsAlarmValid(AlarmFromWord(24)));
  EXPECT_FALSE(IsAlarmValid(AlarmFromWord(60u << 8)));
  EXPECT_TRUE(IsAlarmValid(AlarmFromWord(0)));
}

}  // namespace
