/*
 * Byte cursors over a memory block and over a standard stream, behind one interface. The base
 * class derives atEnd and remaining from length and tell, so an unknown length never counts as an
 * end there. StreamSource measures its length once, in the constructor, and overrides atEnd with a
 * peek, which needs no length.
 */
#include "streaming/bassfc/isobmff.h"

#include <cstring>
#include <istream>

namespace isobmff {

bool ByteSource::atEnd()
{
  const uint64_t total = length();
  return total != kUnknownLength && tell() >= total;
}

uint64_t ByteSource::remaining()
{
  const uint64_t total = length();
  if (total == kUnknownLength) return kUnknownLength;
  const uint64_t pos = tell();
  return pos >= total ? 0 : total - pos;
}

MemorySource::MemorySource(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size)
{
}

bool MemorySource::read(void* buffer, uint32_t count)
{
  // Read and seek keep m_pos within m_size, so the subtraction cannot wrap: with size 10 and
  // position 8, a count of 3 exceeds 2 and fails without moving.
  if (count > m_size - m_pos) return false;
  if (count != 0) std::memcpy(buffer, m_data + m_pos, count);
  m_pos += count;
  return true;
}

bool MemorySource::seek(uint64_t position)
{
  if (position > m_size) return false;
  m_pos = static_cast<size_t>(position);
  return true;
}

StreamSource::StreamSource(std::istream& in) : m_in(in)
{
  // A stream that cannot tell its length (a pipe) is walked until it ends.
  const std::streampos here = m_in.tellg();
  if (here < 0) return;
  if (m_in.seekg(0, std::ios::end)) {
    const std::streampos end = m_in.tellg();
    if (end >= 0) m_length = static_cast<uint64_t>(end);
  }
  m_in.clear();
  m_in.seekg(here);
}

bool StreamSource::read(void* buffer, uint32_t count)
{
  if (count == 0) return true;
  m_in.read(static_cast<char*>(buffer), count);
  return static_cast<uint64_t>(m_in.gcount()) == count;
}

uint64_t StreamSource::tell()
{
  const std::streampos pos = m_in.tellg();
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool StreamSource::seek(uint64_t position)
{
  if (m_length != kUnknownLength && position > m_length) return false;
  // A read that ran into the end leaves failbit set, and seekg would fail until it is cleared.
  m_in.clear();
  return static_cast<bool>(m_in.seekg(static_cast<std::streamoff>(position)));
}

uint64_t StreamSource::length()
{
  return m_length;
}

bool StreamSource::atEnd()
{
  if (!m_in) return true;
  return m_in.peek() == std::char_traits<char>::eof();
}

}  // namespace isobmff
