/*
 * Walks a piece table with two cursors over one stream: first() loads the opening position, then
 * each next() pairs the following position with an 8-byte descriptor and yields a bounds-checked
 * byte range.
 */
#include "txtextract/doc/cfb_pieces.h"

#include "txtextract/doc/cfb_bytes.h"

namespace {

constexpr uint32_t kEightBit = 0x40000000;

}  // namespace

bool cfb_read_le32(cfb_stream& stream, uint32_t& value)
{
  unsigned char bytes[4];
  if (cfb_read(stream, bytes, sizeof bytes) != sizeof bytes) return false;
  value = cfb_le32(bytes);
  return true;
}

bool cfb_fits(const cfb_stream& stream, uint64_t offset, uint64_t bytes)
{
  return stream.size >= CFB_UNLIMITED_SIZE || (offset <= stream.size && bytes <= stream.size - offset);
}

cfb_piece_reader::cfb_piece_reader(const cfb_stream& table, uint64_t start, uint32_t count)
    : m_positions(table), m_descriptors(table)
{
  cfb_seek(m_positions, int64_t(start), 0);
  // The count + 1 positions come first, four bytes each: with 3 pieces the descriptors begin 16
  // bytes after start.
  cfb_seek(m_descriptors, int64_t(start + 4 * (uint64_t(count) + 1)), 0);
}

bool cfb_piece_reader::first() { return cfb_read_le32(m_positions, m_end); }

bool cfb_piece_reader::next(const cfb_stream& wordDocument, cfb_piece& piece)
{
  const uint32_t start = m_end;
  unsigned char descriptor[8];
  if (!cfb_read_le32(m_positions, m_end) || m_end < start) return false;
  if (cfb_read(m_descriptors, descriptor, sizeof descriptor) != sizeof descriptor) return false;
  const uint32_t fc = cfb_le32(descriptor + 2);
  piece.eightBit = (fc & kEightBit) != 0;
  // An fc of 0x40000C00 means 8-bit text at 0x600; without the flag, fc is the byte offset itself.
  piece.offset = piece.eightBit ? (fc & ~kEightBit) / 2 : fc;
  piece.bytes = uint64_t(m_end - start) * (piece.eightBit ? 1 : 2);
  return cfb_fits(wordDocument, piece.offset, piece.bytes);
}
