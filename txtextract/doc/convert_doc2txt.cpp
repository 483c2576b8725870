// The Word conversion export: a Word 97-2003 document's text, piece by piece, into a text file.
#include "txtextract/doc/cfb.h"
#include "txtextract/doc/cfb_bytes.h"
#include "txtextract/doc/doc_text.h"
#include "txtextract/txtextract.h"

namespace {

constexpr uint16_t kWord97 = 0xA5EC;
constexpr uint16_t kTableIs1Table = 0x0200;

bool readAt(cfb_stream& stream, uint64_t offset, unsigned char* bytes, size_t count)
{
  cfb_seek(stream, int64_t(offset), 0);
  return cfb_read(stream, bytes, count) == count;
}

int convert(cfb_file& file, const char* destination, TxtProgressFn progress)
{
  cfb_stream wordDocument;
  unsigned char field[8];
  if (!cfb_find_stream(file, wordDocument, "WordDocument")) return 0;
  if (!readAt(wordDocument, 0, field, 2) || cfb_le16(field) != kWord97) return 0;
  if (!readAt(wordDocument, 10, field, 2)) return 0;
  cfb_stream table;
  // Bit 0x0200 of the word at offset 10 tells which of the two table streams holds the Clx.
  if (!cfb_find_stream(file, table, (cfb_le16(field) & kTableIs1Table) != 0 ? "1Table" : "0Table")) return 0;

  // Opened only after the mark and both streams are found, so a refusal up to here leaves the
  // destination untouched.
  cTableFile text;
  if (!text.open(destination, cTableFile::eCreate)) return 0;
  // Two little-endian words: where the Clx starts in the table stream, and its length.
  if (!readAt(wordDocument, 418, field, 8)) return 0;
  const eDocText written = doc_write_text(wordDocument, table, cfb_le32(field), cfb_le32(field + 4), text, progress);
  // A failed close makes the result 0 even when every write succeeded.
  const bool closed = text.close();
  return written == eDocTextWritten && closed ? 1 : 0;
}

}  // namespace

int ConvertDoc2Txt(const char* source, const char* destination, TxtProgressFn progress)
{
  if (source == nullptr || destination == nullptr) return 0;
  // Exceptions end here as result 0, so none reaches the caller.
  try {
    cfb_file file;
    if (!cfb_open(file, source)) return 0;
    const int result = convert(file, destination, progress);
    cfb_close(file);
    return result;
  } catch (...) {
    return 0;
  }
}
