// What the frame's tests hand to user_init: a log sink and a user callback that record into
// one store each, with bounded waits for a line or an operation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class cFrameRecorder {
public:
  struct Line {
    int level;
    std::string text;
  };

  static cFrameRecorder& instance()
  {
    static cFrameRecorder recorder;
    return recorder;
  }

  // The sink for user_init.
  static void sink(int level, const char* line)
  {
    cFrameRecorder& self = instance();
    std::lock_guard<std::mutex> guard(self.m_lock);
    self.m_lines.push_back(Line{level, line});
    self.m_changed.notify_all();
  }

  // The user callback for user_init.
  static void callback(int operation, int data)
  {
    cFrameRecorder& self = instance();
    std::lock_guard<std::mutex> guard(self.m_lock);
    self.m_operations.emplace_back(operation, data);
    self.m_changed.notify_all();
  }

  // Waits until a line holding the text arrived; false when the bound passed first.
  bool waitForLine(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, bound, [&] { return findLocked(text) != nullptr; });
  }

  // The level of the first line holding the text; -1 when none came.
  int levelOf(const std::string& text)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const Line* line = findLocked(text);
    return line != nullptr ? line->level : -1;
  }

  std::vector<std::pair<int, int>> operations()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_operations;
  }

private:
  const Line* findLocked(const std::string& text) const
  {
    for (const Line& line : m_lines) {
      if (line.text.find(text) != std::string::npos) return &line;
    }
    return nullptr;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Line> m_lines;
  std::vector<std::pair<int, int>> m_operations;
};
