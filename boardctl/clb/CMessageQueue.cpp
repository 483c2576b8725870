/*
 * Passes small messages from posting threads to a taker in posting order, pairing a mutex-guarded
 * deque with an auto-reset event set on each post.
 */
#include "boardctl/clb/CMessageQueue.h"

#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/waits.h"

CMessageQueue g_queue;

CMessageQueue::CMessageQueue() : m_hEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

CMessageQueue::~CMessageQueue()
{
  if (m_hEvent != nullptr) CloseHandle(m_hEvent);
}

void CMessageQueue::put_message(DWORD id, DWORD wParam, DWORD lParam)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_messages.push_back({id, wParam, lParam});
  ++m_posted;
  SetEvent(m_hEvent);
}

sQueuedMessage CMessageQueue::get_message()
{
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_messages.empty()) {
    // The lock must be free during the wait, or put_message could never add the awaited message.
    guard.unlock();
    WaitForSingleObject(m_hEvent, INFINITE);
    guard.lock();
    // A message taken without waiting leaves the event set, so a later wait can return at once
    // with nothing queued.
    if (m_messages.empty()) return {};
  }
  const sQueuedMessage oldest = m_messages.front();
  m_messages.pop_front();
  return oldest;
}

uint64_t CMessageQueue::posted() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_posted;
}
