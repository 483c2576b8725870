// The battery of a board with a fuel gauge (kind 320) as the running program hears it: the
// warnings of the key waits' battery poll and the battery part of the Sleep key's report.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned kBatteryGaugeBoard = 320;

}  // namespace

TEST(Battery, LowChargeOfTheGaugeIsWarnedAtTwentyAndAgainAtTenPercent)
{
  cVocamorProcess vocamor;
  vocamor.setBoardKind(kBatteryGaugeBoard);
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));

  // The standby loop's key waits poll the gauge every 10 s.
  ASSERT_EQ(vocamor.control.command("gauge 19 3650"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_BAT_LEVEL "), "");
  EXPECT_TRUE(vocamor.speaks({"MSGID_19 ", "MSGID_PERCENT3 "}));

  // The 20 % warning is given once: the next one is the 10 % warning.
  ASSERT_EQ(vocamor.control.command("gauge 9 3550"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_BAT_LEVEL "), "");
  EXPECT_TRUE(vocamor.speaks({"MSGID_9 ", "MSGID_PERCENT3 "}));
}

TEST(Battery, SleepReportsTheGaugesLevelAfterTheTimeAndThatItCharges)
{
  cVocamorProcess vocamor;
  vocamor.setBoardKind(kBatteryGaugeBoard);
  // Well after any build time, so the clock stays as the board has it.
  vocamor.setBoardTime("2031-06-15 10:20:00");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));

  // Above 100 mA into the battery counts as charging.
  ASSERT_EQ(vocamor.control.command("gauge 57 3950 250"), "OK");
  ASSERT_TRUE(vocamor.tap("sleep"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_10 ", "MSGID_HOUR_3 ", "MSGID_20 ", "MSGID_MIN_3 ", "MSGID_BAT_LEVEL ",
                              "MSGID_50 ", "MSGID_7 ", "MSGID_PERCENT3 ", "MSGID_BAT_CHARGING "}));
}
