// Reads the speech transcript that a running program appends (VOCAMOR_TRANSCRIPT), one line
// per item as it starts to sound. Waits for an expected line with a bound instead of sleeping,
// woken by file notifications as soon as the program appends.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class cTranscriptReader {
public:
  explicit cTranscriptReader(std::string hostPath);

  // Waits until a line not read yet contains `text`; consumes the lines up to and including
  // it. False when the bound (host time, longer in a slow build) passes first.
  bool waitForLine(const std::string& text,
                   std::chrono::milliseconds bound = std::chrono::seconds(20));

  // The same with a host deadline, taken as it is.
  bool waitForLineUntil(const std::string& text, std::chrono::steady_clock::time_point deadline);

  // Every complete line of the file so far, read or not.
  std::vector<std::string> allLines() const;

  // The lines consumed so far.
  const std::vector<std::string>& consumed() const { return m_consumed; }

private:
  std::string m_path;
  size_t m_nextLine = 0;
  std::vector<std::string> m_consumed;
};
