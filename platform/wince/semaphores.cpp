/*
 * Implements counting semaphores as waitable objects. Creation checks the limits before it looks
 * up the name, so bad counts fail even when the name exists. A release adds to the count under the
 * kernel lock and then wakes the waiters.
 */
#include "platform/wince/semaphores.h"

#include "platform/wince/cWaitable.h"
#include "platform/wince/namedobjects.h"

namespace {

class cSemaphore : public cWaitable {
public:
  cSemaphore(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}

  bool isSignalled(DWORD) const override { return m_count > 0; }

  // Needs a count above 0, as isSignalled reports, with the kernel lock held since that test;
  // otherwise the count would go negative. False means nothing was abandoned, the case in which a
  // mutex returns true.
  bool acquire(DWORD) override
  {
    --m_count;
    return false;
  }

  // The error of the release, ERROR_SUCCESS when it was done.
  DWORD release(LONG releaseCount, LONG& previous)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    // Subtracting avoids the overflow that m_count + releaseCount could cause. With a maximum of 5
    // and a count of 3, releasing 2 succeeds and releasing 3 is refused.
    if (releaseCount > m_maximum - m_count) return ERROR_TOO_MANY_POSTS;
    previous = m_count;
    m_count += releaseCount;
    wakeWaiters();
    return ERROR_SUCCESS;
  }

private:
  LONG m_count;
  const LONG m_maximum;
};

}  // namespace

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return wince_create_object_of<cSemaphore>(eNamespaceSync, name, [&] {
    return std::make_shared<cSemaphore>(initialCount, maximumCount);
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount)
{
  const auto object = wince_handle_object_as<cSemaphore>(semaphore);
  if (!object) return FALSE;
  if (releaseCount < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG previous = 0;
  const DWORD error = object->release(releaseCount, previous);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  // Written only after success, so a refused release leaves the caller's variable alone.
  if (previousCount != nullptr) *previousCount = previous;
  return TRUE;
}
