/*
 * Feeds arriving bytes to a list of boxes, one piece at a time, and answers searches over that
 * list. Parse opens a box, asks how many bytes it wants next and hands over that piece once it is
 * complete, keeping a short remainder in m_partial for the next call. Container boxes get their
 * child parsers through makeChild, and FindDeepBox descends through those same children.
 */
#include "streaming/Youtube/BoxStreamParser.h"

#include <algorithm>
#include <limits>

using dash2hls::Box;

BoxStreamParser::BoxStreamParser() = default;

BoxStreamParser::BoxStreamParser(uint64_t streamPosition, unsigned depth) : m_position(streamPosition), m_depth(depth)
{
}

BoxStreamParser::~BoxStreamParser() = default;

std::unique_ptr<dash2hls::ChildBoxParser> BoxStreamParser::makeChild(uint64_t bodyPosition, unsigned depth)
{
  return std::make_unique<BoxStreamParser>(bodyPosition, depth);
}

size_t BoxStreamParser::Parse(const uint8_t* bytes, size_t length, uint32_t watchedType, uint64_t* endPosition)
{
  if (bytes == nullptr) length = 0;
  size_t taken = 0;
  // Buffered bytes belong to the unfinished last box, so only what its piece still lacks is added:
  // with 8 needed and 3 held, 5 are copied and the rest is read in place.
  if (!m_partial.empty()) {
    const size_t need = m_boxes.back().BytesNeeded();
    const size_t more = std::min(need - std::min(need, m_partial.size()), length);
    m_partial.insert(m_partial.end(), bytes, bytes + more);
    taken = more;
  }
  for (;;) {
    // Tested before a box is opened, so a call that ends on a box boundary leaves no empty box
    // behind and Idle stays true.
    if (m_partial.empty() && taken == length) return length;
    if (!m_hasCurrent) {
      m_boxes.emplace_back(m_position, &BoxStreamParser::makeChild, m_depth);
      m_hasCurrent = true;
    }
    Box& box = m_boxes.back();
    if (box.Failed()) return 0;
    const size_t need = box.BytesNeeded();
    if (m_partial.empty()) {
      if (length - taken < need) {
        m_partial.assign(bytes + taken, bytes + length);
        return length;
      }
      if (box.Parse(bytes + taken, need) < need) return 0;
      m_position += need;
      taken += need;
    } else {
      if (m_partial.size() < need) {
        m_partial.insert(m_partial.end(), bytes + taken, bytes + length);
        return length;
      }
      const size_t size = m_partial.size();
      if (box.Parse(m_partial.data(), size) < size) return 0;
      m_position += size;
      // The piece was gathered here: whatever the box kept pointing into it goes with it.
      box.ReleaseBorrowed();
      // Swapping frees the memory, which clear would keep.
      std::vector<uint8_t>().swap(m_partial);
    }
    if (!box.Done()) continue;
    // With boxes of 24, 600 and 44 bytes from position 0, watching for the third gives 668.
    if (endPosition != nullptr && watchedType != 0 && box.Type() == watchedType &&
        *endPosition == std::numeric_limits<uint64_t>::max()) {
      *endPosition = m_position;
    }
    m_hasCurrent = false;
  }
}

const Box* BoxStreamParser::FindBox(uint32_t type) const
{
  for (const Box& box : m_boxes) {
    if (box.HasType() && box.Type() == type) return &box;
  }
  return nullptr;
}

const Box* BoxStreamParser::FindDeepBox(uint32_t type) const
{
  for (const Box& box : m_boxes) {
    if (box.HasType() && box.Type() == type) return &box;
    if (const dash2hls::ChildBoxParser* children = box.Children()) {
      if (const Box* found = children->FindDeepBox(type)) return found;
    }
  }
  return nullptr;
}

bool BoxStreamParser::Idle() const
{
  return !m_hasCurrent && m_partial.empty();
}

void BoxStreamParser::ReleaseBorrowed()
{
  for (Box& box : m_boxes) box.ReleaseBorrowed();
}
