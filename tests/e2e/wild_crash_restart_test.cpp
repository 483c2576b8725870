// A fault inside a mode, as the device lives it: vocamor runs under the device's launcher
// (tools/vocamor-launch, the one run.sh uses), a fatal signal ends it in the middle of the FM
// radio's first question, it writes its crash report and the exception line, and the launcher
// starts it again; the new start says that something went wrong before the ready prompt, and
// the device works on.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/launched_vocamor.h"
#include "platform/clock/slow_build.h"

#include <signal.h>
#include <strings.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text of every program log under "Internal Card/RUNTIME/LOGS": the plain ones as they are,
// the zipped ones (a restart packs the logs of the runs before it) through unzip.
std::string allLogs(const cVocamorProcess& vocamor)
{
  std::string text;
  const std::filesystem::path logs = vocamor.root.hostPath("/Internal Card/RUNTIME/LOGS");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("LOG", 0) != 0) continue;
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0) {
      const std::string command = "unzip -p '" + entry.path().string() + "'";
      if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
      }
    } else {
      std::ifstream file(entry.path(), std::ios::binary);
      text += std::string(std::istreambuf_iterator<char>(file), {});
    }
  }
  return text;
}

// Waits until the program logs have `pattern` (a line may sit in the log's buffer until its
// next flush, every 10 s of the program's clock).
bool logsHave(const cVocamorProcess& vocamor, const std::regex& pattern)
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(30));
  for (;;) {
    if (std::regex_search(allLogs(vocamor), pattern)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

TEST(FaultRestart, AFatalSignalInAModeIsFollowedByARestartThatSaysSo)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(vocamor.setSetting("play_mode", 2));
  cLaunchedVocamor launched(vocamor);
  ASSERT_TRUE(launched.start());
  cSimControl first;
  ASSERT_TRUE(first.connect(launched.socket()));
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_FM"}));

  // Inside the FM radio: its first visit asks whether to scan the band.
  ASSERT_EQ(first.command("press play"), "OK");
  ASSERT_EQ(first.command("release"), "OK");
  ASSERT_TRUE(vocamor.speaks({"MSGID_WILLBE", "MSGID_SCAN_BAND", "MSGID_CONFIRM_PLEASE"}));
  const pid_t crashed = launched.program();
  ASSERT_GT(crashed, 0);
  ASSERT_EQ(::kill(crashed, SIGSEGV), 0);

  // The launcher starts it again, and the new start says that it comes back after a fault.
  ASSERT_GT(launched.program(crashed), 0);
  ASSERT_NE(vocamor.spoken("MSGID_RESTARTED_AFTER_FAULT", cLaunchedVocamor::kRestartBound), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_FM"}));

  // The crash report, the exception line of the run that died, and the new run's account.
  const std::regex reportName(R"(vocamor_301\.1\.4901_\[\d\d-\d\d_\d\d-\d\d-\d\d\]\.txt)");
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(vocamor.root.hostPath("/Internal Card/RUNTIME/LOGS"))) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, reportName)) reports.push_back(name);
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(logsHave(vocamor, std::regex(R"( !  RunMainCycleWithSeh: Exception ExceptionCode=0x0000000b )"
                                           R"(ExceptionAddress=0x[0-9a-f]{8,}\n)")));
  EXPECT_TRUE(logsHave(vocamor, std::regex(R"(restarted after a fault of the last run: signal 11 at 0x[0-9a-f]{8,}, )"
                                           R"(crash report )" +
                                           std::regex_replace(reports[0], std::regex(R"([\[\]\.])"), R"(\$&)"))));
  EXPECT_FALSE(vocamor.root.exists("/Internal Card/RUNTIME/fault_restart.txt"));

  // The device works on: the radio asks its question again.
  cSimControl second;
  ASSERT_TRUE(second.connect(launched.socket()));
  ASSERT_EQ(second.command("press play"), "OK");
  ASSERT_EQ(second.command("release"), "OK");
  ASSERT_TRUE(vocamor.speaks({"MSGID_WILLBE", "MSGID_SCAN_BAND", "MSGID_CONFIRM_PLEASE"}));

  // The power cut ends both; the launcher does not start it again.
  ASSERT_EQ(::kill(launched.launcher(), SIGTERM), 0);
  EXPECT_EQ(launched.waitExit(), 3);
}
