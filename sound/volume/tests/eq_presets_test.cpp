// The equaliser presets: the block the codec gets, the ring of presets the menu steps
// through, and the name spoken after each step.
#include "sound/volume/eq_presets.h"

#include "sound/volume/tests/volume_speech_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

using EqPresetTest = VolumeSpeechTest;

}  // namespace

// Pins the byte layout of the block: 25 words of 16 bits fill a 50-byte half, and the second half
// repeats the first.
TEST(EqPresetBlock, PresetZeroIsTheFlatRecordTwice)
{
  const std::uint16_t record[25] = {0x2000, 0xC002, 0x4000, 0x00E9, 0x0000, 0x2000, 0xC00F, 0x4000, 0x02BC,
                                    0x0000, 0x2000, 0xC0A7, 0x4000, 0x0916, 0x0000, 0x2000, 0xC5C2, 0x4000,
                                    0x1A87, 0x0000, 0x2000, 0xF6B0, 0x4000, 0x3F51, 0x0000};
  const auto block = eq_preset_block(0);
  for (size_t half = 0; half < 2; ++half)
    for (size_t i = 0; i < 25; ++i) {
      SCOPED_TRACE(testing::Message() << half << ":" << i);
      // Word i takes bytes 2i and 2i + 1, low byte first: the second word, 0xC002, must give 02 at
      // offset 2 and C0 at 3, and again at 52 and 53.
      EXPECT_EQ(block[half * 50 + 2 * i], record[i] & 0xFF);
      EXPECT_EQ(block[half * 50 + 2 * i + 1], record[i] >> 8);
    }
  // The other presets are checked for shape only: each must differ from preset 0 and repeat its
  // own first 50 bytes.
  for (int index = 1; index < kEqPresetCount; ++index) {
    const auto other = eq_preset_block(index);
    EXPECT_NE(other, block) << index;
    EXPECT_TRUE(std::equal(other.begin(), other.begin() + 50, other.begin() + 50)) << index;
  }
}

TEST_F(EqPresetTest, TheStoredPresetIsAppliedWithinItsRange)
{
  struct sCase {
    const char* stored;
    int applied;
  };
  // Numbers outside the range go to the nearest end, 40 to 16 and -3 to 0.
  const sCase cases[] = {{"0", 0}, {"5", 5}, {"40", 16}, {"-3", 0}, {"", 0}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.stored);
    settings().setString("eq_preset", c.stored);
    m_bridge.calls.clear();
    ApplyEqPreset();
    // Preset 0 still hands over its block, but with the enable flag off.
    EXPECT_EQ(m_bridge.calls, (Calls{c.applied ? "eq on" : "eq off"}));
    EXPECT_EQ(m_bridge.eqBlock, eq_preset_block(c.applied));
  }
}

TEST_F(EqPresetTest, JoystickStepsGoRoundTheRingAndSayEachPreset)
{
  struct sCase {
    int stored;
    bool up;
    int next;
  };
  // The stored value is clamped first and then stepped round the ring: 20 up is 16, then 0; 17
  // down is 16, then 15; -1 down is 0, then 16.
  const sCase cases[] = {{16, true, 0}, {0, true, 1}, {-4, true, 1},   {20, true, 0},
                         {0, false, 16}, {16, false, 15}, {17, false, 15}, {-1, false, 16}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << (c.up ? " up" : " down"));
    settings().setInt("eq_preset", c.stored, false);
    m_bridge.calls.clear();
    // The transcript grows through the whole loop, so a step is judged by the one line it adds.
    const size_t spokenBefore = spokenIds().size();
    if (c.up)
      EqPresetNext(0, nullptr);
    else
      EqPresetPrevious(0, nullptr);
    // The fallback -99 is no preset, so a missing setting cannot pass for a result.
    EXPECT_EQ(settings().getInt("eq_preset", -99), c.next);
    EXPECT_EQ(m_bridge.calls, (Calls{c.next ? "eq on" : "eq off"}));
    const std::vector<std::string> spoken = spokenIds();
    ASSERT_EQ(spoken.size(), spokenBefore + 1);
    EXPECT_EQ(spoken.back(), eq_preset_message(c.next));
  }
  EXPECT_STREQ(eq_preset_message(0), "MSGID_EQ_CURVE_DEFAULT");
  EXPECT_STREQ(eq_preset_message(16), "MSGID_EQ_CURVE_TECHNO");
}

TEST_F(EqPresetTest, PlaySaysTheItemAndThePresetAndKeepsTheMenuOpen)
{
  settings().setInt("eq_preset", 12, false);
  EXPECT_TRUE(EqPresetSay(0, nullptr));
  EXPECT_EQ(spokenIds(), (std::vector<std::string>{"MSGID_EQ_SETTINGS", "MSGID_EQ_CURVE_ROCK"}));
  // Saying the preset must not load it into the codec again.
  EXPECT_TRUE(m_bridge.calls.empty());
}
