// Collects the lines boardctl's logger hands to its sink, so a test of boardctl can wait for
// a line with a bound and check what was logged. Header only: the test links boardctl.
// start() hands the sink to the logger; the destructor stops the logger.
#pragma once

#include "boardctl/log/CLoggerQueue.h"
#include "platform/clock/slow_build.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class cBoardLogCapture {
public:
  struct Line {
    int level;
    std::string text;
  };

  // Forgets what earlier captures saw; the log level is left to the test.
  cBoardLogCapture()
  {
    std::lock_guard<std::mutex> guard(store().lock);
    store().lines.clear();
  }
  ~cBoardLogCapture() { GetLogger()->stop(); }
  cBoardLogCapture(const cBoardLogCapture&) = delete;
  cBoardLogCapture& operator=(const cBoardLogCapture&) = delete;

  // Hands the capturing sink to the logger (starting its thread).
  void start() { GetLogger()->start(&cBoardLogCapture::sink); }

  // The capturing sink, for a test that hands it over itself (as user_init's sink).
  static void sink(int level, const char* line)
  {
    std::lock_guard<std::mutex> guard(store().lock);
    store().lines.push_back(Line{level, line});
    store().changed.notify_all();
  }

  std::vector<Line> lines() const
  {
    std::lock_guard<std::mutex> guard(store().lock);
    return store().lines;
  }

  // How many lines contain the text.
  size_t count(const std::string& text) const
  {
    std::lock_guard<std::mutex> guard(store().lock);
    return countLocked(text);
  }

  // Waits until `times` lines contain the text; false when the bound passed first.
  bool waitFor(const std::string& text, size_t times = 1,
               std::chrono::milliseconds bound = std::chrono::seconds(10)) const
  {
    std::unique_lock<std::mutex> lock(store().lock);
    return store().changed.wait_for(lock, clock_host_bound(bound), [&] { return countLocked(text) >= times; });
  }

  // The level of the first line containing the text; -1 when none came.
  int levelOf(const std::string& text) const
  {
    std::lock_guard<std::mutex> guard(store().lock);
    for (const Line& line : store().lines) {
      if (line.text.find(text) != std::string::npos) return line.level;
    }
    return -1;
  }

  // Waits until at least `total` lines arrived; false when the bound passed first.
  bool waitForLines(size_t total, std::chrono::milliseconds bound = std::chrono::seconds(10)) const
  {
    std::unique_lock<std::mutex> lock(store().lock);
    return store().changed.wait_for(lock, clock_host_bound(bound), [&] { return store().lines.size() >= total; });
  }

private:
  struct sStore {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Line> lines;
  };

  static sStore& store()
  {
    static sStore instance;
    return instance;
  }

  size_t countLocked(const std::string& text) const
  {
    size_t n = 0;
    for (const Line& line : store().lines) n += line.text.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};
