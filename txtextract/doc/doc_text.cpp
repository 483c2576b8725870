/*
 * Steps through the blocks of the Clx until it meets the piece table, then walks that table twice
 * from the same start. The first walk checks every piece and adds up the bytes; the second copies
 * the text through one small buffer. The first outcome other than eDocTextWritten ends the work
 * and is handed up to the caller.
 */
#include "txtextract/doc/doc_text.h"

#include "txtextract/doc/cfb_bytes.h"
#include "txtextract/doc/cfb_pieces.h"
#include "txtextract/html/unicode_cp1251.h"

#include <algorithm>

namespace {

// Must stay even: 16-bit pieces have an even byte count, so no character is then split between two
// chunks.
constexpr size_t kChunk = 512;

class cTextCopier {
public:
  cTextCopier(cfb_stream& wordDocument, cTableFile& destination, TxtProgressFn progress, uint64_t total)
      : m_wordDocument(wordDocument), m_destination(destination), m_progress(progress), m_total(total)
  {
  }

  eDocText copy(const cfb_piece& piece)
  {
    cfb_seek(m_wordDocument, int64_t(piece.offset), 0);
    for (uint64_t left = piece.bytes; left > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      if (cfb_read(m_wordDocument, m_chunk, chunk) != chunk) return eDocTextDamaged;
      left -= chunk;
      m_done += chunk;
      // The total cannot be zero here, since the loop runs only for a piece with bytes in it. With
      // 1024 bytes in all, the first chunk reports 50. The callback comes before the write, so a
      // cancelled chunk is not written.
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
    // Converts in place: two bytes give at most one, so kept never overtakes the unit being read.
    // Units that map to 0 are dropped.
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
  // The table takes 4 bytes plus 12 per piece, so an lcb of 28 means 2 pieces. The caller has
  // ruled out an lcb below 4, which would wrap around.
  const uint32_t count = (lcb - 4) / 12;
  if (!cfb_fits(table, start, 4 + 12 * uint64_t(count))) return eDocTextDamaged;

  // The total first, so that the percentage can be told from the first chunk on; every piece
  // is checked before any text is written.
  uint64_t total = 0;
  cfb_piece_reader sizes(table, start, count);
  if (!sizes.first()) return eDocTextDamaged;
  for (uint32_t i = 0; i < count; ++i) {
    cfb_piece piece;
    if (!sizes.next(wordDocument, piece)) return eDocTextDamaged;
    total += piece.bytes;
  }

  cTextCopier copier(wordDocument, destination, progress, total);
  cfb_piece_reader pieces(table, start, count);
  // Without this the first piece would be measured from position 0 and its descriptor paired with
  // the wrong end.
  pieces.first();
  for (uint32_t i = 0; i < count; ++i) {
    cfb_piece piece;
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
  // Added in 64 bits, so that large header values cannot wrap around.
  const uint64_t end = uint64_t(fcClx) + lcbClx;
  cfb_seek(table, fcClx, 0);
  while (cfb_tell(table) < end) {
    unsigned char clxt = 0;
    if (cfb_read(table, &clxt, 1) != 1) return eDocTextDamaged;
    if (clxt == 0) continue;
    if (clxt == 1) {  // formatting of a fast-saved document, not needed for the text
      unsigned char size[2];
      if (cfb_read(table, size, sizeof size) != sizeof size) return eDocTextDamaged;
      // A skip beyond the end of the Clx ends the loop, and the document then counts as written
      // with no text.
      cfb_seek(table, cfb_le16(size), 1);
      continue;
    }
    if (clxt != 2) break;
    uint32_t lcb = 0;
    if (!cfb_read_le32(table, lcb)) return eDocTextDamaged;
    if (lcb < 4) break;
    return writePieces(wordDocument, table, lcb, destination, progress);
  }
  return eDocTextWritten;
}
