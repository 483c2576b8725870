// The time-and-date submenu's fields stepped on the edited clock (the step rule, wrap-round,
// resets of impossible dates) and its exit, which sets only what changed and says the result.
#include "radio/clock/tests/clock_fixture.h"
#include "radio/clockmenu/clock_menus.h"

namespace {

using namespace clock_test;

constexpr int kFast = kClockStepByFive;

class cTimeMenuTest : public cClockTest {
protected:
  cTimeMenuTest()
  {
    known({"0", "1", "5", "8", "9", "10", "11", "12", "13", "15", "20", "90", "FEBRUARY2", "MIN_3",
           "HOUR_3", "O_15"});
  }

  // Opens the edit at the given clock, as entering the submenu does.
  void begin(int year, int month, int day, int hour, int minute, int second = 30)
  {
    setNow(year, month, day, hour, minute, second);
    ASSERT_TRUE(cbOnEnterClockMenu(0, nullptr, nullptr));
    spoken();
    board();
  }

  static ClockDateTime& edited() { return clock_edit_state().dateTime; }
};

TEST_F(cTimeMenuTest, FieldStepsRoundToTheStepAndWrapRound)
{
  const struct {
    const char* name;
    int field;
    int from;
    std::vector<std::pair<int, int>> steps;  // direction, context bits
    std::vector<int> values;
  } cases[] = {
      {"minute held up from 07", eClockFieldMinute, 7,
       {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, kFast}, {1, kFast}, {1, kFast}},
       {8, 9, 10, 11, 12, 15, 20, 25}},
      {"minute held down from 12", eClockFieldMinute, 12, {{-1, kFast}, {-1, kFast}}, {10, 5}},
      {"minute past 59", eClockFieldMinute, 58, {{1, 0}, {1, 0}, {-1, 0}}, {59, 0, 59}},
      {"minute by five past 55", eClockFieldMinute, 57, {{1, kFast}, {1, kFast}}, {0, 5}},
      {"hour round midnight", eClockFieldHour, 23, {{1, 0}, {-1, 0}}, {0, 23}},
      {"year 99 to 13 and back", eClockFieldYear, 99, {{1, 0}, {-1, 0}}, {13, 99}},
      {"month round the year", eClockFieldMonth, 12, {{1, 0}, {-1, 0}, {-1, 0}}, {1, 12, 11}},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(begin(2031, 6, 15, 10, 20));
    uint8_t* value[] = {&edited().year, &edited().month, &edited().day, &edited().hour, &edited().minute};
    *value[c.field] = static_cast<uint8_t>(c.from);
    std::vector<int> values;
    for (const auto& [direction, bits] : c.steps) {
      StepDateTimeField(direction, c.field | bits);
      values.push_back(*value[c.field]);
    }
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST_F(cTimeMenuTest, StepsSpeakTheNewValueAndSetTheFieldsFlags)
{
  ASSERT_NO_FATAL_FAILURE(begin(2031, 1, 15, 10, 7));
  StepDateTimeField(+1, eClockFieldMinute);
  StepDateTimeField(+1, eClockFieldMinute | kFast);
  StepDateTimeField(+1, eClockFieldMonth);
  EXPECT_EQ(spoken(), (Ids{"8", "10", "FEBRUARY2"}));
  EXPECT_EQ(clock_edit_state().changed, kClockTimeChanged | kClockDateChanged);
  // The weekday follows the edited date: Saturday 15 February 2031.
  EXPECT_EQ(edited().weekday, 5);
}

TEST_F(cTimeMenuTest, DayRangeFollowsTheMonthAndAnImpossibleDateIsResetBeforeAStep)
{
  ASSERT_NO_FATAL_FAILURE(begin(2024, 2, 28, 10, 0));
  StepDateTimeField(+1, eClockFieldDay);
  EXPECT_EQ(edited().day, 29) << "2024 is a leap year";
  StepDateTimeField(+1, eClockFieldDay);
  EXPECT_EQ(edited().day, 1);

  ASSERT_NO_FATAL_FAILURE(begin(2031, 1, 31, 10, 0));
  StepDateTimeField(+1, eClockFieldMonth);
  EXPECT_EQ(std::tie(edited().month, edited().day), std::make_tuple(uint8_t{2}, uint8_t{31}));
  // 31 February: any date step starts again from 13-01-01.
  StepDateTimeField(+1, eClockFieldYear);
  EXPECT_EQ(std::tie(edited().year, edited().month, edited().day), std::make_tuple(uint8_t{14}, uint8_t{1}, uint8_t{1}));
}

TEST_F(cTimeMenuTest, ExitSetsOnlyWhatChangedAndSaysIt)
{
  // The program's own pace: the clock read after the exit is still in the minute it set.
  clock_set_time_scale(1);
  // Only the minute: the time with seconds 0 on the same date.
  ASSERT_NO_FATAL_FAILURE(begin(2031, 6, 15, 10, 20, 40));
  StepDateTimeField(+1, eClockFieldMinute);
  spoken();
  const uint32_t exitAt = GetTickCount();
  cbOnSetTimeExit(0, nullptr, nullptr);
  ClockDateTime now{};
  GetLocalDateTime(now);
  EXPECT_EQ(std::tie(now.year, now.month, now.day, now.hour, now.minute),
            std::make_tuple(uint8_t{31}, uint8_t{6}, uint8_t{15}, uint8_t{10}, uint8_t{21}));
  // Seconds from 0: no more than the clock has run since the exit.
  EXPECT_LE(now.second, (GetTickCount() - exitAt) / 1000 + 1);
  EXPECT_EQ(spoken(), (Ids{"TIME_OK", "10", "HOUR_3", "20", "1_2", "MIN_1"}));
  EXPECT_EQ(board(), (std::vector<std::string>{"push", "clear"}));

  // 31 January stepped to February and left at once: not a date, nothing set.
  ASSERT_NO_FATAL_FAILURE(begin(2031, 1, 31, 10, 20));
  StepDateTimeField(+1, eClockFieldMonth);
  spoken();
  cbOnSetTimeExit(0, nullptr, nullptr);
  GetLocalDateTime(now);
  EXPECT_EQ(std::tie(now.month, now.day), std::make_tuple(uint8_t{1}, uint8_t{31}));
  EXPECT_EQ(spoken(), (Ids{"DATE_NOT_SET"}));
  EXPECT_EQ(board(), (std::vector<std::string>{"clear"}));
}

TEST_F(cTimeMenuTest, CancelledEditsAreDropped)
{
  ASSERT_NO_FATAL_FAILURE(begin(2031, 6, 15, 10, 20));
  StepDateTimeField(+1, eClockFieldHour);
  StepDateTimeField(+1, eClockFieldYear);
  spoken();
  cbOnCancelClockMenu(0, nullptr, 1);
  cbOnSetTimeExit(0, nullptr, nullptr);
  ClockDateTime now{};
  GetLocalDateTime(now);
  EXPECT_EQ(std::tie(now.year, now.hour), std::make_tuple(uint8_t{31}, uint8_t{10}));
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_EQ(board(), std::vector<std::string>{});
}

}  // namespace
