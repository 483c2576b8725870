// Lifetime and writing of the sentence database.
#include "documents/sentencedb/cSentenceDb.h"

#include "app/log/sdlog.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_files.h"
#include "app/text/IconvConverter.h"
#include "documents/sentencedb/sentence_db_log.h"
#include "platform/wince/lasterror.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <sqlite3.h>

#include <iostream>
#include <stdexcept>

using Kompex::SQLiteDatabase;
using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

// The device's path buffer holds 260 characters.
constexpr size_t kMaxPathChars = 260;
// Room for one round of a sentence's conversion; longer texts take more rounds.
constexpr size_t kIconvBuffer = 4096;

// A connection is never used by two threads at once (its statement object is shared too), so
// SQLite's own locking of it would only cost time on every row.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// The tables of a new file; pagination adds the sentence indexes and the pages table.
const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS [sentences] (\n[id] INT NOT NULL, \n[text] TEXT, \n"
    "[p] INT NOT NULL, \n[section] INT NOT NULL, \n[section_depth] INT NOT NULL, \n"
    "[offset] INT NOT NULL, \nCONSTRAINT [] PRIMARY KEY ([id]));",
    ("CREATE TABLE IF NOT EXISTS [metadata] ([name] TEXT, [value] TEXT, CONSTRAINT [] UNIQUE "
     "([name]));"),
};

const char* const kInsertSentence =
    "INSERT INTO [sentences] (id, text, p, section, section_depth, offset) VALUES (@1, @2, @3, "
    "@4, @5, @6);";
const char* const kInsertMetadata =
    "INSERT OR REPLACE INTO [metadata] (name, value) values (@1, @2), (@3, @4), (@5, @6);";
const char* const kInsertStamp =
    "INSERT OR REPLACE INTO [metadata] (name,value) VALUES ('coverter_version',@1);";
const char* const kSelectTables = "SELECT name FROM sqlite_master WHERE type='table'";

// The names of the plain-text encodings 0 to 9, as stored in "encoding name".
const char* const kEncodingNames[] = {
    "eRusInknown", "eWin1251", "eKoi8r",   "eMacOsRus", "eIso5",
    "eCp866",      "eUtf8",    "eUtf16Be", "eUtf16Le",  "eDefinedInDocument",
};

const char* encodingName(int32_t encoding) {
  constexpr int32_t count = sizeof kEncodingNames / sizeof kEncodingNames[0];
  return encoding >= 0 && encoding < count ? kEncodingNames[encoding] : "";
}

// A converter between two iconv names; none when iconv refuses the pair.
std::unique_ptr<IconvConverter> openConverter(const std::string& target, const std::string& source) {
  try {
    return std::make_unique<IconvConverter>(target, source, false, kIconvBuffer);
  } catch (const std::runtime_error& e) {
    sdlog_error("%s: no converter from %s to %s: %s", "cSentenceDb::cSentenceDb", source.c_str(),
                target.c_str(), e.what());
    return nullptr;
  }
}

// The converters' console report of a failed insert.
void reportInsertFailure(const SQLiteException& e) {
  sentence_db_note_failure(e);
  std::cout << "Exception Occured: " << e.GetReport() << "\n";
  e.print();
}

}  // namespace

cSentenceDb::cSentenceDb(const sSentenceDbCharsets& charsets)
    : m_toCp1251(openConverter(charsets.cp1251, charsets.utf16)),
      m_utf8ToUtf16(openConverter(charsets.utf16, charsets.utf8)),
      m_utf16ToUtf8(openConverter(charsets.utf8, charsets.utf16)) {}

cSentenceDb::~cSentenceDb() {
  close();
}

bool cSentenceDb::create(const std::string& path) {
  static const char* const kFunction = "cSentenceDb::create";
  close();
  m_runningOffset = 0;
  if (path.size() > kMaxPathChars) {
    sdlog_error("%s: path of %zu characters is too long", kFunction, path.size());
    return false;
  }
  if (!win_delete_file_a(path.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      sdlog_error("%s: cannot delete %s, error %u", kFunction, path.c_str(),
                  static_cast<unsigned>(error));
      return false;
    }
  }
  std::string hostPath;
  if (!io_host_path(path, hostPath)) {
    sdlog_error("%s: no host path for %s", kFunction, path.c_str());
    return false;
  }
  try {
    m_db = std::make_unique<SQLiteDatabase>(hostPath, kOpenFlags | SQLITE_OPEN_CREATE, nullptr);
    m_statement = std::make_unique<SQLiteStatement>(m_db.get());
    // 4 MB instead of SQLite's 2: a document of a few MB is then paginated from the cache
    // rather than read back from the card page by page.
    m_statement->ExecuteSql("PRAGMA cache_size=-4096;");
    // A document counts as converted only once the front's stamp is committed, through a
    // connection of its own with SQLite's defaults, whose commit flushes the whole file first.
    // A cut conversion is made again from its source, so its own writes need neither a journal
    // on the card nor flushes.
    m_statement->ExecuteSql("PRAGMA journal_mode=MEMORY;");
    m_statement->ExecuteSql("PRAGMA synchronous=OFF;");
    // One transaction for the whole layout: its pages are written once.
    m_statement->BeginTransaction();
    for (const char* sql : kTables)
      m_statement->ExecuteSql(sql);
    m_statement->CommitTransaction();
  } catch (const SQLiteException& e) {
    sentence_db_log_failure(kFunction, path, e);
    release();
    return false;
  }
  m_path = path;
  m_hasPages = false;
  m_indexesPending = true;
  m_pageTrack = sPageTrack{};
  m_pageTrack.inOrder = true;
  return true;
}

bool cSentenceDb::open(const std::string& path) {
  static const char* const kFunction = "cSentenceDb::open";
  if (isOpen() && path == m_path)
    return true;
  close();
  m_runningOffset = 0;
  // Without its converters no text of the file could be read or written.
  if (!m_toCp1251 || !m_utf8ToUtf16 || !m_utf16ToUtf8) {
    sdlog_error("%s: %s refused, a text converter is missing", kFunction, path.c_str());
    return false;
  }
  std::string hostPath;
  if (!io_host_path(path, hostPath)) {
    sdlog_error("%s: no host path for %s", kFunction, path.c_str());
    return false;
  }
  try {
    m_db = std::make_unique<SQLiteDatabase>(hostPath, kOpenFlags, nullptr);
    m_statement = std::make_unique<SQLiteStatement>(m_db.get());
    // Reading the schema is also what tells a database from any other file.
    bool hasPages = false;
    m_statement->Prepare(kSelectTables);
    while (m_statement->Step())
      hasPages = hasPages || m_statement->GetColumnString(0) == "pages";
    m_statement->Finalize();
    m_hasPages = hasPages;
  } catch (const SQLiteException& e) {
    sentence_db_log_failure(kFunction, path, e);
    release();
    return false;
  }
  m_path = path;
  return true;
}

void cSentenceDb::close() {
  static const char* const kFunction = "cSentenceDb::close";
  if (!isOpen())
    return;
  // Pagination failing here must not end the program from a destructor; it leaves no pages
  // table, so the next open of the file paginates again.
  if (!m_hasPages) {
    try {
      if (!paginate(nullptr, nullptr, false))
        sdlog_error("%s: %s left without pages", kFunction, m_path.c_str());
    } catch (const std::exception& e) {
      sdlog_error("%s: %s: pagination raised exception %s", kFunction, m_path.c_str(), e.what());
    } catch (...) {
      sdlog_error("%s: %s: pagination raised an unknown exception", kFunction, m_path.c_str());
    }
  }
  release();
}

void cSentenceDb::release() {
  // The statements go first: a connection with a prepared statement cannot close.
  m_insert.reset();
  m_statement.reset();
  m_db.reset();
  m_path.clear();
  m_hasPages = false;
  m_indexesPending = false;
  m_pageTrack = sPageTrack{};
}

void cSentenceDb::insertSentence(int32_t id, const std::string& text, bool paragraphStart,
                                 int32_t section, int32_t sectionDepth) {
  if (!m_insert) {
    auto insert = std::make_unique<SQLiteStatement>(m_db.get());
    insert->Prepare(kInsertSentence);
    m_insert = std::move(insert);
  }
  try {
    m_insert->BindInt(1, id);
    m_insert->BindText(2, text);
    m_insert->BindInt(3, paragraphStart ? 1 : 0);
    m_insert->BindInt(4, section);
    m_insert->BindInt(5, sectionDepth);
    m_insert->BindInt(6, m_runningOffset);
    m_insert->Step();
  } catch (const SQLiteException&) {
    m_insert->Reset();
    throw;
  }
  m_insert->Reset();
  trackPageStarts(id, text);
}

bool cSentenceDb::addSentence(int32_t id, const std::string& text, bool paragraphStart,
                              int32_t section, int32_t sectionDepth) {
  if (!isOpen())
    return false;
  int32_t length = 0;
  // Most texts are well-formed and are stored as they are, without a cleaned copy.
  std::string clean;
  const bool wellFormed = measureUtf8(text, length);
  if (!wellFormed)
    clean = sanitizeUtf8(text, length);
  try {
    insertSentence(id, wellFormed ? text : clean, paragraphStart, section, sectionDepth);
  } catch (const SQLiteException& e) {
    reportInsertFailure(e);
    return false;
  }
  m_runningOffset += length;
  return true;
}

template <typename Sentences>
int cSentenceDb::addSentenceRun(const Sentences& sentences, int32_t& nextId,
                                ConvBreakCallback breakCheck, void* context) {
  if (!isOpen())
    return -1;
  bool first = true;
  for (const SentenceText& sentence : sentences) {
    try {
      insertSentence(nextId, sentence.utf8, first, 0, 0);
    } catch (const SQLiteException& e) {
      reportInsertFailure(e);
      return -1;
    }
    first = false;
    ++nextId;
    m_runningOffset += sentence.utf16Length;
    if (breakCheck && breakCheck(context, -1) != 0)
      return 0;
  }
  return 1;
}

int cSentenceDb::addSentences(const std::vector<SentenceText>& sentences, int32_t& nextId,
                              ConvBreakCallback breakCheck, void* context) {
  return addSentenceRun(sentences, nextId, breakCheck, context);
}

int cSentenceDb::addSentences(const std::list<SentenceText>& sentences, int32_t& nextId,
                              ConvBreakCallback breakCheck, void* context) {
  return addSentenceRun(sentences, nextId, breakCheck, context);
}

bool cSentenceDb::writeMetadata(const DocMetadata& metadata) {
  if (!isOpen())
    return false;
  try {
    m_statement->Prepare(kInsertMetadata);
    m_statement->BindText(1, "encoding");
    m_statement->BindText(2, std::to_string(metadata.encoding));
    m_statement->BindText(3, "src_path");
    m_statement->BindText(4, metadata.srcPath);
    m_statement->BindText(5, "encoding name");
    m_statement->BindText(6, encodingName(metadata.encoding));
    m_statement->StepAndFinalize();
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure("cSentenceDb::writeMetadata", m_path, e);
    return false;
  }
  return true;
}

bool cSentenceDb::writeConverterVersion(const char* converterName, uint32_t firmwareBuild) {
  if (!isOpen())
    return false;
  const std::string stamp =
      std::string(converterName ? converterName : "") + "-" + std::to_string(firmwareBuild);
  try {
    m_statement->Prepare(kInsertStamp);
    m_statement->BindText(1, stamp);
    m_statement->StepAndFinalize();
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure("cSentenceDb::writeConverterVersion", m_path, e);
    return false;
  }
  return true;
}
