/*
 * Implements events as waitable objects with a signal and a data word, both guarded by the kernel
 * lock. The handle calls look up the cEvent and change it under that lock, while waits test it
 * with isSignalled and consume an auto-reset signal in acquire.
 */
#include "platform/wince/events.h"

#include "platform/wince/cWaitable.h"
#include "platform/wince/handles.h"
#include "platform/wince/namedobjects.h"

#include <functional>

namespace {

class cEvent : public cWaitable {
public:
  cEvent(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

  bool isSignalled(DWORD) const override { return m_signalled; }

  bool acquire(DWORD) override
  {
    // The lock is already held by the wait and is not recursive, so it must not be taken again
    // here.
    if (!m_manualReset) m_signalled = false;
    return false;
  }

  void set(bool signalled)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    m_signalled = signalled;
    // Clearing the signal can end no wait, so only setting it wakes anyone. On an auto-reset event
    // the first waiter to acquire clears the signal and the others go on waiting.
    if (signalled) wakeWaiters();
  }

  // The data word is not wait state, but the kernel lock is at hand to guard it.
  void setData(DWORD data)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    m_data = data;
  }

  DWORD data() const
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    return m_data;
  }

private:
  const bool m_manualReset;
  bool m_signalled;
  DWORD m_data = 0;
};

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
  return wince_create_object_of<cEvent>(eNamespaceSync, name, [&] {
    return std::make_shared<cEvent>(manualReset != FALSE, initialState != FALSE);
  });
}

namespace {

// Applies the change to the event the handle names; FALSE when it names none.
BOOL changeEvent(HANDLE event, const std::function<void(cEvent&)>& change)
{
  // This reference keeps the event alive through the change even if another thread closes the last
  // handle.
  const auto object = wince_handle_object_as<cEvent>(event);
  if (!object) return FALSE;
  change(*object);
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event)
{
  return changeEvent(event, [](cEvent& object) { object.set(true); });
}

BOOL ResetEvent(HANDLE event)
{
  return changeEvent(event, [](cEvent& object) { object.set(false); });
}

BOOL SetEventData(HANDLE event, DWORD data)
{
  return changeEvent(event, [data](cEvent& object) { object.setData(data); });
}

DWORD GetEventData(HANDLE event)
{
  const auto object = wince_handle_object_as<cEvent>(event);
  return object ? object->data() : 0;
}

void wince_signal_named_event(LPCWSTR name, std::optional<DWORD> data)
{
  const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, name);
  if (event == nullptr) return;
  // The data goes in before the signal, so a waiter released by it finds the new word.
  if (data) SetEventData(event, *data);
  SetEvent(event);
  CloseHandle(event);
}
