/*
 * Runs posted jobs one after another on a single detached thread, in the order they came.
 */
#include "platform/bass/cBassDispatcher.h"

#include <future>

// Never destroyed: jobs may still be posted while static objects are torn down at exit.
cBassDispatcher& cBassDispatcher::instance() {
  static cBassDispatcher* dispatcher = new cBassDispatcher();
  return *dispatcher;
}

// The id is stored before detaching, since a detached std::thread no longer reports it.
cBassDispatcher::cBassDispatcher() : m_thread([this] { run(); }), m_threadId(m_thread.get_id()) { m_thread.detach(); }

void cBassDispatcher::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

// Posts a marker job and waits for it; on the sync thread that wait would block the very thread
// that must run it.
void cBassDispatcher::drain() {
  if (std::this_thread::get_id() == m_threadId) return;
  std::promise<void> done;
  post([&done] { done.set_value(); });
  done.get_future().wait();
}

void cBassDispatcher::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return !m_jobs.empty(); });
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    // Runs without the mutex, so a job can post further ones.
    job();
  }
}
