// Collects the program log's lines while it lives (the threshold is raised to debug), so a
// test can check what was logged. Restores the previous sink and threshold at the end.
#pragma once

#include "app/log/sdlog.h"

#include <mutex>
#include <string>
#include <vector>

class cLogCapture {
public:
  cLogCapture();
  ~cLogCapture();
  cLogCapture(const cLogCapture&) = delete;
  cLogCapture& operator=(const cLogCapture&) = delete;

  struct Line {
    int level;
    std::string text;
  };

  std::vector<Line> lines() const;

  // Whether some line contains the text.
  bool contains(const std::string& text) const;

  // How many lines contain the text.
  size_t count(const std::string& text) const;

  void clear();

private:
  mutable std::mutex m_lock;
  std::vector<Line> m_lines;
  SdlogSink m_previousSink;
  int m_previousLevel;
};
