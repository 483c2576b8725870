// Converts arbitrary bytes as the plain-text file "/External Card/fz/book.txt". The first byte
// chooses the encoding (low nibble, 0 to 9 and beyond) and the progress report at which the
// caller asks to stop (high nibble, 0 never); the rest is the file. Broken invariants abort:
// - a result other than 0, or other than 0 and 1 when a stop was asked;
// - a stopped conversion that left a sentence or a metadata row committed;
// - sentence ids that do not run 1, 2, 3 ...; a sentence that is empty, not trimmed, not
//   well-formed UTF-8, or whose offset is not the UTF-16 length of all before it;
// - a first sentence that does not start a paragraph;
// - in a single-byte or UTF-8 file, more UTF-16 units stored than the file has bytes;
// - pages that do not start at 0 or do not rise.
#include "app/text/cu_convert.h"
#include "platform/encdetect/encoding_detect.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "documents/txt/TXT_Parser.h"
#include "fuzz/fuzz_memory_root.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const char* const kSourcePath = "/External Card/fz/book.txt";
const char* const kDbPath = "/Internal Card/RUNTIME/CONVERTED/fz.db";

const cTempDeviceRoot& deviceRoot()
{
  static const cFuzzMemoryRoot root;
  static const bool prepared = [] {
    root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    return true;
  }();
  (void)prepared;
  return root;
}

struct StopAt {
  unsigned report;
  unsigned calls = 0;
  static int callback(int, void* context)
  {
    auto* self = static_cast<StopAt*>(context);
    return ++self->calls == self->report ? 1 : 0;
  }
};

// Runs `sql` and hands every row to `row`.
template <typename Row>
void eachRow(sqlite3* db, const char* sql, Row&& row)
{
  sqlite3_stmt* statement = nullptr;
  fuzz_check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
  sqlite3_finalize(statement);
}

std::string columnText(sqlite3_stmt* statement, int column)
{
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Checks the stored document; returns the UTF-16 units of all sentences.
int64_t checkDocument(sqlite3* db)
{
  int64_t nextId = 1;
  int64_t offset = 0;
  eachRow(db, "SELECT id, text, p, offset FROM sentences ORDER BY id", [&](sqlite3_stmt* row) {
    const std::string text = columnText(row, 1);
    int32_t units = 0;
    fuzz_check(sqlite3_column_int64(row, 0) == nextId);
    fuzz_check(!text.empty() && trimmed_copy(text) == text);
    fuzz_check(cSentenceDb::sanitizeUtf8(text, units) == text);
    fuzz_check(sqlite3_column_int64(row, 3) == offset);
    if (nextId == 1) fuzz_check(sqlite3_column_int(row, 2) == 1);
    ++nextId;
    offset += units;
  });
  int64_t previousPage = -1;
  eachRow(db, "SELECT offset FROM pages ORDER BY id", [&](sqlite3_stmt* row) {
    const int64_t page = sqlite3_column_int64(row, 0);
    fuzz_check(previousPage < 0 ? page == 0 : page > previousPage);
    previousPage = page;
  });
  fuzz_check(previousPage >= 0);  // every document has its first page
  return offset;
}

void checkStopped(sqlite3* db)
{
  eachRow(db, "SELECT id FROM sentences", [](sqlite3_stmt*) { fuzz_check(false); });
  eachRow(db, "SELECT name FROM metadata", [](sqlite3_stmt*) { fuzz_check(false); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const cTempDeviceRoot& root = deviceRoot();
  fuzz_quiet_log();
  const int32_t encoding = data[0] & 0x0F;
  StopAt stop{static_cast<unsigned>(data[0] >> 4)};
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  root.writeFile(kSourcePath, bytes);

  int result = 0;
  {
    TXT_Parser parser(StopAt::callback, &stop);
    result = parser.parse(kSourcePath, cu_cp1251_to_unicode(kSourcePath), kDbPath, encoding);
  }
  fuzz_check(result == eTxtParseDone || (result == eTxtParseStopped && stop.report != 0));
  if (result == eTxtParseStopped && stop.report == 1) return 0;  // stopped before the database

  sqlite3* db = nullptr;
  fuzz_check(sqlite3_open_v2(root.hostPath(kDbPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  if (result == eTxtParseStopped) {
    checkStopped(db);
  } else {
    const int64_t units = checkDocument(db);
    if (encoding != eUtf16Be && encoding != eUtf16Le) fuzz_check(units <= static_cast<int64_t>(bytes.size()));
  }
  sqlite3_close(db);
  return 0;
}
