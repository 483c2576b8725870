#include "platform/wince/cWaitable.h"

bool cWaitable::acquire(DWORD)
{
  return false;
}

std::mutex& cWaitable::kernelLock()
{
  // Never destroyed: threads may still wait while the process exits.
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

void cWaitable::wakeWaiters()
{
  for (std::condition_variable* waiter : m_waiters) waiter->notify_one();
}
