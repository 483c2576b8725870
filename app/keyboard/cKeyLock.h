// The key lock: a recursive mutex over the keyboard state and the mailbox that also records
// its owner thread and recursion depth, so a hang can be traced to the thread holding it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class cKeyLock {
public:
  // Blocks until the calling thread holds the lock (again, when it already does).
  void lock();
  // Takes the lock only when it is free or already the caller's; true when taken.
  bool try_lock();
  void unlock();

  // The thread holding the lock (a default id when none) and its recursion depth.
  std::thread::id owner() const { return m_owner.load(); }
  int depth() const { return m_depth.load(); }

private:
  std::recursive_mutex m_mutex;
  std::atomic<std::thread::id> m_owner{};
  std::atomic<int> m_depth{0};
};
