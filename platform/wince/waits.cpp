#include "platform/wince/waits.h"

#include "platform/clock/clock.h"
#include "platform/wince/threads.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

// Registers one waiting thread with every object it waits on, for as long as it waits.
// Lives only while the kernel lock is held.
class cWaitRegistration {
public:
  explicit cWaitRegistration(const std::vector<cWaitable*>& objects) : m_objects(objects)
  {
    for (cWaitable* object : m_objects) object->m_waiters.push_back(&m_wakeUp);
  }

  ~cWaitRegistration()
  {
    for (cWaitable* object : m_objects) {
      auto& waiters = object->m_waiters;
      waiters.erase(std::find(waiters.begin(), waiters.end(), &m_wakeUp));
    }
  }

  cWaitRegistration(const cWaitRegistration&) = delete;
  cWaitRegistration& operator=(const cWaitRegistration&) = delete;

  std::condition_variable& wakeUp() { return m_wakeUp; }

private:
  std::vector<cWaitable*> m_objects;
  std::condition_variable m_wakeUp;
};

namespace {

using Steady = std::chrono::steady_clock;

// The common loop of every wait: `check` looks at the objects under the kernel lock and
// gives a result to end the wait; between looks the thread sleeps until an object wakes it.
// Returns nothing when the time-out passed first.
template <class Result>
std::optional<Result> waitLoop(std::unique_lock<std::mutex>& lock, const std::vector<cWaitable*>& objects,
                               DWORD milliseconds, const std::function<std::optional<Result>()>& check)
{
  const bool infinite = milliseconds == INFINITE;
  const Steady::time_point deadline = clock_deadline(infinite ? 0 : milliseconds);
  std::optional<cWaitRegistration> registration;
  for (;;) {
    if (std::optional<Result> result = check()) return result;
    if (!infinite && Steady::now() >= deadline) return std::nullopt;
    if (!registration) registration.emplace(objects);
    if (infinite) {
      registration->wakeUp().wait(lock);
    } else {
      registration->wakeUp().wait_until(lock, deadline);
    }
  }
}

// Resolves the handles to waitable objects; false (last error set) when one is not.
bool resolve(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<cWaitable>>& objects)
{
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<cWaitable> object = wince_handle_object_as<cWaitable>(handles[i]);
    if (!object) return false;
    objects.push_back(std::move(object));
  }
  return true;
}

DWORD waitAny(const std::vector<std::shared_ptr<cWaitable>>& objects, DWORD milliseconds)
{
  const DWORD threadId = GetCurrentThreadId();
  std::vector<cWaitable*> watched;
  for (const auto& object : objects) watched.push_back(object.get());
  std::unique_lock<std::mutex> lock(cWaitable::kernelLock());
  const std::optional<DWORD> result =
      waitLoop<DWORD>(lock, watched, milliseconds, [&]() -> std::optional<DWORD> {
        for (DWORD i = 0; i < watched.size(); ++i) {
          if (!watched[i]->isSignalled(threadId)) continue;
          return (watched[i]->acquire(threadId) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
        return std::nullopt;
      });
  return result.value_or(WAIT_TIMEOUT);
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  try {
    std::vector<std::shared_ptr<cWaitable>> objects;
    if (!resolve(count, handles, objects)) return WAIT_FAILED;
    return waitAny(objects, milliseconds);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return WAIT_FAILED;
  }
}

bool wince_wait_until(std::unique_lock<std::mutex>& lock, cWaitable& object,
                      const std::function<bool()>& ready, DWORD milliseconds)
{
  const std::optional<bool> result = waitLoop<bool>(
      lock, {&object}, milliseconds, [&]() -> std::optional<bool> {
        if (ready()) return true;
        return std::nullopt;
      });
  return result.has_value();
}
