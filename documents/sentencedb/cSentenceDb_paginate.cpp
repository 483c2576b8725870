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
const char* const kSentenceIndexes[] = {
    "CREATE INDEX IF NOT EXISTS [idx_p] ON [sentences] ([p]);",
    "CREATE INDEX IF NOT EXISTS [idx_section] ON [sentences] ([section]);",
    "CREATE INDEX IF NOT EXISTS [idx_offset] ON [sentences] ([offset]);",
};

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

// The callback asked with each new whole percentage of the sentences read.
struct sRowProgress {
  ConvBreakCallback callback;
  void* context;
  int64_t total;
  int64_t rowsDone = 0;
  int64_t lastPercent = 0;

  // Counts one row read; false when the callback asked to stop.
  bool row() {
    ++rowsDone;
    if (!callback || total <= 0)
      return true;
    const int64_t percent = std::min<int64_t>(100, 100 * rowsDone / total);
    if (percent == lastPercent)
      return true;
    lastPercent = percent;
    return callback(context, static_cast<int>(percent)) == 0;
  }
};

// Appends the page starts that fall inside one sentence of offset `offset`. The break
// candidates are the sentence's start, each blank and its end, counted in UTF-16 units; a page
// starts at the candidate before the step that would carry it 2400 units past the last start.
// A text that is no well-formed UTF-8 counts as empty, as it has no UTF-16 form.
void addPageStarts(std::string_view text, int64_t offset, int64_t& lastStart,
                   std::vector<int32_t>& starts) {
  // A text has no more UTF-16 units than bytes: most sentences end their page early enough
  // to be passed over unmeasured.
  if (offset + static_cast<int64_t>(text.size()) - lastStart < kPageLength)
    return;
  int32_t length = 0;
  if (!cSentenceDb::measureUtf8(text, length) || offset + length - lastStart < kPageLength)
    return;
  const auto step = [&](int64_t candidate, int64_t next) {
    const int64_t start = offset + candidate;
    if (offset + next - lastStart >= kPageLength && start != lastStart) {
      starts.push_back(static_cast<int32_t>(start));
      lastStart = start;
    }
  };
  int64_t candidate = 0;
  int64_t unit = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80)
      continue;  // a continuation byte adds no unit
    if (byte == ' ' && unit > 0) {
      step(candidate, unit);
      candidate = unit;
    }
    unit += byte >= 0xF0 ? 2 : 1;
  }
  if (length > candidate)
    step(candidate, length);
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
  m_indexesPending = false;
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
  // Rows rolled back or stored out of order leave the file other than what was tracked.
  if (m_pageTrack.inOrder && m_pageTrack.rows == total) {
    sRowProgress progress{callback, context, total};
    for (int64_t row = 0; row < total; ++row) {
      if (!progress.row())
        return false;
    }
    starts = m_pageTrack.starts;
  } else if (!collectPageStarts(callback, context, total, starts)) {
    return false;
  }
  if (!storePages(callback, context, starts))
    return false;
  if (!m_indexesPending)
    return true;
  try {
    for (const char* sql : kSentenceIndexes)
      m_statement->ExecuteSql(sql);
  } catch (const SQLiteException& e) {
    sentence_db_log_failure(kFunction, m_path, e);
    return false;
  }
  return true;
}

bool cSentenceDb::storePages(ConvBreakCallback callback, void* context,
                             const std::vector<int32_t>& starts) {
  try {
    m_statement->Prepare(kInsertPage);
    for (const int32_t start : starts) {
      if (callback && callback(context, 100) != 0) {
        m_statement->Finalize();
        return false;
      }
      m_statement->BindInt(1, start);
      m_statement->Step();
      m_statement->Reset();
    }
    m_statement->Finalize();
  } catch (const SQLiteException& e) {
    m_statement->Finalize();
    sentence_db_log_failure(kFunction, m_path, e);
    return false;
  }
  return true;
}

void cSentenceDb::trackPageStarts(int32_t id, const std::string& text) {
  if (!m_pageTrack.inOrder)
    return;
  if (id != m_pageTrack.rows + 1) {
    m_pageTrack = sPageTrack{};
    return;
  }
  ++m_pageTrack.rows;
  addPageStarts(text, m_runningOffset, m_pageTrack.lastStart, m_pageTrack.starts);
}

bool cSentenceDb::collectPageStarts(ConvBreakCallback callback, void* context, int64_t total,
                                    std::vector<int32_t>& starts) {
  int32_t lastId = 0;
  sRowProgress progress{callback, context, total};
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
      // Read in place: only a sentence that crosses a page's end needs its blanks found.
      const auto* bytes = static_cast<const char*>(m_statement->GetColumnBlob(1));
      const std::string_view text(bytes, bytes ? static_cast<size_t>(m_statement->GetColumnBytes(1)) : 0);
      const int64_t offset = m_statement->GetColumnInt(2);
      if (!progress.row()) {
        m_statement->Finalize();
        return false;
      }
      addPageStarts(text, offset, lastStart, starts);
    }
    m_statement->Finalize();
    if (!anyRow)
      return true;
  }
}
