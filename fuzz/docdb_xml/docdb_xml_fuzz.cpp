// Converts arbitrary bytes as the XML document "/External Card/fz/doc.xml". The first byte is
// the progress report at which the caller asks to stop (0 never); the rest is the file.
// Broken invariants abort:
// - a result other than 0 and 3, or other than 0, 1 and 3 when a stop was asked;
// - a stopped or failed conversion that left a sentence committed;
// - sentence ids that do not run 1, 2, 3 ...; an empty sentence or one that is not well-formed
//   UTF-8; an offset that is not the UTF-16 length of all before it; a first sentence that
//   does not start a paragraph; a section field other than 0;
// - a document that is not well-formed XML converted as anything but a failure;
// - pages that do not start at 0 or do not rise.
#include "app/text/cu_convert.h"
#include "documents/front/doc_converters.h"
#include "documents/front/GetDocConverter.h"
#include "documents/front/doc_types.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "fuzz/fuzz_memory_root.h"
#include "fuzz/fuzz_support.h"
#include "platform/xmlext/xml_document_start.h"
#include "testsupport/cTempDeviceRoot.h"

#include <libxml/parser.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const char* const kSourcePath = "/External Card/fz/doc.xml";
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
  static int callback(int percent, void* context)
  {
    fuzz_check(percent >= -1 && percent <= 100);
    auto* self = static_cast<StopAt*>(context);
    return ++self->calls == self->report ? 1 : 0;
  }
};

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

// Checks the stored document; returns the number of sentences and the first one's text.
int64_t checkDocument(sqlite3* db, std::string& firstText)
{
  int64_t nextId = 1;
  int64_t offset = 0;
  eachRow(db, "SELECT id, text, p, offset, section, section_depth FROM sentences ORDER BY id", [&](sqlite3_stmt* row) {
    const std::string text = columnText(row, 1);
    int32_t units = 0;
    fuzz_check(sqlite3_column_int64(row, 0) == nextId);
    fuzz_check(!text.empty());
    fuzz_check(cSentenceDb::sanitizeUtf8(text, units) == text);
    fuzz_check(sqlite3_column_int64(row, 3) == offset);
    fuzz_check(sqlite3_column_int(row, 4) == 0 && sqlite3_column_int(row, 5) == 0);
    if (nextId == 1) {
      fuzz_check(sqlite3_column_int(row, 2) == 1);
      firstText = text;
    }
    ++nextId;
    offset += units;
  });
  int64_t previousPage = -1;
  eachRow(db, "SELECT offset FROM pages ORDER BY id", [&](sqlite3_stmt* row) {
    const int64_t page = sqlite3_column_int64(row, 0);
    fuzz_check(previousPage < 0 ? page == 0 : page > previousPage);
    previousPage = page;
  });
  fuzz_check(previousPage >= 0);
  return nextId - 1;
}

// Whether libxml2, with the converter's options, finds the bytes well-formed.
bool wellFormed(std::string_view bytes)
{
  xmlDocPtr document = xmlReadDocument(bytes.data(), bytes.size(), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (document == nullptr) return false;
  xmlFreeDoc(document);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const cTempDeviceRoot& root = deviceRoot();
  fuzz_quiet_log();
  StopAt stop{data[0]};
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  root.writeFile(kSourcePath, bytes);

  sConvertJob job;
  job.sourcePath = kSourcePath;
  cp1251_to_wide(job.sourcePath, job.wideSource);
  job.dbPath = kDbPath;
  job.encoding = eDocFormatXml + 128;
  job.callback = StopAt::callback;
  job.context = &stop;
  const int result = convert_xml_document(job);
  fuzz_check(result == 0 || result == 3 || (result == 1 && stop.report != 0 && stop.calls == stop.report));
  // A document libxml2 rejects is a failed conversion (an undeclared entity is reported by the
  // converter's parse, but not always by a whole-buffer parse, so only this way round).
  if (!wellFormed(bytes)) fuzz_check(result != 0);

  sqlite3* db = nullptr;
  fuzz_check(sqlite3_open_v2(root.hostPath(kDbPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  if (result != 0) {
    eachRow(db, "SELECT id FROM sentences", [](sqlite3_stmt*) { fuzz_check(false); });
  } else {
    std::string first;
    checkDocument(db, first);
  }
  sqlite3_close(db);
  return 0;
}
