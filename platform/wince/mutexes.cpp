#include "platform/wince/mutexes.h"

#include "platform/wince/cWaitable.h"
#include "platform/wince/namedobjects.h"
#include "platform/wince/threads.h"

#include <pthread.h>

#include <algorithm>

namespace {

class cMutex;

// The mutexes one thread owns. It hangs on a pthread key rather than a C++ thread_local:
// key destructors run after every thread_local destructor, so a mutex taken during another
// library's thread-exit clean-up is still abandoned when the thread ends.
class cOwnedMutexes {
public:
  // The calling thread's list, made on first use.
  static cOwnedMutexes& mine();

  // Kernel lock held.
  void add(const std::weak_ptr<cMutex>& mutex) { m_owned.push_back(mutex); }
  void remove(const cMutex* mutex);

  // Abandons what the calling thread still holds; takes the kernel lock.
  void abandonAll();

private:
  static pthread_key_t key();
  static void onThreadExit(void* list);

  std::vector<std::weak_ptr<cMutex>> m_owned;
};

class cMutex : public cWaitable, public std::enable_shared_from_this<cMutex> {
public:
  bool isSignalled(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }

  bool acquire(DWORD threadId) override
  {
    if (m_owner == threadId) {
      ++m_depth;
      return false;
    }
    m_owner = threadId;
    m_depth = 1;
    cOwnedMutexes::mine().add(weak_from_this());
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
  }

  // The error of the release, ERROR_SUCCESS when it was done.
  DWORD release(DWORD threadId)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    if (m_owner != threadId) return ERROR_NOT_OWNER;
    if (--m_depth == 0) free();
    return ERROR_SUCCESS;
  }

  // Kernel lock held, on the owner thread, which is ending.
  void abandon()
  {
    m_abandoned = true;
    free();
  }

  DWORD owner() const { return m_owner; }

private:
  // Kernel lock held, on the owner thread.
  void free()
  {
    m_owner = 0;
    m_depth = 0;
    cOwnedMutexes::mine().remove(this);
    wakeWaiters();
  }

  DWORD m_owner = 0;
  unsigned m_depth = 0;
  bool m_abandoned = false;
};

pthread_key_t cOwnedMutexes::key()
{
  static const pthread_key_t value = [] {
    pthread_key_t made;
    pthread_key_create(&made, &cOwnedMutexes::onThreadExit);
    return made;
  }();
  return value;
}

cOwnedMutexes& cOwnedMutexes::mine()
{
  auto* list = static_cast<cOwnedMutexes*>(pthread_getspecific(key()));
  if (list == nullptr) {
    list = new cOwnedMutexes;
    pthread_setspecific(key(), list);
  }
  return *list;
}

void cOwnedMutexes::onThreadExit(void* list)
{
  auto* owned = static_cast<cOwnedMutexes*>(list);
  // Back on the key while abandoning, since abandoning edits the thread's own list.
  pthread_setspecific(key(), owned);
  owned->abandonAll();
  pthread_setspecific(key(), nullptr);
  delete owned;
}

void cOwnedMutexes::remove(const cMutex* mutex)
{
  std::erase_if(m_owned, [mutex](const std::weak_ptr<cMutex>& owned) {
    const std::shared_ptr<cMutex> live = owned.lock();
    return !live || live.get() == mutex;
  });
}

void cOwnedMutexes::abandonAll()
{
  // Mutexes already gone need nothing; the live ones are kept alive past the lock.
  std::vector<std::shared_ptr<cMutex>> held;
  std::lock_guard<std::mutex> guard(cWaitable::kernelLock());
  const DWORD self = GetCurrentThreadId();
  for (const auto& owned : m_owned) {
    std::shared_ptr<cMutex> mutex = owned.lock();
    if (mutex && mutex->owner() == self) held.push_back(std::move(mutex));
  }
  for (const auto& mutex : held) mutex->abandon();
  m_owned.clear();
}

}  // namespace

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
  return wince_create_object_of<cMutex>(eNamespaceSync, name, [&] {
    auto mutex = std::make_shared<cMutex>();
    if (initialOwner) {
      std::lock_guard<std::mutex> guard(cWaitable::kernelLock());
      mutex->acquire(GetCurrentThreadId());
    }
    return mutex;
  });
}

BOOL ReleaseMutex(HANDLE mutex)
{
  const auto object = wince_handle_object_as<cMutex>(mutex);
  if (!object) return FALSE;
  const DWORD error = object->release(GetCurrentThreadId());
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

void wince_abandon_owned_mutexes()
{
  cOwnedMutexes::mine().abandonAll();
}
