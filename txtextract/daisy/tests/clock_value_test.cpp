#include "txtextract/daisy/clock_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClockCase {
  const char* text;
  int32_t milliseconds;  // -1: unusable
};

}  // namespace

TEST(DaisyClockValue, ReadsDtbClockValuesByTheirSyntax)
{
  const ClockCase cases[] = {
      // full clock: the fraction counts by its digits
      {"0:01:02.5", 62500},
      {"0:00:00.25", 250},
      {"0:00:00.125", 125},
      {"0:00:00.1239", 123},
      {"10:00:00", 36000000},
      {"1:02:03", 3723000},
      // partial clock
      {"1:02", 62000},
      {"1:02.5", 62500},
      {"00:59.999", 59999},
      // timecount, with and without unit
      {"1.5s", 1500},
      {"2min", 120000},
      {"250ms", 250},
      {"0.5h", 1800000},
      {"3", 3000},
      {".25", 250},
      {"2.3s", 2300},  // exact: a float would give 2299
      {"12.345", 12345},
      // npt= as some DAISY 3 books write it
      {"npt=12.345s", 12345},
      {"npt=0:01:02.5", 62500},
      {"  4.5s\n", 4500},
      // unusable
      {"", -1},
      {"s", -1},
      {"abc", -1},
      {"1.5x", -1},
      {"1.5 s", -1},
      {"-1s", -1},
      {"1:2:3:4", -1},
      {"0:123:00", -1},
      {"0:00:123", -1},
      {"12:", -1},
      {":12", -1},
      {"1:02x", -1},
      {"3000000s", -1},  // past 32 bits of milliseconds
      {"npt=", -1},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    int32_t target = -1;
    EXPECT_EQ(ParseClockValue(c.text, target), c.milliseconds != -1);
    EXPECT_EQ(target, c.milliseconds);
  }
}

TEST(DaisyClockValue, ReadsSmil10NptValuesWithTheirUnit)
{
  const ClockCase cases[] = {
      {"npt=1.5s", 1500},
      {"npt=2m", 120000},
      {"npt=2min", 120000},
      {"npt=0.5h", 1800000},
      {"npt=250ms", 250},  // not 250 minutes
      {"npt=2.3s", 2300},
      {"npt=12.3456s", 12345},  // rounded down
      {"npt=0.000s", 0},
      {"npt=12sec", 12000},     // the unit is told by its first character
      {"npt=0:01:02.5", 62500},
      {"npt=1:02", 62000},
      {"npt=12", -1},           // no unit
      {"npt=1.5x", -1},
      {"npt=s", -1},
      {"npt=", -1},
      {"1.5s", -1},             // no "npt="
      {"NPT=1.5s", -1},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    int32_t target = -1;
    EXPECT_EQ(ParseNptClockValue(c.text, target), c.milliseconds != -1);
    EXPECT_EQ(target, c.milliseconds);
  }
}

TEST(DaisyClockValue, ATimeOnceReadIsNeverReplaced)
{
  int32_t target = 700;
  EXPECT_TRUE(ParseClockValue("1s", target));
  EXPECT_EQ(target, 700);
  EXPECT_TRUE(ParseNptClockValue("npt=1s", target));
  EXPECT_EQ(target, 700);
  target = -1;
  EXPECT_FALSE(ParseClockValue("bad", target));
  EXPECT_EQ(target, -1);
}
