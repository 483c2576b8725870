// The hub's subscribers of this process, in order of subscription, with the queue of codes
// each has not yet polled. Not locked itself: every call is made with the hub's lock held.
#pragma once

#include "keyhub/btnhub.h"

#include <deque>
#include <list>
#include <vector>

// One subscription; its event handle is also its id.
struct BtnhubSubscriber {
  DWORD ownerThread = 0;
  BYTE suspended = 0;
  BtnhubCallback callback = nullptr;
  void* user = nullptr;
  HANDLE event = nullptr;
  std::vector<int> codes;
  std::deque<int> pending;
};

class cBtnhubList {
public:
  // Appends the subscription; dispatch reaches it after every earlier one.
  void add(BtnhubSubscriber subscriber);

  // The subscription with this id, or null.
  BtnhubSubscriber* find(HANDLE id);

  // Closes the id's event and drops the subscription; an unknown id changes nothing.
  void remove(HANDLE id);

  // Closes and drops every subscription made by the thread; call when the thread ends.
  void removeOwnedBy(DWORD threadId);

  // Queues the code for every subscriber that lists it and is not suspended, sets its event
  // and calls its callback, in subscription order.
  void dispatch(int code);

private:
  using Subscribers = std::list<BtnhubSubscriber>;

  // The first subscription with this id (ids are unique while open), or the end.
  Subscribers::iterator locate(HANDLE id);

  Subscribers m_subscribers;
};
