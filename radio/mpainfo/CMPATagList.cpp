/*
 * Narrows the range from m_begin to m_end until only the audio between the tags is left. Trailing
 * tags are taken off first, so the leading search already works with the reduced end. Each tag
 * found is kept in m_tags.
 */
#include "radio/mpainfo/CMPATagList.h"

#include "radio/mpainfo/CMPAException.h"
#include "radio/mpainfo/CMPAStream.h"

#include <functional>

namespace {

// A finder that fails finds nothing.
CTag* attempt(const std::function<CTag*()>& finder)
{
  // Covers read errors too: they count as no tag, and the next finder gets its turn.
  try {
    return finder();
  } catch (const CMPAException&) {
    return nullptr;
  }
}

}  // namespace

CMPATagList::CMPATagList(CMPAStream* stream) : m_begin(0), m_end(stream->GetSize())
{
  // After each hit all finders run again with the new end, so stacked tags are removed in whatever
  // order they stand.
  while (findTrailing(stream)) {
  }
  while (findLeading(stream)) {
  }
}

CMPATagList::~CMPATagList() = default;

bool CMPATagList::findTrailing(CMPAStream* stream)
{
  const uint32_t b = m_begin;
  const uint32_t e = m_end;
  const std::function<CTag*()> finders[] = {
      [&] { return CID3V1Tag::FindTag(stream, b, e); },
      [&] { return CMusicMatchTag::FindTag(stream, b, e); },
      [&] { return CID3V2Tag::FindTag(stream, true, b, e); },
      [&] { return CLyrics3Tag::FindTag(stream, b, e); },
      [&] { return CAPETag::FindTag(stream, true, b, e); },
  };
  for (const auto& finder : finders) {
    CTag* tag = attempt(finder);
    if (tag == nullptr) continue;
    m_tags.emplace_back(tag);
    // The start of the tag becomes the new end of the audio.
    m_end = tag->GetOffset();
    return true;
  }
  return false;
}

bool CMPATagList::findLeading(CMPAStream* stream)
{
  const uint32_t b = m_begin;
  const uint32_t e = m_end;
  const std::function<CTag*()> finders[] = {
      [&] { return CID3V2Tag::FindTag(stream, false, b, e); },
      [&] { return CAPETag::FindTag(stream, false, b, e); },
  };
  for (const auto& finder : finders) {
    CTag* tag = attempt(finder);
    if (tag == nullptr) continue;
    m_tags.emplace_back(tag);
    // The first byte after the tag becomes the new start.
    m_begin = tag->GetEnd();
    return true;
  }
  return false;
}
