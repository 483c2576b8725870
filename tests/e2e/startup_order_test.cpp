// The start-up as the program's log records it: the bridge brings the board up, the identity
// and version report follow, the cycle starts, and the way out names the exit request.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first line of `log` that holds each of `texts` in turn; an empty text where one is missing.
std::vector<std::string> foundInOrder(const std::string& log, const std::vector<std::string>& texts)
{
  std::vector<std::string> found;
  size_t from = 0;
  for (const std::string& text : texts) {
    const size_t at = log.find(text, from);
    if (at == std::string::npos) break;
    found.push_back(text);
    from = at + text.size();
  }
  return found;
}

}  // namespace

TEST(StartupOrder, LogShowsTheBridgeBroughtUpBeforeTheReportsAndTheCycle)
{
  cVocamorProcess vocamor;
  // Message level, so the bridge's identity line is written too.
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_SIVRA_READY"));
  ASSERT_EQ(vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_CONFIRM_PLEASE"));
  ASSERT_EQ(vocamor.control.command("press function+play"), "OK");
  ASSERT_EQ(vocamor.waitExit(), 2);

  const std::vector<std::string> order = {
      "vocamor_main: start",
      "cBoardCtl::getCachedHardware: shBoard=320",
      "userGetHardware: shBoard = 320",
      "report_sys_ver: userGetver returned 320.",
      "Internal app version: 301.1.4901",
      "init_resources: free disk space ",
      "shutdown_and_end: exit request 2",
  };
  EXPECT_EQ(foundInOrder(vocamor.logText(), order), order);
  EXPECT_FALSE(vocamor.control.waitEvent("poweroff", 0));
}
