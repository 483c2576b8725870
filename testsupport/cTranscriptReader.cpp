#include "testsupport/cTranscriptReader.h"

#include "platform/clock/slow_build.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Notice of changes to the transcript: the writer is another process, so a file notification
// on the transcript's folder says when it appended (or created the file).
class cFolderWatch {
public:
  explicit cFolderWatch(const std::string& filePath) : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
  {
    const std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~cFolderWatch()
  {
    if (m_fd >= 0) ::close(m_fd);
  }
  cFolderWatch(const cFolderWatch&) = delete;
  cFolderWatch& operator=(const cFolderWatch&) = delete;

  // Returns once something in the folder changed or `bound` passed; without notifications
  // (no inotify) it looks again after a short while.
  void wait(std::chrono::milliseconds bound)
  {
    if (m_fd < 0) {
      std::this_thread::sleep_for(std::min(bound, std::chrono::milliseconds(20)));
      return;
    }
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(std::max<long>(bound.count(), 1))) <= 0) return;
    alignas(inotify_event) char events[4096];
    while (::read(m_fd, events, sizeof events) > 0) {
    }
  }

private:
  int m_fd;
};

}  // namespace

cTranscriptReader::cTranscriptReader(std::string hostPath) : m_path(std::move(hostPath)) {}

std::vector<std::string> cTranscriptReader::allLines() const
{
  std::vector<std::string> lines;
  std::ifstream in(m_path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  for (size_t nl = content.find('\n'); nl != std::string::npos; nl = content.find('\n', start)) {
    std::string line = content.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return lines;
}

bool cTranscriptReader::waitForLine(const std::string& text, std::chrono::milliseconds bound)
{
  return waitForLineUntil(text, std::chrono::steady_clock::now() + clock_host_bound(bound));
}

bool cTranscriptReader::waitForLineUntil(const std::string& text, std::chrono::steady_clock::time_point deadline)
{
  // Watching starts before the first read, so an append between the two is not missed.
  cFolderWatch watch(m_path);
  for (;;) {
    const std::vector<std::string> lines = allLines();
    for (size_t i = m_nextLine; i < lines.size(); ++i) {
      if (lines[i].find(text) == std::string::npos) continue;
      m_consumed.insert(m_consumed.end(), lines.begin() + static_cast<long>(m_nextLine),
                        lines.begin() + static_cast<long>(i) + 1);
      m_nextLine = i + 1;
      return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    watch.wait(left);
  }
}
