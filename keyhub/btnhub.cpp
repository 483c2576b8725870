#include "keyhub/btnhub.h"

#include "keyhub/cBtnhubList.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

#include <new>
#include <utility>

namespace {

// The hub's named lock. The value stays stored after process detach has closed it: handle
// values are never reused, so a late call fails its wait cleanly.
HANDLE g_hubMutex = nullptr;

// The process's subscribers. Never destroyed: a thread that ends while the process exits
// still runs its clean-up, which then finds the lock closed and leaves the list alone.
cBtnhubList& subscribers()
{
  static cBtnhubList* const list = new cBtnhubList;
  return *list;
}

// Holds the hub's lock for one call.
class cHubLock {
public:
  // How a wait that finds the lock abandoned (its owner ended holding it) counts.
  enum eAbandoned {
    eAbandonedFails,  // the call fails once; the lock is given back so the hub stays usable
    eAbandonedHolds,  // the call goes on: thread-end clean-up must not leave records behind
  };

  explicit cHubLock(eAbandoned abandoned = eAbandonedFails) : m_wait(WaitForSingleObject(g_hubMutex, INFINITE))
  {
    m_held = m_wait == WAIT_OBJECT_0 || (m_wait == WAIT_ABANDONED && abandoned == eAbandonedHolds);
    if (m_wait == WAIT_ABANDONED && !m_held) ReleaseMutex(g_hubMutex);
  }

  ~cHubLock()
  {
    if (m_held) ReleaseMutex(g_hubMutex);
  }

  cHubLock(const cHubLock&) = delete;
  cHubLock& operator=(const cHubLock&) = delete;

  // Whether the call may touch the list.
  bool held() const { return m_held; }

  // The failed wait's result, as the calls that report it return it.
  int failure() const { return static_cast<int>(m_wait); }

  // Gives the lock back before the call returns; the release's result.
  int release()
  {
    m_held = false;
    return ReleaseMutex(g_hubMutex);
  }

private:
  DWORD m_wait;
  bool m_held;
};

void removeThreadSubscribers(DWORD threadId)
{
  cHubLock lock(cHubLock::eAbandonedHolds);
  if (lock.held()) subscribers().removeOwnedBy(threadId);
}

// Stands in for the library's thread-detach notice: armed by a thread's first subscription,
// it drops that thread's subscriptions when the thread ends.
class cThreadEndGuard {
public:
  void arm() { m_armed = true; }

  ~cThreadEndGuard()
  {
    if (m_armed) removeThreadSubscribers(GetCurrentThreadId());
  }

private:
  bool m_armed = false;
};

thread_local cThreadEndGuard t_threadEndGuard;

// Process attach and detach. The lock is named so that every user of the hub shares it,
// while each keeps its own list.
struct cBtnhubProcess {
  cBtnhubProcess() { g_hubMutex = CreateMutex(nullptr, FALSE, L"kvra_302.btnhub.mutex"); }

  ~cBtnhubProcess()
  {
    removeThreadSubscribers(GetCurrentThreadId());
    CloseHandle(g_hubMutex);
  }
};

const cBtnhubProcess g_process;

}  // namespace

HANDLE btnhub_subscribe(const int* codes, BtnhubCallback callback, void* user)
{
  cHubLock lock;
  if (!lock.held()) return nullptr;
  const HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return nullptr;
  try {
    BtnhubSubscriber subscriber;
    subscriber.ownerThread = GetCurrentThreadId();
    subscriber.callback = callback;
    subscriber.user = user;
    subscriber.event = event;
    for (const int* code = codes; code != nullptr && *code != 0; ++code) subscriber.codes.push_back(*code);
    subscribers().add(std::move(subscriber));
  } catch (const std::bad_alloc&) {
    CloseHandle(event);
    return nullptr;
  }
  t_threadEndGuard.arm();
  return event;
}

int btnhub_unsubscribe(HANDLE id)
{
  if (id == nullptr) return 0;
  cHubLock lock;
  if (!lock.held()) return lock.failure();
  subscribers().remove(id);
  return lock.release();
}

int btnhub_suspend(HANDLE id, int flag)
{
  cHubLock lock;
  if (!lock.held()) return lock.failure();
  if (BtnhubSubscriber* subscriber = subscribers().find(id)) subscriber->suspended = flag != 0 ? 1 : 0;
  return lock.release();
}

int btnhub_poll(HANDLE id, int remove)
{
  cHubLock lock;
  if (!lock.held()) return 0;
  BtnhubSubscriber* subscriber = subscribers().find(id);
  if (subscriber == nullptr || subscriber->pending.empty()) return 0;
  const int code = subscriber->pending.front();
  if (remove == 0) return code;
  subscriber->pending.pop_front();
  if (subscriber->pending.empty()) ResetEvent(subscriber->event);
  return code;
}

int btnhub_dispatch_scancode(int code)
{
  cHubLock lock;
  if (!lock.held()) return lock.failure();
  subscribers().dispatch(code);
  return lock.release();
}
