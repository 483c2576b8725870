// A fault inside a mode, as the device lives it: vocamor runs under the device's launcher
// (tools/vocamor-launch, the one run.sh uses), a fatal signal ends it in the middle of the FM
// radio's first question, it writes its crash report and the exception line, and the launcher
// starts it again; the new start says that something went wrong before the ready prompt, and
// the device works on.
#include "tests/e2e/cVocamorProcess.h"
#include "testsupport/build_paths.h"
#include "platform/clock/slow_build.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kRestartBound = std::chrono::seconds(60);

std::string buildDir()
{
  const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  return dir ? dir : ".";
}

// The parent process id in /proc/PID/stat, none when the process is gone.
std::optional<pid_t> parentOf(pid_t pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // The name in parentheses may hold blanks; the state and the parent follow its end.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(end + 1));
  std::string state;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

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

// vocamor under the device's launcher, in a process group of their own; the device root,
// transcript and settings are those of a cVocamorProcess that is not started itself.
class cLaunchedVocamor {
public:
  explicit cLaunchedVocamor(cVocamorProcess& vocamor) : m_vocamor(vocamor) {}
  ~cLaunchedVocamor()
  {
    if (m_launcher <= 0) return;
    ::kill(-m_launcher, SIGKILL);
    ::waitpid(m_launcher, nullptr, 0);
  }

  bool start()
  {
    const std::map<std::string, std::string> settings{
        {"VOCAMOR_ROOT", m_vocamor.root.root()},
        {"VOCAMOR_BOARD_SIM", socket()},
        {"VOCAMOR_TRANSCRIPT", m_vocamor.root.root() + "/transcript.txt"},
        {"VOCAMOR_AUDIO", "null"},
        {"VOCAMOR_TIME_SCALE", "4"},
        {"VOCAMOR_REMOTE_KBD_PORT", "0"},
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (settings.count(text.substr(0, text.find('='))) == 0) entries.push_back(text);
    }
    for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string python = "python3";
    std::string launcher = build_paths::buildPath("VOCAMOR_LAUNCH");
    std::string program = buildDir() + "/vocamor";
    char* arguments[] = {python.data(), launcher.data(), program.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = ::posix_spawnp(&m_launcher, "python3", nullptr, &attributes, arguments, environment.data());
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) m_launcher = -1;
    return failed == 0;
  }

  std::string socket() const { return m_vocamor.root.root() + "/sim.sock"; }

  // The vocamor the launcher runs now; waits for one other than `previous` to be there.
  pid_t program(pid_t previous = 0)
  {
    const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(kRestartBound);
    while (std::chrono::steady_clock::now() < deadline) {
      if (DIR* proc = ::opendir("/proc")) {
        pid_t found = 0;
        while (const dirent* entry = ::readdir(proc)) {
          const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
          if (pid > 0 && pid != previous && parentOf(pid) == m_launcher) found = pid;
        }
        ::closedir(proc);
        if (found > 0) return found;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  // The launcher's exit code once it ended within the bound, else none.
  std::optional<int> waitExit()
  {
    const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(30));
    for (;;) {
      int status = 0;
      if (::waitpid(m_launcher, &status, WNOHANG) == m_launcher) {
        m_launcher = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  pid_t launcher() const { return m_launcher; }

private:
  cVocamorProcess& m_vocamor;
  pid_t m_launcher = -1;
};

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
  ASSERT_NE(vocamor.spoken("MSGID_RESTARTED_AFTER_FAULT", kRestartBound), "");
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
