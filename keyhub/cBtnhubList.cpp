/*
 * Holds the subscriptions, keyed by event handle, and passes each published code on to the queues
 * that want it. Lookup and removal by id share one linear search, while thread clean-up scans for
 * the owner. Both removal paths close the event as they drop the record, so a record's handle ends
 * with it.
 */
#include "keyhub/cBtnhubList.h"

#include "platform/wince/events.h"
#include "platform/wince/handles.h"

#include <algorithm>
#include <new>
#include <utility>

void cBtnhubList::add(BtnhubSubscriber subscriber)
{
  m_subscribers.push_back(std::move(subscriber));
}

cBtnhubList::Subscribers::iterator cBtnhubList::locate(HANDLE id)
{
  return std::find_if(m_subscribers.begin(), m_subscribers.end(),
                      [id](const BtnhubSubscriber& subscriber) { return subscriber.event == id; });
}

BtnhubSubscriber* cBtnhubList::find(HANDLE id)
{
  const auto found = locate(id);
  return found == m_subscribers.end() ? nullptr : &*found;
}

void cBtnhubList::remove(HANDLE id)
{
  const auto found = locate(id);
  if (found == m_subscribers.end()) return;
  CloseHandle(found->event);
  m_subscribers.erase(found);
}

void cBtnhubList::removeOwnedBy(DWORD threadId)
{
  // The predicate also closes the event, which works because erase_if tests each record exactly
  // once.
  std::erase_if(m_subscribers, [threadId](const BtnhubSubscriber& subscriber) {
    if (subscriber.ownerThread != threadId) return false;
    CloseHandle(subscriber.event);
    return true;
  });
}

void cBtnhubList::dispatch(int code)
{
  for (BtnhubSubscriber& subscriber : m_subscribers) {
    if (subscriber.suspended) continue;
    if (std::find(subscriber.codes.begin(), subscriber.codes.end(), code) == subscriber.codes.end()) continue;
    try {
      subscriber.pending.push_back(code);
    } catch (const std::bad_alloc&) {
      continue;  // only this subscriber misses the code; publication must go on
    }
    // Set after the push, so a woken waiter or a polling callback finds the code queued.
    SetEvent(subscriber.event);
    if (subscriber.callback != nullptr) subscriber.callback(code, subscriber.user);
  }
}
