// dash2hls: big-endian reads over one box body that never run past its end; a read past the
// end sets the failed flag and gives 0, so a parse checks once at the end of its fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dash2hls {

class ByteReader {
public:
  ByteReader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}

  uint8_t u8() { return uint8_t(take(1)); }
  uint16_t u16() { return uint16_t(take(2)); }
  uint32_t u24() { return uint32_t(take(3)); }
  uint32_t u32() { return uint32_t(take(4)); }
  uint64_t u64() { return take(8); }
  void skip(size_t count)
  {
    if (count > remaining()) {
      fail();
      return;
    }
    m_offset += count;
  }
  bool copy(uint8_t* out, size_t count)
  {
    if (count > remaining()) return fail();
    for (size_t i = 0; i < count; ++i) out[i] = m_bytes[m_offset + i];
    m_offset += count;
    return true;
  }

  size_t offset() const { return m_offset; }
  size_t remaining() const { return m_failed ? 0 : m_length - m_offset; }
  const uint8_t* here() const { return m_bytes + m_offset; }
  bool ok() const { return !m_failed; }

private:
  bool fail()
  {
    m_failed = true;
    m_offset = m_length;
    return false;
  }
  uint64_t take(size_t count)
  {
    if (count > remaining()) {
      fail();
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | m_bytes[m_offset + i];
    m_offset += count;
    return value;
  }

  const uint8_t* m_bytes;
  size_t m_length;
  size_t m_offset = 0;
  bool m_failed = false;
};

}  // namespace dash2hls
