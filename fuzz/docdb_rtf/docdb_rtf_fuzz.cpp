// Converts arbitrary bytes as the RTF document "/External Card/fz/doc.rtf". The first byte
// chooses the progress report at which the run is asked to stop (0 never); the rest is the
// file. Broken invariants abort:
// - a result that is not one of the run's codes, "could not open" on a file that exists, or a
//   stop that nobody asked for;
// - any row left behind by a run that did not finish;
// - sentence ids that do not run 1, 2, 3 ...; a sentence whose trimmed form is empty, that is
//   not well-formed UTF-8 or whose offset is not the UTF-16 length of all before it;
// - a first sentence that does not start a paragraph.
#include "app/text/cu_convert.h"
#include "documents/rtf/RTF_Parser.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "fuzz/fuzz_memory_root.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const char* const kSourcePath = "/External Card/fz/doc.rtf";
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

class cFuzzParser : public RTF_Parser {
public:
  cFuzzParser(unsigned stopAt) : RTF_Parser(cu_cp1251_to_unicode(kSourcePath), kDbPath), m_stopAt(stopAt) {}
  bool stopAsked = false;

protected:
  int progress(int percent) override
  {
    fuzz_check(percent >= 0 && percent <= 100);
    if (++m_calls != m_stopAt) return 0;
    stopAsked = true;
    return 1;
  }

private:
  unsigned m_stopAt;
  unsigned m_calls = 0;
};

std::string columnText(sqlite3_stmt* statement, int column)
{
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string()
                         : std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

void checkRows(sqlite3* db, bool finished)
{
  sqlite3_stmt* statement = nullptr;
  fuzz_check(sqlite3_prepare_v2(db, "SELECT id, text, p, offset FROM sentences ORDER BY id", -1, &statement,
                                nullptr) == SQLITE_OK);
  int64_t nextId = 1;
  int64_t offset = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    fuzz_check(finished);
    const std::string text = columnText(statement, 1);
    int32_t units = 0;
    fuzz_check(sqlite3_column_int64(statement, 0) == nextId);
    fuzz_check(!trimmed_copy(text).empty());
    fuzz_check(cSentenceDb::sanitizeUtf8(text, units) == text);
    fuzz_check(sqlite3_column_int64(statement, 3) == offset);
    if (nextId == 1) fuzz_check(sqlite3_column_int(statement, 2) == 1);
    ++nextId;
    offset += units;
  }
  sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const cTempDeviceRoot& root = deviceRoot();
  fuzz_quiet_log();
  root.writeFile(kSourcePath, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  int result = 0;
  bool stopAsked = false;
  {
    cFuzzParser parser(data[0]);
    result = parser.run();
    stopAsked = parser.stopAsked;
  }
  fuzz_check(result >= eRtfRunConverted && result <= eRtfRunTokenizerFailed && result != 2);
  fuzz_check(result != eRtfRunOpenFailed && result != eRtfRunDatabaseFailed);
  fuzz_check((result == eRtfRunStopped) == stopAsked);

  sqlite3* db = nullptr;
  fuzz_check(sqlite3_open_v2(root.hostPath(kDbPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  checkRows(db, result == eRtfRunConverted);
  sqlite3_close(db);
  return 0;
}
