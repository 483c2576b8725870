// What the fuzz targets of the SAX-based converters (FB2, ODT, EPUB) share: a device root,
// the front run on the written document, and the invariants of what it stored:
// - the result is one the converter may answer;
// - after a failure nothing is stored, except what FB2 keeps before a markup error;
// - ids run on by one from the converter's first id; the first row starts a paragraph;
// - every text is trimmed and well-formed UTF-8, and only verse and author rows are empty;
// - each offset is the UTF-16 length of all the rows before it;
// - a finished EPUB has pages starting at 0 and rising.
#pragma once

#include "app/keyboard/kbd.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "fuzz/fuzz_memory_root.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace docdb_fuzz {

constexpr const char* kDbPath = "/Internal Card/RUNTIME/CONVERTED/fz.db";

inline const cTempDeviceRoot& deviceRoot()
{
  static const cFuzzMemoryRoot root;
  static const bool prepared = [] {
    root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    kbd_init();
    fuzz_quiet_log();
    return true;
  }();
  (void)prepared;
  return root;
}

template <typename Row>
void eachRow(sqlite3* db, const char* sql, Row&& row)
{
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;  // no such table
  while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
  sqlite3_finalize(statement);
}

inline std::string columnText(sqlite3_stmt* statement, int column)
{
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Converts the document at `devicePath` and checks the database. `allowed` are the results
// the converter may answer; `keepsOnFailure` the failure after which rows may stay (FB2's 8).
inline void convertAndCheck(const std::string& devicePath, std::initializer_list<int> allowed, int firstId,
                            int keepsOnFailure, bool paginated)
{
  const cTempDeviceRoot& root = deviceRoot();
  root.remove(kDbPath);
  cDocDbNavigator navigator(2100);
  const int result = navigator.convert(devicePath, kDbPath, 0, nullptr, nullptr, 0);
  bool known = false;
  for (int value : allowed) known = known || value == result;
  fuzz_check(known);
  if (!root.exists(kDbPath)) {
    fuzz_check(result != 0);
    return;
  }
  sqlite3* db = nullptr;
  fuzz_check(sqlite3_open_v2(root.hostPath(kDbPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  int64_t nextId = firstId;
  int64_t offset = 0;
  eachRow(db, "SELECT id, text, p, offset FROM sentences ORDER BY id", [&](sqlite3_stmt* row) {
    fuzz_check(result == 0 || result == keepsOnFailure);
    const std::string text = columnText(row, 1);
    int32_t units = 0;
    fuzz_check(sqlite3_column_int64(row, 0) == nextId);
    fuzz_check(trimmed_copy(text) == text);
    fuzz_check(cSentenceDb::sanitizeUtf8(text, units) == text);
    fuzz_check(sqlite3_column_int64(row, 3) == offset);
    if (nextId == firstId) fuzz_check(sqlite3_column_int(row, 2) == 1);
    if (text.empty()) fuzz_check(sqlite3_column_int(row, 2) == 1);
    ++nextId;
    offset += units;
  });
  if (result == 0 && paginated) {
    int64_t previousPage = -1;
    eachRow(db, "SELECT offset FROM pages ORDER BY id", [&](sqlite3_stmt* row) {
      const int64_t page = sqlite3_column_int64(row, 0);
      fuzz_check(previousPage < 0 ? page == 0 : page > previousPage);
      previousPage = page;
    });
    fuzz_check(previousPage == 0 || previousPage > 0);
  }
  sqlite3_close(db);
}

}  // namespace docdb_fuzz
