// Converts arbitrary bytes as the Word document "/External Card/fz/a.doc" into a sentence
// database, twice: through the conversion entry, and again stopping at the first progress
// call. No key is pending, so the first run cannot stop. Broken invariants abort:
// - a first result other than 0 (written) or 3 (converter error);
// - a failed run that left a sentence row committed;
// - a written document whose ids do not run 1, 2, 3 ..., with an empty sentence, text that is
//   not well-formed UTF-8, offsets that are not the UTF-16 length of all before, or a first
//   row that does not start a paragraph;
// - a stopped run that left rows, or that did not stop although the text had bytes to read.
#include "app/keyboard/kbd.h"
#include "documents/doc/DOC_Parser.h"
#include "documents/front/doc_converters.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "fuzz/fuzz_memory_root.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const char* const kSourcePath = "/External Card/fz/a.doc";
const char* const kDbPath = "/Internal Card/RUNTIME/CONVERTED/fz.db";

const cTempDeviceRoot& deviceRoot()
{
  static const cFuzzMemoryRoot root;
  static const bool prepared = [] {
    root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    kbd_init();
    return true;
  }();
  (void)prepared;
  return root;
}

class cStopAtFirstCall : public DOC_Parser {
public:
  using DOC_Parser::DOC_Parser;
  int calls = 0;

protected:
  int progress(int percent) override
  {
    fuzz_check(percent >= 0 && percent <= 100);
    ++calls;
    return 1;
  }
};

template <typename Row>
void eachRow(const cTempDeviceRoot& root, const char* sql, Row&& row)
{
  if (!root.exists(kDbPath)) return;
  sqlite3* db = nullptr;
  fuzz_check(sqlite3_open_v2(root.hostPath(kDbPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

int64_t sentenceCount(const cTempDeviceRoot& root)
{
  int64_t count = 0;
  eachRow(root, "SELECT count(*) FROM sentences", [&](sqlite3_stmt* row) { count = sqlite3_column_int64(row, 0); });
  return count;
}

void checkDocument(const cTempDeviceRoot& root)
{
  int64_t nextId = 1;
  int64_t offset = 0;
  eachRow(root, "SELECT id, text, p, offset FROM sentences ORDER BY id", [&](sqlite3_stmt* row) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    const std::string text = bytes == nullptr ? std::string() : std::string(bytes, size_t(sqlite3_column_bytes(row, 1)));
    int32_t units = 0;
    fuzz_check(sqlite3_column_int64(row, 0) == nextId);
    fuzz_check(!text.empty());
    fuzz_check(cSentenceDb::sanitizeUtf8(text, units) == text);
    fuzz_check(sqlite3_column_int64(row, 3) == offset);
    if (nextId == 1) fuzz_check(sqlite3_column_int(row, 2) == 1);
    ++nextId;
    offset += units;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const cTempDeviceRoot& root = deviceRoot();
  fuzz_quiet_log();
  root.writeFile(kSourcePath, std::string_view(reinterpret_cast<const char*>(data), size));

  root.remove(kDbPath);
  sConvertJob job;
  job.sourcePath = kSourcePath;
  job.dbPath = kDbPath;
  job.encoding = 3 + 128;
  const int result = convert_doc_document(job);
  fuzz_check(result == 0 || result == 3);
  if (result == 0) {
    checkDocument(root);
  } else {
    fuzz_check(sentenceCount(root) == 0);
  }

  root.remove(kDbPath);
  cStopAtFirstCall stopped(kSourcePath, kDbPath);
  const int stoppedResult = stopped.run();
  if (stopped.calls > 0) {
    fuzz_check(stoppedResult == eDocRunStopped && stopped.calls == 1);
  } else {
    fuzz_check(stoppedResult == (result == 0 ? eDocRunConverted : eDocRunFailed));
  }
  if (stoppedResult != eDocRunConverted) fuzz_check(sentenceCount(root) == 0);
  return 0;
}
