#include "documents/doc/DOC_Parser.h"

#include "documents/convrows/conv_rows.h"
#include "documents/front/doc_types.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "txtextract/doc/cfb_bytes.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint16_t kWord97 = 0xA5EC;
constexpr uint16_t kTableIs1Table = 0x0200;
constexpr size_t kChunk = 512;
constexpr size_t kPendingCheckBytes = 8192;
constexpr size_t kLongestParagraph = 0x100000;

constexpr const char* kTableMarker = " (маркер таблицы) ";
constexpr const char* kPictureMarker = " (вставленное изображение) ";

// Word stores 8-bit pieces in code page 1252; these bytes of it stand for characters outside
// Latin-1 (quotes, dashes, the ellipsis), the others for the code unit of the same value.
uint32_t compressedUnit(unsigned char byte)
{
  static constexpr uint16_t k80to9F[32] = {
      0x0080, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};
  return byte >= 0x80 && byte <= 0x9F ? k80to9F[byte - 0x80] : byte;
}

bool readAt(cfb_stream& stream, uint64_t offset, unsigned char* bytes, size_t count)
{
  cfb_seek(stream, int64_t(offset), 0);
  return cfb_read(stream, bytes, count) == count;
}


struct cCompoundFileCloser {
  cfb_file& file;
  ~cCompoundFileCloser() { cfb_close(file); }
};

}  // namespace

DOC_Parser::DOC_Parser(std::string sourcePath, std::string dbPath)
    : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath))
{
}

DOC_Parser::~DOC_Parser() = default;

int DOC_Parser::progress(int) { return 0; }

void DOC_Parser::onFootnoteReference() {}

bool DOC_Parser::onParagraphEnd()
{
  static const sEmitRule rule{sEmitRule::eEmptyUntrimmed, false, false};
  m_lastEmit = conv_emit_run(*m_db, m_paragraph, m_nextId, rule);
  m_paragraph.clear();
  m_paragraph.reserve(kPendingCheckBytes);
  return m_lastEmit == eEmitStored;
}

// A field shows nothing until its separator: what stands before it is the instruction.
void DOC_Parser::onFieldBegin()
{
  m_fieldShowsResult.push_back(false);
  ++m_fieldsInInstruction;
}

// A separator outside a field, or a second one in the same field, changes nothing.
void DOC_Parser::onFieldSeparator()
{
  if (m_fieldShowsResult.empty() || m_fieldShowsResult.back()) return;
  m_fieldShowsResult.back() = true;
  --m_fieldsInInstruction;
}

// An end without a begin is ignored, so that a stray mark cannot hide the text after it.
void DOC_Parser::onFieldEnd()
{
  if (m_fieldShowsResult.empty()) return;
  if (!m_fieldShowsResult.back()) --m_fieldsInInstruction;
  m_fieldShowsResult.pop_back();
}

int DOC_Parser::fail(const char* what)
{
  m_errorText = what + m_sourcePath;
  return eDocRunFailed;
}

int DOC_Parser::run()
{
  m_errorText.clear();
  m_paragraph.clear();
  m_paragraph.reserve(kPendingCheckBytes);
  m_fieldShowsResult.clear();
  m_fieldsInInstruction = 0;
  m_nextId = 1;
  m_lastEmit = eEmitStored;
  m_unitStop = false;

  cfb_file file;
  if (!cfb_open(file, m_sourcePath.c_str())) return fail("ERROR: Invalid mimetype detected in ");
  const cCompoundFileCloser closer{file};
  cfb_stream wordDocument;
  if (!cfb_find_stream(file, wordDocument, "WordDocument")) return fail("ERROR: Not WordDocument ");
  unsigned char field[8];
  if (!readAt(wordDocument, 0, field, 2) || cfb_le16(field) != kWord97)
    return fail("ERROR: Unsupported Old WordDocument ");
  if (!readAt(wordDocument, 10, field, 2)) return fail("ERROR: bad table in WordDocument ");
  cfb_stream table;
  if (!cfb_find_stream(file, table, (cfb_le16(field) & kTableIs1Table) != 0 ? "1Table" : "0Table"))
    return fail("ERROR: bad table in WordDocument ");
  // A header too short to say where the text lies is a damaged document, not an empty one.
  if (!readAt(wordDocument, 418, field, 8)) return fail("ERROR: bad table in WordDocument ");
  const uint32_t fcClx = cfb_le32(field);
  const uint32_t lcbClx = cfb_le32(field + 4);

  m_db = std::make_unique<cSentenceDb>();
  if (!m_db->create(m_dbPath)) {
    m_db.reset();
    m_errorText = "ERROR: cannot create the database " + m_dbPath;
    return eDocRunFailed;
  }
  int result = eDocRunFailed;
  try {
    m_db->statement()->BeginTransaction();
    result = convertClx(wordDocument, table, fcClx, lcbClx);
    // The text after the last paragraph mark is a paragraph of its own.
    if (result == eDocRunConverted && !m_paragraph.empty() && !onParagraphEnd()) result = paragraphStopResult();
    if (result == eDocRunConverted) {
      m_db->statement()->CommitTransaction();
      closeDatabase();
      return result;
    }
  } catch (...) {
    rollBack();
    throw;
  }
  rollBack();
  return result;
}

int DOC_Parser::paragraphStopResult() const
{
  return m_lastEmit == eEmitStopped ? eDocRunStopped : eDocRunFailed;
}

void DOC_Parser::rollBack()
{
  if (m_db == nullptr) return;
  // Also after a database exception, which must leave with its own report, not this one's.
  try {
    m_db->statement()->Finalize();
    m_db->statement()->ExecuteSql("ROLLBACK;");
  } catch (...) {
  }
  closeDatabase();
}

void DOC_Parser::closeDatabase()
{
  if (m_db == nullptr) return;
  m_db->close();
  m_db.reset();
}

int DOC_Parser::convertClx(cfb_stream& wordDocument, cfb_stream& table, uint32_t fcClx, uint32_t lcbClx)
{
  const uint64_t end = uint64_t(fcClx) + lcbClx;
  bool pieceTableFound = false;
  cfb_seek(table, fcClx, 0);
  while (cfb_tell(table) < end) {
    unsigned char type = 0;
    if (cfb_read(table, &type, 1) != 1) return fail("ERROR: bad table in WordDocument ");
    if (type == 0) continue;
    if (type == 1) {  // formatting of a fast-saved document, not needed for the text
      unsigned char size[2];
      if (cfb_read(table, size, sizeof size) != sizeof size) return fail("ERROR: bad table in WordDocument ");
      cfb_seek(table, cfb_le16(size), 1);
      continue;
    }
    if (type != 2) break;
    uint32_t lcb = 0;
    if (!cfb_read_le32(table, lcb)) return fail("ERROR: bad table in WordDocument ");
    if (lcb < 4) break;
    pieceTableFound = true;
    const int result = convertPieceTable(wordDocument, table, lcb);
    if (result != eDocRunConverted) return result;
  }
  // Every Word 97 document has a piece table, even an empty one: without it the text is lost,
  // which an empty conversion would hide.
  if (!pieceTableFound) return fail("ERROR: bad table in WordDocument ");
  return eDocRunConverted;
}

int DOC_Parser::convertPieceTable(cfb_stream& wordDocument, cfb_stream& table, uint32_t lcb)
{
  const uint64_t start = cfb_tell(table);
  const uint32_t count = (lcb - 4) / 12;
  if (!cfb_fits(table, start, lcb)) return fail("ERROR: bad table in WordDocument ");

  // Every piece is checked, and the total known, before any text is taken.
  uint64_t total = 0;
  cfb_piece_reader sizes(table, start, count);
  if (!sizes.first()) return fail("ERROR: bad table in WordDocument ");
  for (uint32_t i = 0; i < count; ++i) {
    cfb_piece piece;
    if (!sizes.next(wordDocument, piece))
      return fail("ERROR: bad piece in WordDocument ");
    total += piece.bytes;
  }

  uint64_t done = 0;
  cfb_piece_reader pieces(table, start, count);
  pieces.first();
  for (uint32_t i = 0; i < count; ++i) {
    cfb_piece piece;
    if (!pieces.next(wordDocument, piece))
      return fail("ERROR: bad piece in WordDocument ");
    const int result = convertPiece(wordDocument, piece, total, done);
    if (result != eDocRunConverted) return result;
  }
  // Past the table, where the Clx goes on.
  cfb_seek(table, int64_t(start + lcb), 0);
  return eDocRunConverted;
}

int DOC_Parser::convertPiece(cfb_stream& wordDocument, const cfb_piece& piece, uint64_t total, uint64_t& done)
{
  unsigned char chunk[kChunk];
  cfb_seek(wordDocument, int64_t(piece.offset), 0);
  for (uint64_t left = piece.bytes; left > 0;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
    if (cfb_read(wordDocument, chunk, size) != size) return fail("ERROR: bad piece in WordDocument ");
    left -= size;
    done += size;
    if (progress(static_cast<int>(done * 100 / total)) != 0) return eDocRunStopped;

    uint32_t units[kChunk];
    size_t count = 0;
    if (piece.eightBit) {
      for (size_t i = 0; i < size; ++i) units[count++] = compressedUnit(chunk[i]);
    } else {
      for (size_t i = 0; i + 1 < size; i += 2) units[count++] = cfb_le16(chunk + i);
    }
    handleUnits(units, count);
    if (m_unitStop) return paragraphStopResult();

    // A long paragraph is not tokenized until it ends, so the user's stop is polled here.
    if (m_paragraph.size() >= kPendingCheckBytes && ConvBreakCheck(this, -1) != 0) return eDocRunStopped;
    if (m_paragraph.size() >= kLongestParagraph) return eDocRunFailed;
  }
  return eDocRunConverted;
}

// Ordinary characters, nearly all of a document, are appended a run at a time; a run has no
// field mark in it, so it is all in or all out of a field's instruction.
void DOC_Parser::handleUnits(const uint32_t* units, size_t count)
{
  const auto ordinary = [](uint32_t unit) { return unit >= 32 && unit != 160; };
  for (size_t i = 0; i < count && !m_unitStop;) {
    if (!ordinary(units[i])) {
      handleUnit(units[i++]);
      continue;
    }
    size_t end = i + 1;
    while (end < count && ordinary(units[end])) ++end;
    if (!inFieldInstruction()) {
      const size_t old = m_paragraph.size();
      m_paragraph.resize(old + 3 * (end - i));
      char* out = m_paragraph.data() + old;
      for (size_t k = i; k < end; ++k) out += encode_utf8(units[k], out);
      m_paragraph.resize(static_cast<size_t>(out - m_paragraph.data()));
    }
    i = end;
  }
}

void DOC_Parser::handleUnit(uint32_t unit)
{
  switch (unit) {
    case 1:
    case 31: return;
    case 2: onFootnoteReference(); return;
    case 7: appendMarker(kTableMarker); return;
    case 8: appendMarker(kPictureMarker); return;
    case 9:
    case 11:
    case 12:
    case 160: appendText(' '); return;
    case 13:
      if (!onParagraphEnd()) m_unitStop = true;
      return;
    case 19: onFieldBegin(); return;
    case 20: onFieldSeparator(); return;
    case 21: onFieldEnd(); return;
    case 30: appendText('-'); return;
    default: appendText(unit); return;
  }
}

void DOC_Parser::appendText(uint32_t unit)
{
  if (!inFieldInstruction()) append_utf8(m_paragraph, unit);
}

void DOC_Parser::appendMarker(const char* utf8)
{
  if (!inFieldInstruction()) m_paragraph += utf8;
}
