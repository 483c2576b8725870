/*
 * Adapts a filter's read, seek and length calls to the box parser's byte source. The position kept
 * here moves only by bytes received or after a successful seek.
 */
#include "streaming/MyBassFilters/isobmff_adts2.h"

bool cIsobmffAds2Source::read(void* buffer, uint32_t count)
{
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  // The parent may hand a request over in parts (its end, a throttled download).
  while (done < count) {
    const uint32_t rest = count - done;
    int64_t got = m_filter.read_provider(out + done, rest, rest);
    // A count above `rest` must not be added, or `done` would pass `count`.
    if (got <= 0 || uint64_t(got) > rest) return false;
    done += static_cast<uint32_t>(got);
    m_position += static_cast<uint64_t>(got);
  }
  return true;
}

bool cIsobmffAds2Source::seek(uint64_t position)
{
  if (!m_filter.seek_provider(position)) return false;
  m_position = position;
  return true;
}

uint64_t cIsobmffAds2Source::length()
{
  uint64_t length = m_filter.length_provider();
  return length == 0 ? isobmff::kUnknownLength : length;
}
