// The tags before and after the audio of an MPEG file, and the audio range between them.
#pragma once

#include "radio/mpainfo/CTag.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMPAStream;

class CMPATagList {
public:
  // Looks for trailing tags first (ID3v1, MusicMatch, ID3v2 footer, Lyrics3, APE, again and
  // again from the new end), then leading ones (ID3v2, APE). Throws only if the size cannot be read.
  explicit CMPATagList(CMPAStream* stream);
  ~CMPATagList();

  // First byte after the leading tags.
  uint32_t GetBegin() const { return m_begin; }
  // First byte of the trailing tags (the data's size without them).
  uint32_t GetEnd() const { return m_end; }
  size_t GetTagCount() const { return m_tags.size(); }
  // The tags in the order found; null past the last.
  const CTag* GetTag(size_t index) const { return index < m_tags.size() ? m_tags[index].get() : nullptr; }

private:
  bool findTrailing(CMPAStream* stream);
  bool findLeading(CMPAStream* stream);

  uint32_t m_begin = 0;
  uint32_t m_end = 0;
  std::vector<std::unique_ptr<CTag>> m_tags;
};
