// The piece table of a Word document (inside the table stream's Clx): where each run of
// characters lies in "WordDocument" and whether it is stored in 8 or 16 bits. Shared by the
// text extraction of this library and the program's Word converter.
#pragma once

#include "txtextract/doc/cfb.h"

#include <cstdint>

struct cfb_piece {
  uint64_t offset = 0;  // in "WordDocument"
  uint64_t bytes = 0;
  bool eightBit = false;
};

// Reads a little-endian 32-bit word at the stream's position; false when the stream is short.
bool cfb_read_le32(cfb_stream& stream, uint32_t& value);

// Whether `bytes` bytes from `offset` lie inside the stream (a stream too large for the reader
// to clip counts as holding them).
bool cfb_fits(const cfb_stream& stream, uint64_t offset, uint64_t bytes);

// The piece table walked with two cursors, positions and descriptors side by side, so that a
// table of any length is read in constant memory.
class cfb_piece_reader {
public:
  cfb_piece_reader(const cfb_stream& table, uint64_t start, uint32_t count);

  // Reads the first character position; false when the table is short.
  bool first();
  // The next piece; false when the table is short, the piece ends before it starts or its
  // text lies outside "WordDocument".
  bool next(const cfb_stream& wordDocument, cfb_piece& piece);

private:
  cfb_stream m_positions;
  cfb_stream m_descriptors;
  uint32_t m_end = 0;
};
