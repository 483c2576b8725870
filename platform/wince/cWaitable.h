// Waitable kernel objects: the base through which WaitForSingleObject and
// WaitForMultipleObjects watch an object. The state of every waitable object is guarded by one
// kernel lock, so a wait that finds several objects ready takes exactly one of them at once.
// Other libraries derive their own waitable objects from cWaitable and open handles on them
// with wince_handle_open; the waits then accept them beside events and semaphores.
#pragma once

#include "platform/wince/handles.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class cWaitable : public cKernelObject {
public:
  // Whether a wait by the thread would end now. Called with the kernel lock held.
  virtual bool isSignalled(DWORD threadId) const = 0;

  // Takes what an ending wait consumes (an auto-reset event's signal, a semaphore count, a
  // mutex); called with the kernel lock held, on the waiting thread, right after isSignalled
  // answered true. Returns true when the wait is to be reported abandoned.
  virtual bool acquire(DWORD threadId);

  // The one lock over the state of every waitable object: hold it to change what
  // isSignalled reads, and call wakeWaiters before releasing it.
  static std::mutex& kernelLock();

protected:
  // Wakes the threads waiting on this object so that they look again. Kernel lock held.
  void wakeWaiters();

private:
  friend class cWaitRegistration;
  std::vector<std::condition_variable*> m_waiters;
};
