// Standby keys other than the mode walk: the keyboard lock, the Sleep key's report and how
// long Stop must be held to offer switching off.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The lock is set once every key is up; a key pressed before that is taken silently. So the
// first key after locking is tapped until the program answers, and that answer is returned.
std::string firstAnswerOnceLocked(cVocamorProcess& vocamor, const std::string& key)
{
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (!vocamor.tap(key)) return {};
    const std::string line = vocamor.nextSpoken(std::chrono::seconds(2));
    if (!line.empty()) return line;
  }
  return {};
}

}  // namespace

TEST(WalkKeys, LockBlocksEveryKeyUntilLockIsPressedAgain)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));

  // Lock is Function with Stop.
  ASSERT_TRUE(vocamor.tap("function+stop"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_KEYBOARD_BLOCKED"}));
  EXPECT_EQ(firstAnswerOnceLocked(vocamor, "up").rfind("MSGID_KEYBOARD_BLOCKED", 0), 0u);
  // Locked, Sleep gives no report either.
  ASSERT_TRUE(vocamor.tap("sleep"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_KEYBOARD_BLOCKED"}));
  // Up pressed again after an earlier press that a busy machine answered late adds reports of
  // the lock; up to the unlock nothing else is said.
  ASSERT_TRUE(vocamor.tap("function+stop"));
  for (std::string line = vocamor.nextSpoken(); line.rfind("MSGID_KEYBOARD_UNLOCKED", 0) != 0;
       line = vocamor.nextSpoken())
    ASSERT_EQ(line.rfind("MSGID_KEYBOARD_BLOCKED", 0), 0u) << "spoken \"" << line << "\" while locked";
  EXPECT_EQ(vocamor.setting("play_mode"), "0");
  ASSERT_TRUE(vocamor.tap("up"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_MODE_PLAYER"}));
}

TEST(WalkKeys, SleepSpeaksTheTimeOfTheBoardsClock)
{
  cVocamorProcess vocamor;
  // Well after any build time, so the clock stays as the board has it.
  vocamor.setBoardTime("2031-06-15 10:20:00");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));

  ASSERT_TRUE(vocamor.tap("sleep"));
  // Ten hours and twenty minutes, each with the plural form of its unit.
  EXPECT_TRUE(vocamor.speaks({"MSGID_10", "MSGID_HOUR_3", "MSGID_20", "MSGID_MIN_3"}));
}

TEST(WalkKeys, StopHeldFourSecondsAloneOffersSwitchingOff)
{
  // The hold is timed on the program's clock from the key on, the mode announcement included.
  // At the host's pace the margins around 4 s are not eaten up by a late key word.
  const struct {
    int holdMs;
    bool offered;
  } cases[] = {{3900, false}, {4600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holdMs);
    cVocamorProcess vocamor;
    vocamor.setTimeScale(1);
    ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
    ASSERT_EQ(vocamor.control.command("hold stop " + std::to_string(c.holdMs)), "OK");
    EXPECT_TRUE(vocamor.speaks({"MSGID_MODE_BOOKS"}));
    if (c.offered) {
      EXPECT_TRUE(vocamor.speaks({"MSGID_SYSTEM_SHTDN", "MSGID_CONFIRM_PLEASE"}));
      continue;
    }
    // Nothing follows: the next item is the answer to a later key, from standby.
    ASSERT_TRUE(vocamor.tap("up"));
    EXPECT_TRUE(vocamor.speaks({"MSGID_MODE_PLAYER"}));
  }
}
