#include "tests/e2e/cVocamorProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The program's clock runs this much faster, so holds of seconds take a fraction.
constexpr const char kTimeScale[] = "4";

std::string buildDir()
{
  const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  return dir ? dir : ".";
}

}  // namespace

cVocamorProcess::cVocamorProcess() : transcript(root.root() + "/transcript.txt")
{
  std::filesystem::copy(buildDir() + "/image", root.root(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  m_socket = root.root() + "/sim.sock";
}

cVocamorProcess::~cVocamorProcess()
{
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

bool cVocamorProcess::start()
{
  const std::string program = buildDir() + "/vocamor";
  const std::string transcriptPath = root.root() + "/transcript.txt";
  m_pid = ::fork();
  if (m_pid < 0) return false;
  if (m_pid == 0) {
    ::setenv("VOCAMOR_ROOT", root.root().c_str(), 1);
    ::setenv("VOCAMOR_BOARD_SIM", m_socket.c_str(), 1);
    ::setenv("VOCAMOR_TRANSCRIPT", transcriptPath.c_str(), 1);
    ::setenv("VOCAMOR_AUDIO", "null", 1);
    ::setenv("VOCAMOR_TIME_SCALE", kTimeScale, 1);
    // Any free port, so that runs in parallel do not collide on the remote keyboard's.
    ::setenv("VOCAMOR_REMOTE_KBD_PORT", "0", 1);
    ::execl(program.c_str(), "vocamor", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return control.connect(m_socket);
}

std::optional<int> cVocamorProcess::waitExit(uint32_t boundMs)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      m_pid = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string cVocamorProcess::logText() const
{
  std::ostringstream text;
  const std::filesystem::path logs = root.hostPath("/Internal Card/RUNTIME/LOGS");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    text << file.rdbuf();
  }
  return text.str();
}
