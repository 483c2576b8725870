/*
 * Sets the program's local time with SetLocalTime and reads it back with GetLocalTime, checking
 * accepted dates, refused dates and the host's own clock. Each test first puts the time scale at
 * 1, because the bounds of two seconds on the read-back hold only while program time runs at
 * normal speed. Times are compared as whole seconds, so the bounds hold across minute, day and
 * year ends.
 */
#include "platform/wince/systime.h"

#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// timegm reads the fields as UTC, so no time zone or summer time shift enters the differences.
// Milliseconds are dropped.
std::time_t secondsOf(const SYSTEMTIME& time)
{
  std::tm parts{};
  parts.tm_year = time.wYear - 1900;
  parts.tm_mon = time.wMonth - 1;
  parts.tm_mday = time.wDay;
  parts.tm_hour = time.wHour;
  parts.tm_min = time.wMinute;
  parts.tm_sec = time.wSecond;
  return timegm(&parts);
}

// The day of the week is left at 0, so a right value on read-back must have been worked out from
// the date.
SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD millis = 0)
{
  return SYSTEMTIME{year, month, 0, day, hour, minute, second, millis};
}

}  // namespace

TEST(WinceSysTime, LocalTimeSetIsReadBackWithItsDayOfTheWeek)
{
  clock_set_time_scale(1);
  struct Case {
    SYSTEMTIME set;
    WORD dayOfWeek;
  };
  // Sunday counts as 0: 29 February 2024 is a Thursday, hence 4. The case with 999 milliseconds
  // rolls into the next second almost at once, which is why the checks allow a range.
  const Case cases[] = {
      {at(2024, 2, 29, 12, 34, 56), 4},
      {at(2000, 1, 1, 10, 0, 0), 6},
      {at(2031, 12, 31, 9, 15, 30, 999), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.wYear);
    ASSERT_TRUE(SetLocalTime(&c.set));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_GE(secondsOf(now), secondsOf(c.set));
    EXPECT_LE(secondsOf(now), secondsOf(c.set) + 2);
    EXPECT_EQ(now.wDayOfWeek, c.dayOfWeek);
    EXPECT_LT(now.wMilliseconds, 1000);
  }
}

TEST(WinceSysTime, DatesAndTimesThatDoNotExistAreRefused)
{
  clock_set_time_scale(1);
  const SYSTEMTIME known = at(2024, 6, 1, 12, 0, 0);
  ASSERT_TRUE(SetLocalTime(&known));
  // Each entry breaks one rule, such as 29 February in 2023, which is no leap year. The last one
  // is the day before 1601, where the range of Windows system times begins.
  const SYSTEMTIME cases[] = {
      at(2024, 0, 1, 0, 0, 0),   at(2024, 13, 1, 0, 0, 0), at(2024, 1, 0, 0, 0, 0),
      at(2023, 2, 29, 0, 0, 0),  at(2024, 4, 31, 0, 0, 0), at(2024, 1, 1, 24, 0, 0),
      at(2024, 1, 1, 0, 60, 0),  at(2024, 1, 1, 0, 0, 60), at(2024, 1, 1, 0, 0, 0, 1000),
      at(1600, 12, 31, 0, 0, 0),
  };
  for (const SYSTEMTIME& bad : cases) {
    SCOPED_TRACE(testing::Message() << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay << " " << bad.wHour
                                    << ":" << bad.wMinute << ":" << bad.wSecond << "." << bad.wMilliseconds);
    // Cleared so that the code left by the case before cannot pass for this one's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetLocalTime(&bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(SetLocalTime(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The refused calls must have left the clock at the known time. A jump back to January would
  // give a negative difference, which the upper bound lets through, so the month is checked too.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_LE(secondsOf(now) - secondsOf(known), 2);
  EXPECT_EQ(now.wMonth, 6);
}

TEST(WinceSysTime, SettingTheLocalTimeLeavesTheHostClockAlone)
{
  clock_set_time_scale(1);
  // Had the call moved the host's clock, std::time would now give a moment in 2001 and fall below
  // both values.
  const std::time_t hostBefore = std::time(nullptr);
  const SYSTEMTIME past = at(2001, 3, 4, 5, 6, 7);
  ASSERT_TRUE(SetLocalTime(&past));
  EXPECT_GE(std::time(nullptr), hostBefore);
  EXPECT_GT(std::time(nullptr), secondsOf(past));
}
