#include "books/stacks/cStackBook.h"

#include <memory>
#include <new>

cStackBook& cStackBook::instance()
{
  // Placed in static storage and never destroyed: readers may still reach the history from
  // code that runs during static destruction, and the elements own nothing but memory.
  alignas(cStackBook) static unsigned char storage[sizeof(cStackBook)];
  static cStackBook* const stack = new (storage) cStackBook();
  return *stack;
}

namespace {
// Builds the stack during static initialisation, before the main program starts.
[[maybe_unused]] const cStackBook& g_builtAtStart = cStackBook::instance();
}  // namespace

cStackElementBase* cStackBook::createElement()
{
  return new cStackElementBook();
}

void cStackBook::copyElement(cStackElementBase* destination, const cStackElementBase* source)
{
  *static_cast<cStackElementBook*>(destination) = *static_cast<const cStackElementBook*>(source);
}

cStackElementBook* cStackBook::current()
{
  // Every element of this stack comes from createElement or pushCurrentCopy.
  return static_cast<cStackElementBook*>(cStackBase::current());
}

cStackElementBook* cStackBook::popLocation()
{
  return static_cast<cStackElementBook*>(pop());
}

void cStackBook::resetToCurrent()
{
  const cStackElementBook saved(*current());
  clear();
  copyElement(current(), &saved);
}

cStackElementBook* cStackBook::pushCurrentCopy()
{
  auto copy = std::make_unique<cStackElementBook>(*current());
  cStackElementBook* const pushed = copy.get();
  // The newest element is never the one a full list drops.
  push(copy.release());
  return pushed;
}
