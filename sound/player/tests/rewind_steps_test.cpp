// Progressive rewind steps: distances by index with zero entries skipped downwards, sums that
// advance the index, and the counted presses and held keys of the keyboard layer.
#include "sound/player/rewind_steps.h"

#include "app/keyboard/kbd.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

namespace {

// The last entry is zero, so the last usable step is index 4. An index of 5, or one of 99 capped
// to 5, moves down to it and gives 60000.
constexpr int kTable[] = {15000, 15000, 30000, 30000, 60000, 0};
// One usable entry among zeros: index 3 walks down past 2 to reach 5000 at index 1, while index 0
// has nothing below it and gives 0.
constexpr int kHoles[] = {0, 5000, 0, 0};

TEST(RewindSteps, DistanceCapsTheIndexAndSkipsZeroEntriesDownwards)
{
  const struct {
    const int* table;
    unsigned count;
    unsigned index;
    int distance;
  } rows[] = {
      {kTable, 6, 0, 15000}, {kTable, 6, 2, 30000}, {kTable, 6, 4, 60000}, {kTable, 6, 5, 60000},
      {kTable, 6, 99, 60000}, {kHoles, 4, 3, 5000}, {kHoles, 4, 0, 0},      {nullptr, 6, 0, 0},
      {kTable, 0, 0, 0},
  };
  for (const auto& row : rows) {
    unsigned index = row.index;
    EXPECT_EQ(GetRewindStepDistance(row.table, row.count, &index), row.distance) << row.index;
    // The fallback changes only the distance; the caller's index stays as passed, even at 99.
    EXPECT_EQ(index, row.index);
    EXPECT_EQ(RewindStepUsable(row.table, row.count, row.index), row.distance != 0) << row.index;
  }
}

TEST(RewindSteps, SumsAdvanceTheIndexUntilTheLastEntry)
{
  // From index 3, three steps add 30000 and 60000, then 60000 again because index 5 holds zero,
  // which makes 150000. A negative count flips the sign of the sum, but the index still moves
  // forward.
  const struct {
    unsigned index;
    int steps;
    int sum;
    unsigned indexAfter;
  } rows[] = {
      {0, 3, 60000, 3}, {0, -2, -30000, 2}, {3, 3, 150000, 5}, {5, 2, 120000, 5}, {2, 0, 0, 2},
  };
  for (const auto& row : rows) {
    unsigned index = row.index;
    EXPECT_EQ(SumRewindSteps(kTable, 6, &index, row.steps), row.sum) << row.index << " " << row.steps;
    EXPECT_EQ(index, row.indexAfter) << row.index << " " << row.steps;
  }
}

TEST(RewindSteps, CountedPressesBelongToTheirContextTypeAndHeldKeysHaveADirection)
{
  kbd_init();
  cScriptedKeys keys;
  // Each count mode pairs with the opposite context type, and 3 - contextType names the other of
  // the two.
  const struct {
    int countMode;
    int contextType;
  } rows[] = {{1, 2}, {2, 1}};
  for (const auto& row : rows) {
    ASSERT_TRUE(kbd_set_count_mode(row.countMode));
    keys.press(KBD_BIT_JOYSTICK_RIGHT);
    keys.press(KBD_BIT_JOYSTICK_RIGHT);
    EXPECT_EQ(TakeRewindSteps(3 - row.contextType), 0) << "the other counter";
    EXPECT_TRUE(RewindKeyHeld());
    EXPECT_EQ(RewindKeyDirection(), 1);
    EXPECT_EQ(TakeRewindSteps(row.contextType), 2);
    EXPECT_EQ(TakeRewindSteps(row.contextType), 0) << "taking clears";
    keys.press(KBD_BIT_JOYSTICK_LEFT | KBD_BIT_FUNCTION);
    EXPECT_TRUE(RewindKeyHeld()) << "Function aside";
    EXPECT_EQ(RewindKeyDirection(), -1);
    keys.press(KBD_BIT_JOYSTICK_LEFT | KBD_BIT_JOYSTICK_RIGHT);
    EXPECT_FALSE(RewindKeyHeld());
    EXPECT_EQ(RewindKeyDirection(), 0);
    keys.release();
    EXPECT_EQ(TakeRewindSteps(0), 0);
  }
  // The mode is set through a free function and would outlast this test, so it goes back to 0.
  kbd_set_count_mode(0);
}

}  // namespace
