// vocamor under the device's launcher (tools/vocamor-launch, the one run.sh uses), in a process
// group of its own: a test kills the program with a fatal signal and finds the one the launcher
// starts again. The device root, transcript and settings are those of a cVocamorProcess that is
// not started itself.
#pragma once

#include "tests/e2e/cVocamorProcess.h"
#include "platform/clock/slow_build.h"
#include "testsupport/build_paths.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class cLaunchedVocamor {
public:
  // How long the launcher may take to have a new program running.
  static constexpr auto kRestartBound = std::chrono::seconds(60);

  explicit cLaunchedVocamor(cVocamorProcess& vocamor) : m_vocamor(vocamor) {}
  ~cLaunchedVocamor()
  {
    if (m_launcher <= 0) return;
    ::kill(-m_launcher, SIGKILL);
    ::waitpid(m_launcher, nullptr, 0);
  }
  cLaunchedVocamor(const cLaunchedVocamor&) = delete;
  cLaunchedVocamor& operator=(const cLaunchedVocamor&) = delete;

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
    std::vector<std::string> entries = cVocamorProcess::environmentWith(settings);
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
  static std::string buildDir()
  {
    const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
    return dir ? dir : ".";
  }

  // The parent process id in /proc/PID/stat, none when the process is gone.
  static std::optional<pid_t> parentOf(pid_t pid)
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

  cVocamorProcess& m_vocamor;
  pid_t m_launcher = -1;
};
