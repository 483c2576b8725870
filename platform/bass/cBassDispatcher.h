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

  // Returns once every job queued before the call has run, so that nothing of a freed library
  // runs on behind the caller; on the sync thread itself it returns at once.
  void drain();

private:
  cBassDispatcher();
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::thread m_thread;
  std::thread::id m_threadId;
};
