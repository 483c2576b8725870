#include "testsupport/cTranscriptReader.h"

#include <fstream>
#include <thread>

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
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const std::vector<std::string> lines = allLines();
    for (size_t i = m_nextLine; i < lines.size(); ++i) {
      if (lines[i].find(text) == std::string::npos) continue;
      m_consumed.insert(m_consumed.end(), lines.begin() + static_cast<long>(m_nextLine),
                        lines.begin() + static_cast<long>(i) + 1);
      m_nextLine = i + 1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polling the file: the writer is another process and gives no notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
