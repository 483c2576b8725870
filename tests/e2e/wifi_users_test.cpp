// The Wi-Fi users' stack in the running program: the stored networks reach the worker as the
// cycle starts, and every way out of the cycle powers the module off with its own reason and
// ends the stack's idle thread.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/stored_network.h"

#include <gtest/gtest.h>

#include <string>

TEST(WifiUsers, StoredNetworksLoadAtStartAndEachExitPowersOffWithItsReason)
{
  const struct {
    const char* name;
    const char* confirm;  // the key that answers the switch-off question
    int exitCode;
    const char* reasons;  // the power-offs of the stack, in order
  } rows[] = {
      {"switch off", "play", 3, "reason=system power off"},
      {"restart", "function+play", 2, "reason=main cycle exit"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cVocamorProcess vocamor;
    vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
    ASSERT_TRUE(vocamor.setSetting("control_mode", 1));
    ASSERT_TRUE(storeHomeNetwork(vocamor));
    ASSERT_TRUE(vocamor.start());
    ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_SIVRA_READY"));
    ASSERT_EQ(vocamor.control.command("press stop"), "OK");
    ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_CONFIRM_PLEASE"));
    ASSERT_EQ(vocamor.control.command(std::string("press ") + row.confirm), "OK");
    ASSERT_EQ(vocamor.waitExit(), row.exitCode);

    const std::string log = vocamor.logText();
    EXPECT_NE(log.find("wifiSetPrefferedList+"), std::string::npos);
    EXPECT_EQ(log.find("preffered list is empty"), std::string::npos);
    const size_t reason = log.find(row.reasons);
    ASSERT_NE(reason, std::string::npos) << row.reasons;
    // The module was never powered: nothing to switch off, nothing said.
    EXPECT_NE(log.find("powered=0 connected=0", reason), std::string::npos);
    EXPECT_EQ(log.find("HomeKey42x"), std::string::npos);
  }
}
