// The library's sync thread: sync callbacks, and the automatic freeing of streams, run here in
// the order they were posted, never on a thread that feeds a device or reads a file.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class cBassDispatcher {
public:
  // The one dispatcher, started on first use and kept until the process ends.
  static cBassDispatcher& instance();

  // Queues a job; never blocks on the job queue's consumer.
  void post(std::function<void()> job);

private:
  cBassDispatcher();
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::thread m_thread;
};
