#include "books/stacks/cStackMp3Doc.h"

#include <new>

std::string& cStackElementMp3Doc::fullPath(std::string& out) const
{
  out = m_media.getRoot() + "/" + path_;
  return out;
}

cStackMp3Doc& cStackMp3Doc::instance()
{
  // Placed in static storage and never destroyed: readers may still reach the history from
  // code that runs during static destruction, and the elements own nothing but memory.
  alignas(cStackMp3Doc) static unsigned char storage[sizeof(cStackMp3Doc)];
  static cStackMp3Doc* const stack = new (storage) cStackMp3Doc();
  return *stack;
}

namespace {
// Builds the stack during static initialisation, before the main program starts.
[[maybe_unused]] const cStackMp3Doc& g_mp3DocStackBuiltAtStart = cStackMp3Doc::instance();
}  // namespace

cStackElementBase* cStackMp3Doc::createElement()
{
  return new cStackElementMp3Doc();
}

void cStackMp3Doc::copyElement(cStackElementBase* destination, const cStackElementBase* source)
{
  *static_cast<cStackElementMp3Doc*>(destination) =
      *static_cast<const cStackElementMp3Doc*>(source);
}

cStackElementMp3Doc* cStackMp3Doc::currentMp3Doc()
{
  // Every element of this stack comes from createElement or a reader's cStackElementMp3Doc.
  return static_cast<cStackElementMp3Doc*>(current());
}

void cStackMp3Doc::deleteElement(cStackElementBase* element)
{
  delete element;
}

std::string& cStackMp3Doc::currentFullPath(std::string& out)
{
  return currentMp3Doc()->fullPath(out);
}

std::string& cStackMp3Doc::currentPath(std::string& out)
{
  out = currentMp3Doc()->path_;
  return out;
}

std::string& cStackMp3Doc::currentMediaGuid(std::string& out)
{
  out = currentMp3Doc()->m_media.getGuid();
  return out;
}

int cStackMp3Doc::currentOffset()
{
  return currentMp3Doc()->offset_;
}

std::string& cStackMp3Doc::currentGuid(std::string& out)
{
  out = currentMp3Doc()->guid_;
  return out;
}

void cStackMp3Doc::copyLocationList(LocationList& to, const LocationList& from)
{
  for (const auto& element : from) {
    if (element) to.push_back(std::make_unique<cStackElementMp3Doc>(*element));
  }
}
