// Reading the sentence database: sentences, pages and the converter stamp.
#include "documents/sentencedb/cSentenceDb.h"

#include "documents/sentencedb/sentence_db_log.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <cstdint>
#include <string_view>

using Kompex::SQLiteException;

namespace {

// Each sentence query below selects the same six columns in the same order, because readRecord
// picks them by position; a column added or moved in one has to change in all of them and there.
const char* const kSelectStamp = "SELECT [value] FROM [metadata] WHERE [name]='coverter_version'";
const char* const kSentenceById =
    "SELECT id, text, p, section, section_depth, offset FROM [sentences] WHERE id == @1";
// The comparison is strict, so a sentence that itself starts a paragraph finds the start before
// it: with starts at 1, 4 and 6, going back from 4 gives 1. The nearest id comes first, and
// querySentence steps only once.
const char* const kParagraphBefore =
    "SELECT id, text, p, section, section_depth, offset FROM [sentences] WHERE id < @1 AND p = "
    "1 ORDER BY id DESC";
const char* const kParagraphAfter =
    "SELECT id, text, p, section, section_depth, offset FROM [sentences] WHERE id > @1 AND p = "
    "1 ORDER BY id ASC";
// Among the sentences that begin at or before the offset, the highest id wins. With starts at 0,
// 5, 9 and 13, offset 12 gives the third sentence; an offset past the end gives the last, a
// negative one none.
const char* const kSentenceAtOffset =
    "SELECT id, text, p, section, section_depth, offset FROM [sentences] WHERE offset <= @1 "
    "ORDER BY id DESC LIMIT 1";
const char* const kLastSentence =
    "SELECT id, text, p, section, section_depth, offset FROM [sentences] ORDER BY id DESC LIMIT 1";
const char* const kPageCount = "SELECT COUNT(id) FROM [pages]";
const char* const kPageOfOffset =
    "SELECT [id], [offset] FROM [pages] WHERE [offset] <= @1 ORDER BY [offset] DESC LIMIT 1";
const char* const kOffsetOfPage = "SELECT [offset] FROM [pages] WHERE [id] == @1";

// "<digits>" as an unsigned 32-bit number.
bool parseBuild(std::string_view text, uint32_t& value) {
  // UINT32_MAX has ten digits, so longer text is refused before the loop, which also keeps the
  // 64-bit sum from overflowing.
  if (text.empty() || text.size() > 10)
    return false;
  uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  // Ten digits can still be too many: 4294967296 passes the length check and is refused here, with
  // `value` left alone.
  if (number > UINT32_MAX)
    return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// Whether "<name>-<build>" names the converter (its text before the "-" being a prefix of the
// converter's name, as the stamps have always been compared) within the build range.
bool stampIsCurrent(const std::string& stamp, std::string_view converterName,
                    uint32_t firmwareBuild, uint32_t converterVersion) {
  // The first "-" divides the stamp, so a second one ends up in the build part, where parseBuild
  // refuses it.
  const size_t minus = stamp.find('-');
  if (minus == std::string::npos)
    return false;
  // substr cuts at the end of converterName, so a stamped name longer than the converter's
  // compares unequal instead of throwing.
  if (converterName.substr(0, minus) != std::string_view(stamp).substr(0, minus))
    return false;
  uint32_t build = 0;
  if (!parseBuild(std::string_view(stamp).substr(minus + 1), build))
    return false;
  // Both ends count: with converterVersion 100 and firmwareBuild 200, builds 100 and 200 are
  // current, 99 and 201 are not.
  return converterVersion <= build && build <= firmwareBuild;
}

}  // namespace

bool cSentenceDb::isConverterVersionCurrent(const char* converterName, uint32_t firmwareBuild,
                                            uint32_t converterVersion) {
  if (!isOpen())
    return false;
  // Stays empty when the table has no stamp row; an empty stamp has no "-" and so counts as not
  // current.
  std::string stamp;
  try {
    m_statement->Prepare(kSelectStamp);
    if (m_statement->Step())
      stamp = m_statement->GetColumnString(0);
    m_statement->Finalize();
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure("cSentenceDb::isConverterVersionCurrent", m_path, e);
    return false;
  }
  // A null name becomes an empty one, since a string_view must not be built from a null pointer.
  return stampIsCurrent(stamp, converterName ? converterName : "", firmwareBuild,
                        converterVersion);
}

// Copies the current row, so it may run only after Step has returned true. Column 0, the id, is
// taken by querySentence, and the two section columns are not read.
void cSentenceDb::readRecord(SentenceRecord& record) {
  record.textUtf8 = m_statement->GetColumnString(1);
  record.paragraphStart = m_statement->GetColumnInt(2) != 0;
  record.offset = m_statement->GetColumnInt(5);
  // Comes out empty when the stored bytes are not valid UTF-8, while textUtf8 keeps them as they
  // are.
  record.textUtf16 = toUtf16(record.textUtf8);
}

// Runs a query for at most one sentence and returns its id, 0 when no row matches, or -1 when
// SQLite fails. Without a row the record keeps what it held, so callers must check for a positive
// answer before using it.
int32_t cSentenceDb::querySentence(const char* function, const char* sql, const int32_t* value,
                                   SentenceRecord& record) {
  try {
    m_statement->Prepare(sql);
    // kLastSentence has no parameter, so lastSentence passes null and nothing is bound.
    if (value)
      m_statement->BindInt(1, *value);
    int32_t id = 0;
    if (m_statement->Step()) {
      id = m_statement->GetColumnInt(0);
      readRecord(record);
    }
    m_statement->Finalize();
    return id;
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure(function, m_path, e);
    return -1;
  }
}

// A closed object answers 0 here, the same as for an id that does not exist; the other three
// sentence lookups answer -1.
int32_t cSentenceDb::sentenceById(int32_t id, SentenceRecord& record) {
  if (!isOpen())
    return 0;
  return querySentence("cSentenceDb::sentenceById", kSentenceById, &id, record);
}

int32_t cSentenceDb::paragraphStart(int32_t id, bool backwards, SentenceRecord& record) {
  if (!isOpen())
    return -1;
  return querySentence("cSentenceDb::paragraphStart", backwards ? kParagraphBefore : kParagraphAfter,
                       &id, record);
}

int32_t cSentenceDb::sentenceAtOffset(int32_t offset, SentenceRecord& record) {
  if (!isOpen())
    return -1;
  return querySentence("cSentenceDb::sentenceAtOffset", kSentenceAtOffset, &offset, record);
}

int32_t cSentenceDb::lastSentence(SentenceRecord& record) {
  if (!isOpen())
    return -1;
  return querySentence("cSentenceDb::lastSentence", kLastSentence, nullptr, record);
}

// Shared by both page lookups: 1 when a page is found, 0 when none is or the object is closed, -1
// when SQLite fails. Column 0 goes to `first`; `second` may be null for a query with a single
// column.
int cSentenceDb::pageQuery(const char* function, const char* sql, int32_t value, int32_t* first,
                           int32_t* second, int32_t& pageCount) {
  if (!isOpen())
    return 0;
  // Without a pages table the queries below would raise, so the answer is zero pages and not a
  // failure.
  if (!m_hasPages) {
    pageCount = 0;
    return 0;
  }
  try {
    // Counted before the lookup, so pageCount is filled even when no page matches.
    m_statement->Prepare(kPageCount);
    pageCount = m_statement->Step() ? m_statement->GetColumnInt(0) : 0;
    m_statement->Prepare(sql);
    m_statement->BindInt(1, value);
    // No page there is an answer of its own: the outs keep what they held.
    int found = 0;
    if (m_statement->Step()) {
      *first = m_statement->GetColumnInt(0);
      if (second)
        *second = m_statement->GetColumnInt(1);
      found = 1;
    }
    m_statement->Finalize();
    return found;
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure(function, m_path, e);
    return -1;
  }
}

int cSentenceDb::pageOfOffset(int32_t offset, int32_t& pageNumber, int32_t& pageOffset,
                              int32_t& pageCount) {
  return pageQuery("cSentenceDb::pageOfOffset", kPageOfOffset, offset, &pageNumber, &pageOffset,
                   pageCount);
}

// kOffsetOfPage selects only the offset, which therefore arrives through `first`.
int cSentenceDb::offsetOfPage(int32_t pageNumber, int32_t& pageOffset, int32_t& pageCount) {
  return pageQuery("cSentenceDb::offsetOfPage", kOffsetOfPage, pageNumber, &pageOffset, nullptr,
                   pageCount);
}
