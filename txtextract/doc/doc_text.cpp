#include "txtextract/doc/doc_text.h"

#include "txtextract/doc/cfb_bytes.h"
#include "txtextract/html/unicode_cp1251.h"

#include <algorithm>

namespace {

constexpr uint64_t kUnlimitedSize = 1ull << 32;
constexpr uint32_t kEightBit = 0x40000000;
constexpr size_t kChunk = 512;

struct Piece {
  uint64_t offset = 0;  // in "WordDocument"
  uint64_t bytes = 0;
  bool eightBit = false;
};

bool readWord(cfb_stream& stream, uint32_t& value)
{
  unsigned char bytes[4];
  if (cfb_read(stream, bytes, sizeof bytes) != sizeof bytes) return false;
  value = cfb_le32(bytes);
  return true;
}

bool fitsIn(const cfb_stream& stream, uint64_t offset, uint64_t bytes)
{
  return stream.size >= kUnlimitedSize || (offset <= stream.size && bytes <= stream.size - offset);
}

// The piece table read in one pass: its character positions and its descriptors side by side.
class cPieceReader {
public:
  cPieceReader(const cfb_stream& table, uint64_t start, uint32_t count) : m_positions(table), m_descriptors(table)
  {
    cfb_seek(m_positions, int64_t(start), 0);
    cfb_seek(m_descriptors, int64_t(start + 4 * (uint64_t(count) + 1)), 0);
  }

  bool first() { return readWord(m_positions, m_end); }

  // The next piece; false when the table or the piece is damaged.
  bool next(const cfb_stream& wordDocument, Piece& piece)
  {
    const uint32_t start = m_end;
    unsigned char descriptor[8];
    if (!readWord(m_positions, m_end) || m_end < start) return false;
    if (cfb_read(m_descriptors, descriptor, sizeof descriptor) != sizeof descriptor) return false;
    const uint32_t fc = cfb_le32(descriptor + 2);
    piece.eightBit = (fc & kEightBit) != 0;
    piece.offset = piece.eightBit ? (fc & ~kEightBit) / 2 : fc;
    piece.bytes = uint64_t(m_end - start) * (piece.eightBit ? 1 : 2);
    return fitsIn(wordDocument, piece.offset, piece.bytes);
  }

private:
  cfb_stream m_positions;
  cfb_stream m_descriptors;
  uint32_t m_end = 0;
};

class cTextCopier {
public:
  cTextCopier(cfb_stream& wordDocument, cTableFile& destination, TxtProgressFn progress, uint64_t total)
      : m_wordDocument(wordDocument), m_destination(destination), m_progress(progress), m_total(total)
  {
  }

  eDocText copy(const Piece& piece)
  {
    cfb_seek(m_wordDocument, int64_t(piece.offset), 0);
    for (uint64_t left = piece.bytes; left > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      if (cfb_read(m_wordDocument, m_chunk, chunk) != chunk) return eDocTextDamaged;
      left -= chunk;
      m_done += chunk;
      if (m_progress != nullptr) {
        unsigned char cancel = 0;
        m_progress(static_cast<int>(m_done * 100 / m_total), &cancel);
        if (cancel != 0) return eDocTextCancelled;
      }
      if (!write(piece.eightBit, chunk)) return eDocTextWriteFailed;
    }
    return eDocTextWritten;
  }

private:
  bool write(bool eightBit, size_t chunk)
  {
    if (eightBit) return m_destination.write(m_chunk, chunk);
    size_t kept = 0;
    for (size_t i = 0; i + 1 < chunk; i += 2) {
      const unsigned char byte = UnicodeToCp1251(cfb_le16(m_chunk + i));
      if (byte != 0) m_chunk[kept++] = byte;
    }
    return m_destination.write(m_chunk, kept);
  }

  cfb_stream& m_wordDocument;
  cTableFile& m_destination;
  TxtProgressFn m_progress;
  uint64_t m_total;
  uint64_t m_done = 0;
  unsigned char m_chunk[kChunk];
};

eDocText writePieces(cfb_stream& wordDocument, cfb_stream& table, uint32_t lcb, cTableFile& destination,
                     TxtProgressFn progress)
{
  const uint64_t start = cfb_tell(table);
  const uint32_t count = (lcb - 4) / 12;
  if (!fitsIn(table, start, 4 + 12 * uint64_t(count))) return eDocTextDamaged;

  // The total first, so that the percentage can be told from the first chunk on; every piece
  // is checked before any text is written.
  uint64_t total = 0;
  cPieceReader sizes(table, start, count);
  if (!sizes.first()) return eDocTextDamaged;
  for (uint32_t i = 0; i < count; ++i) {
    Piece piece;
    if (!sizes.next(wordDocument, piece)) return eDocTextDamaged;
    total += piece.bytes;
  }

  cTextCopier copier(wordDocument, destination, progress, total);
  cPieceReader pieces(table, start, count);
  pieces.first();
  for (uint32_t i = 0; i < count; ++i) {
    Piece piece;
    if (!pieces.next(wordDocument, piece)) return eDocTextDamaged;
    const eDocText copied = copier.copy(piece);
    if (copied != eDocTextWritten) return copied;
  }
  return eDocTextWritten;
}

}  // namespace

eDocText doc_write_text(cfb_stream& wordDocument, cfb_stream& table, uint32_t fcClx, uint32_t lcbClx,
                        cTableFile& destination, TxtProgressFn progress)
{
  const uint64_t end = uint64_t(fcClx) + lcbClx;
  cfb_seek(table, fcClx, 0);
  while (cfb_tell(table) < end) {
    unsigned char clxt = 0;
    if (cfb_read(table, &clxt, 1) != 1) return eDocTextDamaged;
    if (clxt == 0) continue;
    if (clxt == 1) {  // formatting of a fast-saved document, not needed for the text
      unsigned char size[2];
      if (cfb_read(table, size, sizeof size) != sizeof size) return eDocTextDamaged;
      cfb_seek(table, cfb_le16(size), 1);
      continue;
    }
    if (clxt != 2) break;
    uint32_t lcb = 0;
    if (!readWord(table, lcb)) return eDocTextDamaged;
    if (lcb < 4) break;
    return writePieces(wordDocument, table, lcb, destination, progress);
  }
  return eDocTextWritten;
}
