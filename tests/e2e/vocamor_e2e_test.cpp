#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Starts vocamor, waits for its ready prompt, then holds Stop until the switch-off question
// and its confirmation prompt were spoken.
void startAndAskToSwitchOff(cVocamorProcess& vocamor)
{
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_SIVRA_READY"));
  ASSERT_EQ(vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_SYSTEM_SHTDN"));
  ASSERT_EQ(vocamor.control.command("release"), "OK");
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_CONFIRM_PLEASE"));
}

}  // namespace

TEST(VocamorEndToEnd, StartsSpeaksAndSwitchesOffOnAHeldStopConfirmed)
{
  cVocamorProcess vocamor;
  ASSERT_NO_FATAL_FAILURE(startAndAskToSwitchOff(vocamor));
  ASSERT_EQ(vocamor.control.command("hold play 200"), "OK");

  EXPECT_TRUE(vocamor.control.waitEvent("poweroff", 30000));
  EXPECT_EQ(vocamor.waitExit(), 3);
  const std::string log = vocamor.logText();
  EXPECT_NE(log.find("vocamor_main: start"), std::string::npos);
  EXPECT_NE(log.find("vocamor_main: long-operation exports registered with txtextract"), std::string::npos);
}

TEST(VocamorEndToEnd, ConfirmingWithFunctionHeldRestartsWithoutPowerOff)
{
  cVocamorProcess vocamor;
  ASSERT_NO_FATAL_FAILURE(startAndAskToSwitchOff(vocamor));
  ASSERT_EQ(vocamor.control.command("press function+play"), "OK");

  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_PROG_SHTDN"));
  EXPECT_EQ(vocamor.waitExit(), 2);
  EXPECT_FALSE(vocamor.control.waitEvent("poweroff", 0));
  // Nor is the device said to switch off.
  const std::vector<std::string> lines = vocamor.transcript.allLines();
  const auto ending = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const std::string& line) { return line.rfind("MSGID_PROG_SHTDN", 0) == 0; });
  EXPECT_TRUE(std::none_of(lines.rbegin(), ending,
                           [](const std::string& line) { return line.rfind("MSGID_SYSTEM_SHTDN", 0) == 0; }));
}

TEST(VocamorEndToEnd, FactoryResetMarkerWipesTheRuntimeFolder)
{
  cVocamorProcess vocamor;
  vocamor.root.writeFile("/Internal Card/RUNTIME/defreset.bin", "");
  vocamor.root.writeFile("/Internal Card/RUNTIME/books2.db", "old");
  // The program may end before the control socket is reached; only its end matters here.
  vocamor.start();
  // After the reboot request the platform turns the program's 0 into 1, so run.sh starts it again.
  EXPECT_EQ(vocamor.waitExit(), 1);
  EXPECT_FALSE(vocamor.root.exists("/Internal Card/RUNTIME/books2.db"));
  EXPECT_FALSE(vocamor.root.exists("/Internal Card/RUNTIME/defreset.bin"));
  // The log made after the wipe keeps the road's outcome.
  const std::string log = vocamor.logText();
  EXPECT_NE(log.find("Factory reset: pending marker detected before full init"), std::string::npos);
  EXPECT_NE(log.find("factory_reset_road: runtime folder wiped, reboot requested"), std::string::npos);
  EXPECT_EQ(log.find("vocamor_main: start"), std::string::npos) << "the normal start is never reached";
}
