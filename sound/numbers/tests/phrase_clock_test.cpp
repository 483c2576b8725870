// Days, years, dates, times, durations and frequencies as the phrase appends them.
#include "radio/clock/ClockDateTime.h"
#include "sound/numbers/calendar.h"
#include "sound/numbers/tests/numbers_fixture.h"

#include "platform/clock/clock.h"

#include <ctime>

using namespace numbers_test;

namespace {

// Years count from 2000 and weekdays from Monday = 0, so 29 February 2024, a Thursday, is date(24,
// 2, 29, 3). The weekday comes before the time among the parameters but last in the structure. The
// default time of 10:00:00 lets date cases leave it out.
ClockDateTime date(int year, int month, int day, int weekday, int hour = 10, int minute = 0, int second = 0)
{
  return ClockDateTime{static_cast<uint8_t>(year),   static_cast<uint8_t>(month),  static_cast<uint8_t>(day),
                       static_cast<uint8_t>(hour),   static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
                       static_cast<uint8_t>(weekday)};
}

TEST_F(cPhraseIdsTest, DaysOfTheMonthAreOrdinals)
{
  // 20 and 30 have ordinals of their own, while 21 and 31 combine a cardinal ten with the ordinal
  // of the unit: "20", "O_1". Days 0 and 32 return 0 and leave the phrase empty.
  const struct {
    int day;
    int result;
    Ids expected;
  } cases[] = {{1, 1, {"O_1"}},          {19, 1, {"O_19"}}, {20, 1, {"O_20"}}, {21, 1, {"20", "O_1"}},
               {30, 1, {"O_30"}},        {31, 1, {"30", "O_1"}}, {0, 0, {}}, {32, 0, {}}};
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    EXPECT_EQ(phrase.appendDayOrdinal(c.day), c.result) << c.day;
    EXPECT_EQ(ids(phrase), c.expected) << c.day;
  }
}

TEST_F(cPhraseIdsTest, YearsAreTwoThousandAndAGenitiveOrdinal)
{
  // Only the last word of the year is an ordinal: 24 becomes 2 thousand, 20, fourth, while 40 is a
  // single ordinal. Year 0 is one word without OF_YEAR, and 100 is refused with nothing appended.
  const struct {
    int year;
    int result;
    Ids expected;
  } cases[] = {
      {0, 1, {"O1_2000"}},
      {13, 1, {"2_2", "1000_2", "O1_13", "OF_YEAR"}},
      {20, 1, {"2_2", "1000_2", "O1_20", "OF_YEAR"}},
      {24, 1, {"2_2", "1000_2", "20", "O1_4", "OF_YEAR"}},
      {40, 1, {"2_2", "1000_2", "O1_40", "OF_YEAR"}},
      {99, 1, {"2_2", "1000_2", "90", "O1_9", "OF_YEAR"}},
      {100, 0, {}},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    EXPECT_EQ(phrase.appendYear(c.year), c.result) << c.year;
    EXPECT_EQ(ids(phrase), c.expected) << c.year;
  }
}

// A refused date returns 0 but still speaks, unlike a refused day or year, which leaves the phrase
// empty.
TEST_F(cPhraseIdsTest, ValidDatesAreSpokenAndOthersAreNotSet)
{
  const Ids notSet = {"DATE_NOT_SET"};
  const struct {
    ClockDateTime date;
    int result;
    Ids expected;
  } cases[] = {
      {date(24, 2, 29, 3), 1, {"THURSDAY", "20", "O_9", "FEBRUARY", "2_2", "1000_2", "20", "O1_4", "OF_YEAR"}},
      {date(13, 1, 1, 1), 1, {"TUESDAY", "O_1", "JANUARY", "2_2", "1000_2", "O1_13", "OF_YEAR"}},
      {date(25, 6, 15, 6), 1, {"SUNDAY", "O_15", "JUNE", "2_2", "1000_2", "20", "O1_5", "OF_YEAR"}},
      {date(99, 12, 31, 3), 1, {"THURSDAY", "30", "O_1", "DECEMBER", "2_2", "1000_2", "90", "O1_9", "OF_YEAR"}},
      {date(23, 2, 29, 2), 0, notSet},   // no 29 February in 2023
      {date(24, 2, 29, 4), 0, notSet},   // the weekday does not match the date
      {date(12, 5, 10, 3), 0, notSet},   // years before 2013 mean an unset clock
      {date(24, 13, 1, 0), 0, notSet},
      {date(24, 4, 31, 0), 0, notSet},
      {date(24, 4, 0, 0), 0, notSet},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    EXPECT_EQ(phrase.appendDate(c.date), c.result) << int(c.date.year) << "-" << int(c.date.month) << "-" << int(c.date.day);
    EXPECT_EQ(ids(phrase), c.expected) << int(c.date.year) << "-" << int(c.date.month) << "-" << int(c.date.day);
  }
}

// The weekday field is 0 in every row while the expected results differ, so the result must come
// from year, month and day alone. appendDate relies on a matching weekday to accept a date.
TEST(Calendar, WeekdaysMatchTheGregorianCalendar)
{
  const struct {
    ClockDateTime date;
    int weekday;
  } cases[] = {{date(13, 1, 1, 0), 1}, {date(16, 2, 29, 0), 0}, {date(20, 12, 31, 0), 3},
               {date(24, 3, 1, 0), 4}, {date(99, 12, 31, 0), 3}, {date(0, 1, 1, 0), 5}};
  for (const auto& c : cases) EXPECT_EQ(calendar_day_of_week(c.date), c.weekday) << int(c.date.year);
}

TEST_F(cPhraseIdsTest, TimesAreHoursAndMinutesWithSecondsOnlyAtMidnight)
{
  const Ids notSet = {"TIME_NOT_SET"};
  // Gender and plural follow the noun: at 21:01 the hour takes "1_1" and the minute "1_2", and
  // 22:32 uses the second plural form for both. Second 60, hour 24 and minute 60 lie just past the
  // valid ranges.
  const struct {
    int hour, minute, second;
    int result;
    Ids expected;
  } cases[] = {
      {0, 0, 0, 1, {"0", "HOUR_3", "0", "MIN_3", "0", "SEC_3"}},
      {0, 5, 0, 1, {"0", "HOUR_3", "5", "MIN_3"}},
      {12, 0, 30, 1, {"12", "HOUR_3", "0", "MIN_3"}},
      {21, 1, 0, 1, {"20", "1_1", "HOUR_1", "1_2", "MIN_1"}},
      {22, 32, 0, 1, {"20", "2_1", "HOUR_2", "30", "2_2", "MIN_2"}},
      {23, 59, 60, 0, notSet},
      {24, 0, 0, 0, notSet},
      {10, 60, 0, 0, notSet},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    // The date part stays fixed, so only the time fields decide the result.
    EXPECT_EQ(phrase.appendTime(date(24, 1, 1, 0, c.hour, c.minute, c.second)), c.result) << c.hour << ":" << c.minute;
    EXPECT_EQ(ids(phrase), c.expected) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST_F(cPhraseIdsTest, CurrentDateAndTimeComeFromTheLocalClock)
{
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 mean February 2024. timegm reads the
  // fields without a time zone shift, which keeps the clock at exactly 21:01:05 wherever the test
  // runs. It ignores tm_wday, so the weekday need not be set.
  std::tm local{};
  local.tm_year = 124;  // 2024-02-29 21:01:05, a Thursday
  local.tm_mon = 1;
  local.tm_mday = 29;
  local.tm_hour = 21;
  local.tm_min = 1;
  local.tm_sec = 5;
  clock_set_local_time(timegm(&local));
  cComplexPhrase phrase(0);
  // Date and time go into the same phrase, and the expected ids show that no pause is put between
  // them. The 5 seconds are not spoken.
  EXPECT_EQ(phrase.appendCurrentDate(), 1);
  phrase.appendCurrentTime();
  EXPECT_EQ(ids(phrase), (Ids{"THURSDAY", "20", "O_9", "FEBRUARY", "2_2", "1000_2", "20", "O1_4", "OF_YEAR", "20",
                              "1_1", "HOUR_1", "1_2", "MIN_1"}));
}

TEST_F(cPhraseIdsTest, DurationsLeaveOutWhatTheFlagsAsk)
{
  // 3725 is 3600 + 2 x 60 + 5, and flag 1 removes the trailing 5 seconds. With 65 seconds, flag 4
  // drops the zero hours. A zero duration with all flags set still says "0 seconds", so the phrase
  // never ends up empty there.
  const struct {
    uint64_t seconds;
    int flags;
    Ids expected;
  } cases[] = {
      {3600, 3, {"1_1", "HOUR_1"}},
      {0, 7, {"0", "SEC_3"}},
      {0, 0, {"0", "HOUR_3", "0", "MIN_3", "0", "SEC_3"}},
      {3725, 0, {"1_1", "HOUR_1", "2_2", "MIN_2", "5", "SEC_3"}},
      {3725, 1, {"1_1", "HOUR_1", "2_2", "MIN_2"}},
      {65, 4, {"1_2", "MIN_1", "5", "SEC_3"}},
      // 5 000 000 hours: more seconds than 32 bits hold.
      {3600ull * 5000000, 3, {"5", "1000000_3", "HOUR_3"}},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendDuration(c.seconds, c.flags);
    EXPECT_EQ(ids(phrase), c.expected) << c.seconds << " flags " << c.flags;
  }
  // Minutes are not converted to hours. The 12 in 112 takes the third plural form although it ends
  // in 2, whereas 32 minutes takes the second.
  cComplexPhrase minutes(0);
  minutes.appendMinutes(112);
  EXPECT_EQ(ids(minutes), (Ids{"100", "12", "MIN_3"}));
}

TEST_F(cPhraseIdsTest, FrequenciesAreMegahertzAndHundredths)
{
  // 10170 splits into 10170 / 100 = 101 megahertz and a remainder of 70 hundredths. A zero
  // remainder is spoken too, as 10800 shows.
  const struct {
    int frequency;
    Ids expected;
  } cases[] = {
      {10170, {"100", "1_1", "RUS_I_LETTER", "70", "HUNDREDTHS2", "MHZ1"}},
      {8750, {"80", "7", "RUS_I_LETTER", "50", "HUNDREDTHS2", "MHZ1"}},
      {10800, {"100", "8", "RUS_I_LETTER", "0", "HUNDREDTHS2", "MHZ1"}},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendFrequency(c.frequency);
    EXPECT_EQ(ids(phrase), c.expected) << c.frequency;
  }
}

}  // namespace
