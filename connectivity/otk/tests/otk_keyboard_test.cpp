// The keyboard step's count: a tested key pressed alone counts once and sounds its note each
// time; keys pressed together and keys outside the test count nothing.
#include "connectivity/otk/otk_keyboard_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds held-key words straight into cOtkKeyMask, with no thread, sound or scripted keys. Each
// press() answers a note, or -1 when the word does not count, and collects the key's bit in a
// mask; complete() turns true once every tested bit is there.
struct sPressCase {
  const char* name;
  std::vector<uint16_t> words;
  std::vector<int> notes;
  uint16_t mask;
};

class OtkKeyboardCount : public ::testing::TestWithParam<sPressCase> {};

}  // namespace

TEST_P(OtkKeyboardCount, CountsSinglePressesOfTestedKeys)
{
  cOtkKeyMask keys;
  std::vector<int> notes;
  for (uint16_t word : GetParam().words) notes.push_back(keys.press(word));
  EXPECT_EQ(notes, GetParam().notes);
  EXPECT_EQ(keys.mask(), GetParam().mask);
  // No row presses all twelve tested keys, so none may complete the step.
  EXPECT_FALSE(keys.complete());
}

INSTANTIATE_TEST_SUITE_P(
    OtkPresses, OtkKeyboardCount,
    ::testing::Values(sPressCase{"PlayAlone", {0x1}, {19}, 0x1},
                      sPressCase{"PlayTwiceCountsOnce", {0x1, 0x0, 0x1}, {19, -1, 19}, 0x1},
                      sPressCase{"TwoKeysTogether", {0x1 | 0x4}, {-1}, 0x0},
                      sPressCase{"FunctionWithStop", {0x8000 | 0x1000}, {-1}, 0x0},
                      sPressCase{"UntestedKeys", {0x2, 0x20, 0x400, 0x4000}, {-1, -1, -1, -1}, 0x0},
                      sPressCase{"NoKey", {0x0}, {-1}, 0x0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OtkKeyboardCount, TheTwelveKeysCompleteTheTestWithTheirNotes)
{
  const std::pair<uint16_t, int> keys[] = {{0x1, 19},   {0x4, 9},    {0x8, 7},    {0x10, 0},
                                           {0x40, 11},  {0x80, 12},  {0x100, 2},  {0x200, 4},
                                           {0x800, 14}, {0x1000, 17}, {0x2000, 5}, {0x8000, 16}};
  cOtkKeyMask mask;
  for (const auto& [bit, note] : keys) {
    EXPECT_FALSE(mask.complete());
    EXPECT_EQ(mask.press(bit), note) << std::hex << bit;
  }
  EXPECT_TRUE(mask.complete());
  // 0xFFFF without the untested bits 0x2, 0x20, 0x400 and 0x4000, together 0x4422, leaves 0xBBDD.
  EXPECT_EQ(mask.mask(), 0xBBDD);
}
