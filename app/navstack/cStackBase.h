// The base of the readers' navigation histories: a browser-style list of visited locations,
// oldest first, with a cursor on the current one. The stack owns its elements; a reader that
// has nothing remembered gets the derived stack's default element.
#pragma once

#include "storage/media/cMedia.h"

#include <cstddef>
#include <list>
#include <memory>

// One remembered location: its storage medium; derived elements add the place on it.
class cStackElementBase {
public:
  cStackElementBase() = default;
  // An element on `media`.
  explicit cStackElementBase(const cMedia& media) : m_media(media) {}
  virtual ~cStackElementBase() = default;

  // The storage medium of the location.
  cMedia m_media;
};

class cStackBase {
public:
  cStackBase() = default;
  cStackBase(const cStackBase&) = delete;
  cStackBase& operator=(const cStackBase&) = delete;

  // A new default element of the derived kind: the location used when nothing is remembered.
  virtual cStackElementBase* createElement() = 0;
  // Copies one element of the derived kind into another.
  virtual void copyElement(cStackElementBase* destination, const cStackElementBase* source) = 0;
  // Deletes every element.
  virtual ~cStackBase();
  // Takes ownership of `element` and makes it current, discarding every element after the old
  // current one; the oldest is dropped when the list reaches ten.
  virtual void push(cStackElementBase* element);
  // Deletes every element; the cursor is corrected by the next push, current or pop.
  virtual void clear();
  // The element at the cursor; an empty stack first receives a default element.
  virtual cStackElementBase* current();
  // Deletes the current element and returns the new current one (a default element when none
  // remains).
  virtual cStackElementBase* pop();
  // Moves the cursor `step` elements towards the newest (negative: the oldest) without
  // changing the list, as Jump Repeat and Jump Cancel do; false, nothing moved, when the
  // cursor would leave the list.
  bool moveCursor(int step);

  // The number of elements held.
  size_t size() const { return queue_.size(); }
  // The index of the current element, counted from the oldest.
  int cursor() const { return cursor_; }

  // The most elements a push leaves in the list.
  static constexpr size_t kMaxElements = 9;

private:
  using Queue = std::list<std::unique_ptr<cStackElementBase>>;

  // The element at the cursor, or the end when the cursor lies beyond the list.
  Queue::iterator walkToCursor();

  int cursor_ = 0;
  Queue queue_;
};
