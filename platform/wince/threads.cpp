#include "platform/wince/threads.h"

#include "platform/wince/cWaitable.h"
#include "platform/wince/mutexes.h"

#include <unistd.h>

#include <memory>
#include <system_error>
#include <thread>

namespace {

class cThread : public cWaitable {
public:
  explicit cThread(bool suspended) : m_suspendCount(suspended ? 1 : 0) {}

  bool isSignalled(DWORD) const override { return m_ended; }

  // On the new thread: publishes its id, then waits while it is suspended.
  void begin()
  {
    std::unique_lock<std::mutex> lock(kernelLock());
    m_id = GetCurrentThreadId();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_suspendCount == 0; });
  }

  // On the new thread, after the routine: the handle becomes signalled.
  void end(DWORD exitCode)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    m_exitCode = exitCode;
    m_ended = true;
    wakeWaiters();
  }

  // On the creating thread: the id, once the new thread has published it.
  DWORD id()
  {
    std::unique_lock<std::mutex> lock(kernelLock());
    m_changed.wait(lock, [this] { return m_id != 0; });
    return m_id;
  }

  DWORD resume()
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    const DWORD before = m_suspendCount;
    if (m_suspendCount > 0 && --m_suspendCount == 0) m_changed.notify_all();
    return before;
  }

  DWORD exitCode() const
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    return m_exitCode;
  }

  void setPriority(int priority)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    m_priority = priority;
  }

  int priority() const
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    return m_priority;
  }

private:
  std::condition_variable m_changed;
  DWORD m_id = 0;
  DWORD m_suspendCount;
  DWORD m_exitCode = STILL_ACTIVE;
  bool m_ended = false;
  int m_priority = THREAD_PRIORITY_NORMAL;
};

thread_local DWORD t_threadId = 0;

// Ends a thread made by CreateThread from its first thread-local object, whose destructor runs
// after every later one: clean-up that libraries do at thread exit (thread-local guards) is
// over before the handle is signalled, as a library's thread-detach notice is on the device.
struct cThreadEnd {
  std::shared_ptr<cThread> thread;
  DWORD exitCode = STILL_ACTIVE;

  ~cThreadEnd()
  {
    if (!thread) return;
    // Before the handle is signalled, so a waiter that then takes the mutex sees it abandoned.
    wince_abandon_owned_mutexes();
    thread->end(exitCode);
  }
};

thread_local cThreadEnd t_threadEnd;

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId)
{
  if (routine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto thread = std::make_shared<cThread>((flags & CREATE_SUSPENDED) != 0);
    std::thread([thread, routine, parameter] {
      t_threadEnd.thread = thread;
      thread->begin();
      t_threadEnd.exitCode = routine(parameter);
    }).detach();
    const DWORD id = thread->id();
    if (threadId != nullptr) *threadId = id;
    return wince_handle_open(thread);
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return nullptr;
}

DWORD GetCurrentThreadId()
{
  if (t_threadId == 0) t_threadId = static_cast<DWORD>(gettid());
  return t_threadId;
}

DWORD ResumeThread(HANDLE thread)
{
  const auto object = wince_handle_object_as<cThread>(thread);
  return object ? object->resume() : 0xFFFFFFFFu;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
  const auto object = wince_handle_object_as<cThread>(thread);
  if (!object) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->exitCode();
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
  const auto object = wince_handle_object_as<cThread>(thread);
  if (!object) return FALSE;
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->setPriority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
  const auto object = wince_handle_object_as<cThread>(thread);
  return object ? object->priority() : THREAD_PRIORITY_ERROR_RETURN;
}
