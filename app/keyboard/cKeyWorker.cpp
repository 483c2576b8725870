/*
 * Runs posted jobs one after another on a single thread. post() appends to a queue under m_lock
 * and wakes run(), which takes jobs from the front. postVolume() also records the wanted value, so
 * readers see it before the job has run.
 */
#include "app/keyboard/cKeyWorker.h"

#include "app/keyboard/keyboard_hooks.h"
#include "app/log/sdlog.h"
#include "platform/thrledger/thrledger.h"

#include <exception>

cKeyWorker::cKeyWorker() : m_thread([this] { run(); }) {}

cKeyWorker::~cKeyWorker()
{
  {
    std::lock_guard guard(m_lock);
    m_quit = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

cKeyWorker& cKeyWorker::getInstance()
{
  static cKeyWorker worker;
  return worker;
}

void cKeyWorker::post(std::function<void()> job)
{
  {
    std::lock_guard guard(m_lock);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

int cKeyWorker::pendingVolume() const
{
  std::lock_guard guard(m_lock);
  return m_pendingVolume;
}

void cKeyWorker::postVolume(unsigned volume)
{
  {
    std::lock_guard guard(m_lock);
    m_pendingVolume = static_cast<int>(volume);
  }
  post([this, volume] {
    keyboard_hook_call(keyboard_hooks().setVolume, volume);
    std::lock_guard guard(m_lock);
    // A later step may have asked for another value meanwhile; that one stays pending.
    if (m_pendingVolume == static_cast<int>(volume)) m_pendingVolume = -1;
  });
}

void cKeyWorker::run()
{
  ThrLedgerRegisterThread(__FILE__, __LINE__, "kbdWorker", 0);
  std::unique_lock guard(m_lock);
  for (;;) {
    m_wake.wait(guard, [this] { return m_quit || !m_jobs.empty(); });
    // Quitting is noticed only once the queue is empty, so jobs posted before destruction still
    // run.
    if (m_jobs.empty()) return;
    auto job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // The job runs unlocked, because it may take m_lock itself, as the volume job does, and post()
    // must not wait for it.
    guard.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      sdlog_error("%s: exception %s", "cKeyWorker::run", e.what());
    }
    guard.lock();
  }
}
