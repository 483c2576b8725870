#include "app/navstack/cStackBase.h"

#include "app/log/sdlog.h"

#include <iterator>

cStackBase::~cStackBase()
{
  clear();
}

cStackBase::Queue::iterator cStackBase::walkToCursor()
{
  auto it = queue_.begin();
  for (int step = 0; step < cursor_ && it != queue_.end(); ++step) ++it;
  return it;
}

void cStackBase::push(cStackElementBase* element)
{
  const auto it = walkToCursor();
  if (it != queue_.end()) queue_.erase(std::next(it), queue_.end());
  queue_.emplace_back(element);
  cursor_ = static_cast<int>(queue_.size()) - 1;
  if (queue_.size() > kMaxElements) {
    queue_.pop_front();
    --cursor_;
  }
}

void cStackBase::clear()
{
  queue_.clear();
}

cStackElementBase* cStackBase::current()
{
  if (queue_.empty()) push(createElement());
  const auto it = walkToCursor();
  SDLOG_ASSERT(it != queue_.end());
  // A cursor beyond the list is an internal error; the newest element is the safe answer.
  return it != queue_.end() ? it->get() : queue_.back().get();
}

cStackElementBase* cStackBase::pop()
{
  if (!queue_.empty()) {
    const auto it = walkToCursor();
    SDLOG_ASSERT(it != queue_.end());
    if (it != queue_.end()) queue_.erase(it);
    if (!queue_.empty()) {
      // Removing the newest moves the cursor back; removing one in the middle makes its
      // successor current.
      const int count = static_cast<int>(queue_.size());
      if (cursor_ >= count) cursor_ = count - 1;
      return current();
    }
  }
  cursor_ = 0;
  push(createElement());
  return queue_.front().get();
}

bool cStackBase::moveCursor(int step)
{
  const long target = static_cast<long>(cursor_) + step;
  if (target < 0 || target >= static_cast<long>(queue_.size())) return false;
  cursor_ = static_cast<int>(target);
  return true;
}
