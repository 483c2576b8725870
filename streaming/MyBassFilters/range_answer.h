// A server may answer a range request with 200 and the whole body: the bytes a resumed
// download already holds then come again and are skipped, not appended.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The bytes of the answer's body that repeat the file (0 for 206 or an unranged request).
inline uint64_t rangeAnswerSkip(long status, uint64_t rangeStart)
{
  return status == 200 ? rangeStart : 0;
}

// Takes what is left to skip off the front of a received block.
inline void rangeAnswerConsume(uint64_t& skip, const char*& data, size_t& size)
{
  const size_t skipped = static_cast<size_t>(std::min<uint64_t>(skip, size));
  skip -= skipped;
  data += skipped;
  size -= skipped;
}
