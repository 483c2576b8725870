// Pagination: page starts every 2400 UTF-16 units of document text or a little before, moved
// back to a blank so that a page does not begin inside a word.
#include "documents/sentencedb/cSentenceDb.h"

#include "app/log/sdlog.h"
#include "documents/sentencedb/sentence_db_log.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <algorithm>

using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

const char* const kFunction = "cSentenceDb::paginate";
constexpr int64_t kPageLength = 2400;

const char* const kCreatePages =
    "CREATE TABLE IF NOT EXISTS [pages] ( [id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\n[offset] INT UNIQUE)\n";
const char* const kCreatePagesIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS [offset] ON [pages]([offset] ASC)";
const char* const kDropPages = "DROP TABLE [pages]";
const char* const kCountSentences = "SELECT COUNT([id]) FROM [sentences]";
const char* const kSentenceBatch =
    "SELECT [id], [text], [offset] \nFROM [sentences] \nWHERE [id] > @1 \nORDER BY [id] ASC "
    "\nLIMIT 100";
const char* const kInsertPage = "INSERT INTO [pages] (offset) VALUES (@1)";
const char* const kPagesTable = "SELECT 1 FROM sqlite_master WHERE type='table' AND name='pages'";

// Inside the caller's transaction or on its own, a run is all or nothing.
const char* const kSavepoint = "SAVEPOINT paginate";
const char* const kRelease = "RELEASE paginate";
const char* const kRollback = "ROLLBACK TO paginate";

// Undoes what the run wrote. When SQLite has already rolled the whole transaction back
// (a full disk, an I/O error) the savepoint is gone with what it guarded.
void undoRun(SQLiteStatement& statement) {
  try {
    statement.ExecuteSql(kRollback);
    statement.ExecuteSql(kRelease);
  } catch (const SQLiteException& e) {
    sdlog_error("%s: rollback: exception %s", kFunction, e.GetReport().c_str());
  }
}

// Appends the page starts that fall inside one sentence of offset `offset`. The break
// candidates are the sentence's start, each blank and its end; a page starts at the
// candidate before the step that would carry it 2400 units past the last start.
void addPageStarts(const std::wstring& text, int64_t offset, int64_t& lastStart,
                   std::vector<int32_t>& starts) {
  const size_t length = text.size();
  if (offset + static_cast<int64_t>(length) - lastStart < kPageLength)
    return;
  size_t candidate = 0;
  for (;;) {
    size_t next = text.find(L' ', candidate + 1);
    if (next == std::wstring::npos)
      next = length;
    if (next <= candidate)
      return;
    const int64_t start = offset + static_cast<int64_t>(candidate);
    if (offset + static_cast<int64_t>(next) - lastStart >= kPageLength && start != lastStart) {
      starts.push_back(static_cast<int32_t>(start));
      lastStart = start;
    }
    candidate = next;
  }
}

}  // namespace

bool cSentenceDb::paginate(ConvBreakCallback callback, void* context, bool forceRebuild) {
  if (!isOpen())
    return false;
  if (m_hasPages && !forceRebuild)
    return true;
  bool exists = false;
  try {
    exists = pagesTableExists();
    if (exists && !forceRebuild) {
      m_hasPages = true;
      return true;
    }
    m_statement->ExecuteSql(kSavepoint);
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure(kFunction, m_path, e);
    return false;
  }
  bool done = false;
  try {
    done = fillPages(callback, context, exists);
  } catch (...) {
    // An error while the sentences are read is the caller's to handle.
    undoRun(*m_statement);
    throw;
  }
  if (done) {
    try {
      m_statement->ExecuteSql(kRelease);
    } catch (const SQLiteException& e) {
      sentence_db_log_failure(kFunction, m_path, e);
      done = false;
    }
  }
  if (!done) {
    undoRun(*m_statement);
    return false;
  }
  m_hasPages = true;
  return true;
}

bool cSentenceDb::pagesTableExists() {
  m_statement->Prepare(kPagesTable);
  const bool exists = m_statement->Step();
  m_statement->Finalize();
  return exists;
}

bool cSentenceDb::fillPages(ConvBreakCallback callback, void* context, bool dropOld) {
  int64_t total = 0;
  try {
    if (dropOld)
      m_statement->ExecuteSql(kDropPages);
    m_statement->ExecuteSql(kCreatePages);
    m_statement->ExecuteSql(kCreatePagesIndex);
    m_statement->Prepare(kCountSentences);
    total = m_statement->Step() ? m_statement->GetColumnInt64(0) : 0;
    m_statement->Finalize();
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure(kFunction, m_path, e);
    return false;
  }
  if (callback && callback(context, 0) != 0)
    return false;
  std::vector<int32_t> starts{0};
  if (!collectPageStarts(callback, context, total, starts))
    return false;
  try {
    for (const int32_t start : starts) {
      if (callback && callback(context, 100) != 0)
        return false;
      m_statement->Prepare(kInsertPage);
      m_statement->BindInt(1, start);
      m_statement->StepAndFinalize();
    }
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure(kFunction, m_path, e);
    return false;
  }
  return true;
}

bool cSentenceDb::collectPageStarts(ConvBreakCallback callback, void* context, int64_t total,
                                    std::vector<int32_t>& starts) {
  int32_t lastId = 0;
  int64_t rowsDone = 0;
  int64_t lastPercent = 0;
  int64_t lastStart = 0;
  // Batches by id keep memory and the read lock short on long documents.
  for (;;) {
    try {
      m_statement->Prepare(kSentenceBatch);
      m_statement->BindInt(1, lastId);
    } catch (const SQLiteException& e) {
      m_statement->Finalize();
      sentence_db_log_failure(kFunction, m_path, e);
      return false;
    }
    bool anyRow = false;
    while (m_statement->Step()) {
      anyRow = true;
      lastId = m_statement->GetColumnInt(0);
      const std::wstring text = toUtf16(m_statement->GetColumnString(1));
      const int64_t offset = m_statement->GetColumnInt(2);
      ++rowsDone;
      if (callback && total > 0) {
        const int64_t percent = std::min<int64_t>(100, 100 * rowsDone / total);
        if (percent != lastPercent) {
          lastPercent = percent;
          if (callback(context, static_cast<int>(percent)) != 0) {
            m_statement->Finalize();
            return false;
          }
        }
      }
      addPageStarts(text, offset, lastStart, starts);
    }
    m_statement->Finalize();
    if (!anyRow)
      return true;
  }
}
