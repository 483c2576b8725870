/*
 * Keeps numbered bookmarks of MP3 folders, documents and DAISY books in one SQLite file per
 * folder, and finds, counts, deletes and announces them. An operation on the database opens it
 * through _openDb, which creates it, replaces a damaged one and matches it with the folder's
 * files; a cCloseGuard then closes it, so no connection outlives the call. Between calls the
 * object carries the chosen bookmark: setAtPos and a successful seek fill its number and place,
 * which the delete and voice label methods use, so one of those two has to come first. SQLite
 * exceptions are caught and logged here, and callers see just a return value.
 */
#include "books/bookmarks/cBkmMp3Doc.h"

#include "app/log/sdlog.h"
#include "app/log/sdlog_error_log.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/utils/md5.h"
#include "app/win32any/io_path.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "sound/numbers/cardinal.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/cPlayFile3.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "storage/win32any/path_utils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

// The three kinds share this file, each with its own pair of tables.
const char* const kDbName = "kvra301.2.db";

// The statements of a seek, after the kind's SELECT, for steps 0 (previous), 1 (next), 2 (first),
// 3 (last) and 7 (by number); the kind's seek binds ?1 and ?2.
const SeekStatements kMp3Seek = {
    "WHERE (([FILES].[dir_index] < ?1) OR (([FILES].[dir_index] = ?1) AND ([BOOKMARKS].[bookmark_pos] < ?2))) ORDER BY [FILES].[dir_index] DESC, [BOOKMARKS].[bookmark_pos] DESC LIMIT 2",
    "WHERE (([FILES].[dir_index] > ?1) OR (([FILES].[dir_index] = ?1) AND ([BOOKMARKS].[bookmark_pos] > ?2))) ORDER BY [FILES].[dir_index] ASC, [BOOKMARKS].[bookmark_pos] ASC LIMIT 1",
    "WHERE (1) ORDER BY [FILES].[dir_index] ASC, [BOOKMARKS].[bookmark_pos] ASC LIMIT 1",
    "WHERE (1) ORDER BY [FILES].[dir_index] DESC, [BOOKMARKS].[bookmark_pos] DESC LIMIT 1",
    "WHERE ([BOOKMARKS].[bookmark_id] = ?) ",
};

// The fragment is compared first and the position only within the same fragment: from fragment 2
// at 500, the next bookmark is fragment 2 at 600, even if fragment 3 has one at 10.
const SeekStatements kDaisySeek = {
    "WHERE (([BOOKMARKS].[fragment] < ?1) OR (([BOOKMARKS].[fragment] = ?1) AND ([BOOKMARKS].[bookmark_pos] < ?2))) ORDER BY [BOOKMARKS].[fragment] DESC, [BOOKMARKS].[bookmark_pos] DESC LIMIT 2",
    "WHERE (([BOOKMARKS].[fragment] > ?1) OR (([BOOKMARKS].[fragment] = ?1) AND ([BOOKMARKS].[bookmark_pos] > ?2))) ORDER BY [BOOKMARKS].[fragment] ASC, [BOOKMARKS].[bookmark_pos] ASC LIMIT 1",
    "WHERE (1) ORDER BY [BOOKMARKS].[fragment] ASC, [BOOKMARKS].[bookmark_pos] ASC LIMIT 1",
    "WHERE (1) ORDER BY [BOOKMARKS].[fragment] DESC, [BOOKMARKS].[bookmark_pos] DESC LIMIT 1",
    "WHERE [BOOKMARKS].[bookmark_id] = ?",
};

// A document's bookmarks are those of its own file (?1, the file name).
const SeekStatements kDocSeek = {
    " AND ([BOOKMARKS].[bookmark_pos] < ?2) ORDER BY [BOOKMARKS].[bookmark_pos] DESC LIMIT 1",
    " AND ([BOOKMARKS].[bookmark_pos] > ?2) ORDER BY [BOOKMARKS].[bookmark_pos] ASC LIMIT 1",
    " ORDER BY [FILES].[dir_index] ASC, [BOOKMARKS].[bookmark_pos] ASC LIMIT 1",
    " ORDER BY [FILES].[dir_index] DESC, [BOOKMARKS].[bookmark_pos] DESC LIMIT 1",
    " AND ([BOOKMARKS].[bookmark_id] == ?2)",
};

// The statement index of a seek step; -1 for a step that seeks nothing.
int seekIndex(int step) {
  // Steps 0 to 3 index the statements directly, 7 takes the fifth entry, index 4, and the rest,
  // such as 5 or -2, give -1. The seeks test for -1 before opening the database, because opening
  // may create the folder and the file.
  if (step >= 0 && step <= 3)
    return step;
  return step == 7 ? 4 : -1;
}
// Labels for books on different media share this folder, so their file names have to tell the
// media apart; the path methods hash the medium's id into the name for that.
const char* const kVoiceLabelFolder = "/Internal Card/RUNTIME/VOICELABELS/DOCS/";
// The narrator rate a label plays at, on the file scale of the playback object (4 normal).
constexpr int kRateAloudDefault = 7;
// playVoiceLabel adds this to the player's rate offset to return to the stored scale of 0 to 15:
// an offset of 3 is rate 7.
constexpr int kPlayerNormalRate = 4;
constexpr int kMaxRate = 15;
// A label is short and plays to its end: no key breaks it.
constexpr int kIgnoreEveryKey[] = {255, 0};
// With the create flag the first use in a folder makes an empty database, which kSchema then
// fills.
constexpr int kOpenReadWriteCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
// More damaged copies than this are not kept apart; the last name is reused.
constexpr int kMaxAsideCopies = 100;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS [mp3_files] ([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [filename] TEXT NOT NULL, [size] INT64 NOT NULL, [dir_index] INTEGER, [new_dir_index] INT64 DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS [doc_files] ([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [filename] TEXT NOT NULL, [size] INT64 NOT NULL, [dir_index] INTEGER, [new_dir_index] INT64 DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS [daisy_files] ([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [filename] TEXT NOT NULL, [size] INT64 NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [mp3_files_filename] ON [mp3_files] ([filename])",
    "CREATE UNIQUE INDEX IF NOT EXISTS [doc_files_filename] ON [doc_files] ([filename])",
    "CREATE UNIQUE INDEX IF NOT EXISTS [daisy_files_filename] ON [daisy_files] ([filename])",
    "CREATE UNIQUE INDEX IF NOT EXISTS [mp3_files_dir_index] ON [mp3_files] ([dir_index])",
    "CREATE UNIQUE INDEX IF NOT EXISTS [doc_files_dir_index] ON [doc_files] ([dir_index])",
    "CREATE TABLE IF NOT EXISTS [mp3_bookmarks] ([bookmark_id] INTEGER NOT NULL PRIMARY KEY, [filename_id] INTEGER NOT NULL CONSTRAINT [mp3_bookmarks_filename_id] REFERENCES [mp3_files]([id]) ON DELETE CASCADE ON UPDATE CASCADE NOT DEFERRABLE, [bookmark_pos] INT64 NOT NULL)",
    "CREATE TABLE IF NOT EXISTS [doc_bookmarks] ([bookmark_id] INTEGER NOT NULL, [filename_id] INTEGER NOT NULL CONSTRAINT [doc_bookmarks_filename_id] REFERENCES [doc_files]([id]) ON DELETE CASCADE ON UPDATE CASCADE NOT DEFERRABLE, [bookmark_pos] INT64 NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [doc_filename_bkmid] ON [doc_bookmarks] ([filename_id], [bookmark_id])",
    "CREATE UNIQUE INDEX IF NOT EXISTS [doc_filename_bkmpos] ON [doc_bookmarks] ([filename_id], [bookmark_pos])",
    "CREATE TABLE IF NOT EXISTS [daisy_bookmarks2] ([bookmark_id] INTEGER NOT NULL PRIMARY KEY, [filename_id] INTEGER NOT NULL CONSTRAINT [daisy_bookmarks_filename_id] REFERENCES [daisy_files]([id]) ON DELETE CASCADE ON UPDATE CASCADE NOT DEFERRABLE, [fragment] INTEGER NOT NULL, [bookmark_pos] INT64 NOT NULL)",
    "CREATE INDEX IF NOT EXISTS [mp3_bookmarks_filename_id] ON [mp3_bookmarks] ([filename_id])",
    "CREATE UNIQUE INDEX IF NOT EXISTS [mp3_filename_pos_unique] ON [mp3_bookmarks] ([filename_id], [bookmark_pos])",
    "CREATE INDEX IF NOT EXISTS [daisy_bookmarks_filename_id] ON [daisy_bookmarks2] ([filename_id])",
    "CREATE INDEX IF NOT EXISTS [daisy_files_fragment] ON [daisy_bookmarks2] ([fragment])",
    "PRAGMA  foreign_keys=ON",
};

void logException(const char* operation, const SQLiteException& e) {
  sdlog_error_log(operation, __FILE__, __LINE__, "%s", e.GetReport().c_str());
}

// A file that SQLite finds damaged or not a database at all; other failures (read-only
// card, busy file) say nothing about the file and leave it alone.
bool isDamagedFile(int sqliteCode) {
  // The low 8 bits of an extended SQLite code are its primary code: 267 (SQLITE_CORRUPT_VTAB)
  // gives 11 (SQLITE_CORRUPT).
  const int primary = sqliteCode & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Other errors mean that the entry may exist but cannot be reached, which must not pass for
// absence. The caller has to fetch the error right after the failed call, before another call
// replaces it.
bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A folder of that name does not count as the file, and neither does an entry whose attributes
// cannot be read.
bool deviceFileExists(const std::string& path) {
  const DWORD attributes = win_get_file_attributes_a(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folders count too, because a folder blocks a rename onto its name just as a file does.
bool deviceEntryExists(const std::string& path) {
  return win_get_file_attributes_a(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The database lies on removable media: a file name read from it must stay inside the folder.
bool isPlainName(const std::string& name) {
  // "." and ".." hold no separator, so the character test below would let them through. An
  // embedded zero byte is refused as well, since it would cut the path short wherever it is passed
  // on as a C string.
  if (name.empty() || name == "." || name == "..")
    return false;
  return name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// Checked before takeFound narrows a stored value to uint32_t: 4294967295 passes, while 4294967296
// and -1 do not.
bool inUint32(int64_t value) {
  return value >= 0 && value <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
}

// The next number after `highest` (1 when the stored numbers are none or all negative);
// false when they leave none.
bool nextNumber(int64_t highest, int64_t& next) {
  // Tested before adding, because signed overflow is undefined. Otherwise 0 gives 1, 7 gives 8 and
  // -3 gives 1, so a new number is positive, as takeFound requires of the rows it accepts.
  if (highest == std::numeric_limits<int64_t>::max())
    return false;
  next = highest < 0 ? 1 : highest + 1;
  return true;
}

// Destroys the statement, then the connection, whichever way an operation leaves.
class cCloseGuard {
public:
  // Refers to the owner's pointers, not to the objects behind them, so it resets whatever they
  // hold at the end of the scope, on early returns and exceptions alike.
  explicit cCloseGuard(std::unique_ptr<SQLiteStatement>& sql,
                       std::unique_ptr<Kompex::SQLiteDatabase>& db)
      : m_sql(sql), m_db(db) {}
  ~cCloseGuard() {
    // A SQLite connection cannot be fully closed while one of its prepared statements is alive, so
    // the statement goes first.
    m_sql.reset();
    m_db.reset();
  }
  cCloseGuard(const cCloseGuard&) = delete;
  cCloseGuard& operator=(const cCloseGuard&) = delete;

private:
  std::unique_ptr<SQLiteStatement>& m_sql;
  std::unique_ptr<Kompex::SQLiteDatabase>& m_db;
};

}  // namespace

cBkmMp3Doc::cBkmMp3Doc(const char* kind, bool folderWide, const cBkmPosition& position)
    : position_(position), folderWide_(folderWide) {
  // Table names come only from these constants; any other word reads as an MP3 folder.
  const std::string word = kind ? kind : "";
  // A null kind has become the empty word and so ends as "mp3". The table names, the seeks and the
  // label place all branch on this word, so it must stay one of these three.
  kind_ = (word == "doc" || word == "daisy") ? word : "mp3";
}

// The connection is not copied: two objects must not own the same one, and the copy opens its own
// when an operation needs it.
cBkmMp3Doc::cBkmMp3Doc(const cBkmMp3Doc& other)
    : bookmarkId_(other.bookmarkId_), position_(other.position_), kind_(other.kind_),
      folderWide_(other.folderWide_), labelPlace_(other.labelPlace_) {}

cBkmMp3Doc::~cBkmMp3Doc() = default;

cBkmMp3Doc& cBkmMp3Doc::operator=(const cBkmMp3Doc& other) {
  if (this != &other) {
    // A connection still open here is dropped, and none is taken over from the other object.
    close();
    bookmarkId_ = other.bookmarkId_;
    folderWide_ = other.folderWide_;
    labelPlace_ = other.labelPlace_;
  }
  return *this;
}

// SQL parameters cannot stand for table names, so these go into the statement text by
// concatenation and must come from constants. A suffix other than "files" gives the bookmarks
// table.
std::string cBkmMp3Doc::table(const char* suffix) const {
  if (kind_ == "daisy")
    return std::strcmp(suffix, "files") == 0 ? "daisy_files" : "daisy_bookmarks2";
  if (kind_ == "doc")
    return std::strcmp(suffix, "files") == 0 ? "doc_files" : "doc_bookmarks";
  return std::strcmp(suffix, "files") == 0 ? "mp3_files" : "mp3_bookmarks";
}

std::string cBkmMp3Doc::bookmarksFolder() const {
  // The folder lies beside the file, not below it: with the root "/External Card" and the relative
  // path "Books/Tale.mp3" it is "/External Card/Books/~bookmarks". Books in the same folder
  // therefore share one database.
  const std::string full = path_add_slash(position_.mediumRoot) + position_.relativePath;
  return path_add_slash(path_parent(full)) + "~bookmarks";
}

std::string cBkmMp3Doc::dbPath() const {
  return path_add_slash(bookmarksFolder()) + kDbName;
}

void cBkmMp3Doc::close() {
  // The statement goes before its connection, as in cCloseGuard. Calling this with nothing open
  // does no harm, which _openDb relies on when it closes after a failed __openDb.
  pSql_.reset();
  pDatabase_.reset();
}

bool cBkmMp3Doc::__createTables() {
  try {
    // These statements run on pSql_, so the connection and its statement object have to exist
    // already.
    for (const char* statement : kSchema)
      pSql_->ExecuteSql(statement);
    return true;
  } catch (const SQLiteException& e) {
    // Damage often shows only here, because SQLite does not read the file's content until a
    // statement needs it. The code is kept so that _openDb can tell damage from other failures.
    lastOpenCode_ = e.GetSqliteCode();
    logException("cBkmMp3Doc::__createTables", e);
    return false;
  }
}

// Makes sure that the folder exists, opens or creates the database in it and sets up the tables.
// On false, lastOpenCode_ holds the SQLite code, or 0 when the failure came before SQLite was
// involved.
bool cBkmMp3Doc::__openDb(const std::string& folder) {
  // Reset first, so that a folder failure is not judged by the code of an earlier attempt, which
  // could get a sound database moved aside.
  lastOpenCode_ = 0;
  const DWORD attributes = win_get_file_attributes_a(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Only a folder that is really absent is created; one that cannot be queried ends the attempt.
    if (!isMissing(GetLastError())) {
      sdlog_error("%s: folder access error for '%s'", "cBkmMp3Doc::__openDb", folder.c_str());
      return false;
    }
    // ERROR_ALREADY_EXISTS counts as success, as the folder may have appeared since the query. Any
    // other failure is reported, and only a result of 1 from the report lets the opening go on.
    if (!win_create_directory_a(folder.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS &&
        io_report_win32_error(folder.c_str(), eIoReportSilent, nullptr, "CreateDirectoryA",
                              true) != 1) {
      sdlog_error("%s: cannot create folder '%s'", "cBkmMp3Doc::__openDb", folder.c_str());
      return false;
    }
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    sdlog_error("%s: folder access error for '%s'", "cBkmMp3Doc::__openDb", folder.c_str());
    return false;
  }

  const std::string path = path_add_slash(folder) + kDbName;
  // A missing file is normal on first use. Another error is only reported here, and the open below
  // is still tried and gives the deciding result.
  if (win_get_file_attributes_a(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
      !isMissing(GetLastError()))
    io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "GetFileAttributesA", true);

  std::string hostPath;
  // SQLite opens the file itself and not through the win_ functions, so it needs the host's path
  // in place of the device path.
  if (!io_host_path(path, hostPath)) {
    sdlog_error("%s: no host path for '%s'", "cBkmMp3Doc::__openDb", path.c_str());
    return false;
  }
  try {
    pDatabase_ = std::make_unique<Kompex::SQLiteDatabase>(hostPath, kOpenReadWriteCreate, nullptr);
    pSql_ = std::make_unique<SQLiteStatement>(pDatabase_.get());
  } catch (const SQLiteException& e) {
    lastOpenCode_ = e.GetSqliteCode();
    logException("cBkmMp3Doc::__openDb", e);
    // The connection may already exist when creating the statement throws, so both are reset.
    close();
    return false;
  }
  if (!__createTables()) {
    close();
    return false;
  }
  return true;
}

// Frees the database's name by renaming the file, so that a new one can be created there while the
// old content is kept. Returns false when the file could not be moved, and the caller then gives
// up instead of opening it again.
bool cBkmMp3Doc::moveDamagedAside(const std::string& path) {
  const std::string base = path + ".bad";
  // Tries ".bad", then ".bad1" up to ".bad100", and stops at the first free name. If even the last
  // one is taken, the loop ends with ".bad100", which is deleted below.
  std::string aside = base;
  for (int number = 1; number <= kMaxAsideCopies && deviceEntryExists(aside); ++number)
    aside = base + std::to_string(number);
  // The old copy has to go before the move, because MoveFile does not replace an existing target.
  // When it cannot be deleted, the damaged database stays where it is.
  if (deviceEntryExists(aside) && !win_delete_file_a(aside.c_str()))
    return false;
  if (!win_move_file_a(path.c_str(), aside.c_str())) {
    io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "MoveFileA", true);
    return false;
  }
  sdlog_error("%s: damaged %s moved to %s", "cBkmMp3Doc::_openDb", path.c_str(), aside.c_str());
  // A journal left beside the damaged file belongs to it, not to the new one.
  const std::string journal = path + "-journal";
  // The journal follows the name of the moved copy. If that fails it is only reported, since the
  // database itself has already been moved.
  if (deviceEntryExists(journal) && !win_move_file_a(journal.c_str(), (aside + "-journal").c_str()))
    io_report_win32_error(journal.c_str(), eIoReportSilent, nullptr, "MoveFileA", true);
  return true;
}

// Opens the database for one operation and leaves pDatabase_ and pSql_ ready. A caller should put
// a cCloseGuard in place right after success; after a failure nothing is left open.
bool cBkmMp3Doc::_openDb() {
  if (!position_.hasFile) {
    sdlog_error("assertion failed: %s", "parent_file_object_");
    sdlog_error("%s: parent_file_object_ is NULL!", "cBkmMp3Doc::_openDb");
    return false;
  }
  const std::string folder = bookmarksFolder();
  if (!__openDb(folder)) {
    close();
    // Only a file SQLite calls damaged is replaced; the bookmarks of a busy or read-only
    // file are still there for the next try.
    if (!isDamagedFile(lastOpenCode_) || !moveDamagedAside(dbPath()))
      return false;
    // One more attempt, this time on a free name, so a new and empty database is created. A second
    // failure is final, which rules out an endless loop of moving files.
    if (!__openDb(folder)) {
      close();
      return false;
    }
  }
  // The check reads [dir_index], a column that daisy_files does not have.
  if (kind_ != "daisy")
    _validateDb();
  return true;
}

// Matches the file rows with the present folder: rows of vanished or resized files are deleted,
// and rows whose place in the folder changed are renumbered. Files without a row are left alone,
// as setAtPos adds theirs. A failure is logged and rolled back, and _openDb still succeeds.
void cBkmMp3Doc::_validateDb() {
  struct Entry {
    std::string name;
    uint64_t size;
    uint64_t dirIndex;
    bool renumber;
    bool remove;
  };
  std::vector<Entry> entries;
  entries.reserve(position_.folderFiles.size());
  // The database holds names in UTF-8 and the folder list has them in Windows-1251, so they are
  // converted once here for the byte-wise comparison below.
  for (const cBkmFileInfo& file : position_.folderFiles)
    entries.push_back({cp1251_to_utf8_str(file.name), file.size, file.dirIndex, false, false});

  const char* const op = "cBkmMp3Doc::_validateDb";
  const std::string files = table("files");
  bool changed = false;
  bool inTransaction = false;
  try {
    pSql_->Prepare("SELECT [filename], [size], [dir_index] FROM [" + files +
                   "] ORDER BY [dir_index] ASC");
    while (pSql_->Step()) {
      const std::string name = pSql_->GetColumnString(0);
      const uint64_t size = static_cast<uint64_t>(pSql_->GetColumnInt64(1));
      const uint64_t dirIndex = static_cast<uint64_t>(pSql_->GetColumnInt64(2));
      // The pointer is searched anew for each row, and entries grows only when nothing was found,
      // so a reallocation cannot leave it dangling.
      Entry* found = nullptr;
      for (Entry& entry : entries) {
        if (entry.name == name) {
          found = &entry;
          break;
        }
      }
      if (!found) {
        sdlog_warning("%s: file %s not found, remove bookmarks from db", op, name.c_str());
        // A row without a file joins the list as an entry to remove; the table is not changed
        // while the SELECT is still stepping through it.
        entries.push_back({name, 0, 0, false, true});
        changed = true;
      } else if (found->size != size) {
        sdlog_warning("%s: size of file %s has been changed (%llu->%llu), remove bookmarks from db",
                      op, name.c_str(), static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(found->size));
        // The size is tested before the order: a file of another size is taken for another file,
        // whose old positions mean nothing, so a new index would be of no use.
        found->remove = true;
        changed = true;
      } else if (found->dirIndex != dirIndex) {
        sdlog_warning("%s: we need to create new directory list because of file order is "
                      "incorrect. Filename %s, filesize %llu: Old dir_index was %llu, new one is %llu",
                      op, name.c_str(), static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(dirIndex),
                      static_cast<unsigned long long>(found->dirIndex));
        found->renumber = true;
        changed = true;
      }
    }
    pSql_->Finalize();
    if (!changed)
      return;

    // Deletions and new indexes take effect together or not at all. In the usual case of an
    // unchanged folder the method has returned before this, without writing.
    pSql_->BeginTransaction();
    inTransaction = true;
    bool renumbered = false;
    for (const Entry& entry : entries) {
      if (entry.remove) {
        // The file's bookmarks go with this row through the cascading foreign key.
        pSql_->Prepare("DELETE FROM [" + files + "] WHERE filename = ?");
        pSql_->BindText(1, entry.name);
        pSql_->StepAndFinalize();
      } else if (entry.renumber) {
        // The new index is parked in a column of its own, because writing it straight into
        // [dir_index] could meet the unique index: two files that swap 1 and 2 would collide at
        // the first update.
        pSql_->Prepare("UPDATE [" + files + "] SET [new_dir_index]=? WHERE filename = ?");
        pSql_->BindInt64(1, static_cast<int64_t>(entry.dirIndex));
        pSql_->BindText(2, entry.name);
        pSql_->StepAndFinalize();
        renumbered = true;
      }
    }
    // One statement for all new indexes: the unique index on dir_index sees only the end state.
    if (renumbered)
      pSql_->ExecuteSql("UPDATE [" + files +
                        "] SET [dir_index] = [new_dir_index], [new_dir_index] = NULL WHERE NOT "
                        "[new_dir_index] IS NULL");
    pSql_->CommitTransaction();
  } catch (const SQLiteException& e) {
    logException(op, e);
    // The statement that failed may still be active, so it is finalized before the rollback runs.
    pSql_->Finalize();
    if (inTransaction) {
      try {
        // A failed rollback raises too; it is caught here because an exception leaving this method
        // would get past the callers, which run _openDb outside their try blocks.
        pSql_->ExecuteSql("ROLLBACK;");
      } catch (const SQLiteException& rollback) {
        logException(op, rollback);
      }
    }
  }
}

// The row id of the current file, or -1 when it has none. It uses the shared pSql_, so callers
// must fetch the id before they prepare their own statement.
int64_t cBkmMp3Doc::fileRowId() {
  pSql_->Prepare("SELECT [id] FROM [" + table("files") + "] WHERE [filename] = ?");
  pSql_->BindText(1, cp1251_to_utf8_str(position_.file.name));
  const int64_t id = pSql_->Step() ? pSql_->GetColumnInt64(0) : -1;
  pSql_->Finalize();
  return id;
}

// Sets a bookmark at the current position: the file row is made sure of first, because the
// bookmark row refers to its id, then a number is chosen and the row is written. Returns 1 with
// the bookmark taken as the chosen one, 0 on failure.
int cBkmMp3Doc::setAtPos() {
  const char* const op = "cBkmMp3Doc::setAtPos";
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  const std::string name = cp1251_to_utf8_str(position_.file.name);
  const std::string files = table("files");
  const std::string bookmarks = table("bookmarks");
  try {
    if (kind_ == "daisy") {
      // OR IGNORE keeps the row of a known file, and with it the id that its earlier bookmarks
      // refer to.
      pSql_->Prepare("INSERT OR IGNORE INTO [daisy_files] ([filename], [size]) VALUES (?, ?)");
      pSql_->BindText(1, name);
      pSql_->BindInt64(2, static_cast<int64_t>(position_.file.size));
      pSql_->StepAndFinalize();
      const int64_t rowId = fileRowId();
      pSql_->Prepare("SELECT MAX([bookmark_id]) FROM [daisy_bookmarks2] WHERE [filename_id] = ?");
      pSql_->BindInt64(1, rowId);
      // MAX over no rows still yields one row, holding NULL, which SQLite reads as 0, so a book's
      // first candidate is 1.
      const int64_t highest = pSql_->Step() ? pSql_->GetColumnInt64(0) : 0;
      pSql_->Finalize();
      int64_t candidate = 0;
      if (!nextNumber(highest, candidate)) {
        sdlog_error("%s: no free bookmark number after %lld", op, static_cast<long long>(highest));
        return 0;
      }
      // The number is the table's key across all books of the folder: where another book
      // holds the file's next number, take the first number above it that nobody holds.
      pSql_->Prepare("SELECT COUNT(*) FROM [daisy_bookmarks2] WHERE [bookmark_id] = ?");
      pSql_->BindInt64(1, candidate);
      const bool taken = pSql_->Step() && pSql_->GetColumnInt64(0) > 0;
      pSql_->Finalize();
      if (taken) {
        // Finds the end of the taken run that starts at the candidate. With 3, 4 and 6 taken and 3
        // as candidate, 4 is the lowest number without a successor, so 5 is used.
        pSql_->Prepare("SELECT ifnull(MIN([bookmark_id]), -1) FROM [daisy_bookmarks2] WHERE "
                       "[bookmark_id] >= ? AND [bookmark_id] + 1 NOT IN (SELECT [bookmark_id] "
                       "FROM [daisy_bookmarks2])");
        pSql_->BindInt64(1, candidate);
        const int64_t lastTaken = pSql_->Step() ? pSql_->GetColumnInt64(0) : -1;
        pSql_->Finalize();
        // Refuses the -1 that stands for no result, and the case where the run reaches the largest
        // number.
        if (lastTaken < candidate || !nextNumber(lastTaken, candidate)) {
          sdlog_error("%s: no free bookmark number", op);
          return 0;
        }
      }
      // A plain insert: a row that does not go in raises instead of being reported as set.
      pSql_->Prepare("INSERT INTO [daisy_bookmarks2] ([bookmark_id], [filename_id], [fragment], "
                     "[bookmark_pos]) VALUES (?,?,?,?)");
      pSql_->BindInt64(1, candidate);
      pSql_->BindInt64(2, rowId);
      pSql_->BindInt64(3, position_.fragment);
      pSql_->BindInt64(4, position_.offset);
      pSql_->StepAndFinalize();
      takeSetPlace(candidate);
      return 1;
    }

    pSql_->Prepare("INSERT OR IGNORE INTO [" + files +
                   "] ([filename], [size], [dir_index]) VALUES (?, ?, ?)");
    pSql_->BindText(1, name);
    pSql_->BindInt64(2, static_cast<int64_t>(position_.file.size));
    pSql_->BindInt64(3, static_cast<int64_t>(position_.file.dirIndex));
    pSql_->StepAndFinalize();
    const int64_t rowId = fileRowId();
    // A document's numbers count within its own file, so two documents can both have a bookmark 1.
    // MP3 numbers are the table's key and run on through the folder, so their maximum is taken
    // over all files.
    if (kind_ == "doc") {
      pSql_->Prepare("SELECT MAX([bookmark_id]) FROM [doc_bookmarks] WHERE [filename_id] = ?");
      pSql_->BindInt64(1, rowId);
    } else {
      pSql_->Prepare("SELECT MAX([bookmark_id]) FROM [mp3_bookmarks]");
    }
    const int64_t highest = pSql_->Step() ? pSql_->GetColumnInt64(0) : 0;
    pSql_->Finalize();
    int64_t next = 0;
    if (!nextNumber(highest, next)) {
      sdlog_error("%s: no free bookmark number after %lld", op, static_cast<long long>(highest));
      return 0;
    }
    // The unique index on file and position turns a second bookmark at the same place into no
    // insert at all: with number 2 at 5000, setting 5000 again inserts nothing, and the query
    // below returns 2 instead of the new number.
    pSql_->Prepare("INSERT OR IGNORE INTO [" + bookmarks +
                   "] ([bookmark_id], [filename_id], [bookmark_pos]) VALUES (?, ?, ?)");
    pSql_->BindInt64(1, next);
    pSql_->BindInt64(2, rowId);
    pSql_->BindInt64(3, position_.offset);
    pSql_->StepAndFinalize();
    // A bookmark already at this place keeps its row; its number is the one announced.
    pSql_->Prepare("SELECT [bookmark_id] FROM [" + bookmarks +
                   "] WHERE ([filename_id] = ?) AND ([bookmark_pos] = ?)");
    pSql_->BindInt64(1, rowId);
    pSql_->BindInt64(2, position_.offset);
    takeSetPlace(pSql_->Step() ? pSql_->GetColumnInt64(0) : 0);
    pSql_->Finalize();
    return 1;
  } catch (const SQLiteException& e) {
    logException(op, e);
    return 0;
  }
}

void cBkmMp3Doc::takeSetPlace(int64_t id) {
  // The bookmark just set is the recent one: the next seek within its window starts from it.
  bookmarkId_ = id;
  bookmarkPath_ = position_.relativePath;
  bookmarkPos_ = position_.offset;
  bookmarkFragment_ = position_.fragment;
  // For kinds other than DAISY the fragment is fixed at 0, exactly as in takeFound. The label's
  // file name is hashed from this place, so a differing value would hide the label after a seek.
  labelPlace_ = {bookmarkPath_, kind_ == "daisy" ? position_.fragment : 0, bookmarkPos_};
}

// Accepts a row read by one of the seeks as the chosen bookmark. Everything is checked before the
// first member changes, so a refused row leaves the earlier choice intact.
bool cBkmMp3Doc::takeFound(const std::string& utf8Name, int64_t id, int64_t pos, int64_t fragment,
                           bool isDaisy, const char* operation) {
  // The name is converted before it is checked, so the test sees the very characters that go into
  // the path.
  const std::string name = utf8_to_cp1251_str(utf8Name);
  if (!isPlainName(name) || id <= 0 || !inUint32(pos) || (isDaisy && !inUint32(fragment))) {
    sdlog_error("%s: bookmark row refused (id %lld, position %lld)", operation,
                static_cast<long long>(id), static_cast<long long>(pos));
    return false;
  }
  // The stored name has no folder. It gets the folder of the current file, and a file in the
  // medium's root gets no leading slash.
  const std::string folder = path_parent(position_.relativePath);
  bookmarkPath_ = (folder.empty() ? folder : path_add_slash(folder)) + name;
  bookmarkPos_ = static_cast<uint32_t>(pos);
  bookmarkId_ = id;
  if (isDaisy)
    bookmarkFragment_ = static_cast<uint32_t>(fragment);
  labelPlace_ = {bookmarkPath_, isDaisy ? bookmarkFragment_ : 0, bookmarkPos_};
  return true;
}

// Joins the kind's SELECT with the condition of the step. The MP3 and DAISY conditions start with
// WHERE, while those of a document continue a WHERE that its SELECT already has, so the two parts
// cannot be mixed between kinds. Preparing may throw, so the call belongs inside a try block.
bool cBkmMp3Doc::prepareSeek(const std::string& select, const SeekStatements& statements, int step) {
  const int index = seekIndex(step);
  if (index < 0)
    return false;
  pSql_->Prepare(select + statements[static_cast<size_t>(index)]);
  return true;
}

// Moves the choice to another bookmark and returns 1, or returns 0 and keeps the old one when
// there is no such bookmark, the row is refused or the database fails. The flag matters for the
// step to the previous bookmark here, and in its own way for DAISY; documents do not use it.
int cBkmMp3Doc::seek(int step, bool flag, int64_t number) {
  if (kind_ == "daisy")
    return _daisy_seek(step, flag, number);
  if (kind_ == "doc")
    return _doc_seek(step, number);
  const char* const op = "cBkmMp3Doc::seek";
  if (seekIndex(step) < 0)
    return 0;
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  const std::string base =
      "SELECT [FILES].[filename], [BOOKMARKS].[bookmark_pos], [BOOKMARKS].[bookmark_id] FROM [mp3_files] AS FILES JOIN [mp3_bookmarks] AS BOOKMARKS ON [FILES].[id]=[BOOKMARKS].[filename_id] ";
  const int64_t index = static_cast<int64_t>(position_.file.dirIndex);
  try {
    if (!prepareSeek(base, kMp3Seek, step))
      return 0;
    // Only these steps have parameters; the first and last bookmark are found without any, and
    // binding one there would raise an error.
    if (step == 0 || step == 1) {
      pSql_->BindInt64(1, index);
      pSql_->BindInt64(2, position_.offset);
    } else if (step == 7) {
      pSql_->BindInt64(1, number);
    }
    // The first row is the nearest bookmark before the position. With bookmarks at 100 and 200 in
    // the same file and the position at 205, the flag skips 200 and gives 100; if 200 were the
    // only one, nothing would be found.
    bool row = pSql_->Step();
    // Standing at a bookmark, the book asks for the one before it.
    if (row && step == 0 && flag)
      row = pSql_->Step();
    if (!row)
      return 0;
    // The column order differs between the SELECTs of the three kinds, so the indexes here belong
    // to this one: 1 is the position and 2 the number.
    const bool ok = takeFound(pSql_->GetColumnString(0), pSql_->GetColumnInt64(2),
                              pSql_->GetColumnInt64(1), 0, false, op);
    pSql_->Finalize();
    return ok ? 1 : 0;
  } catch (const SQLiteException& e) {
    logException(op, e);
    return 0;
  }
}

int cBkmMp3Doc::_daisy_seek(int step, bool flag, int64_t number) {
  const char* const op = "cBkmMp3Doc::_daisy_seek";
  if (seekIndex(step) < 0)
    return 0;
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  const std::string base =
      "SELECT [FILES].[filename], [BOOKMARKS].[bookmark_id], [BOOKMARKS].[fragment], [BOOKMARKS].[bookmark_pos] FROM [daisy_files] AS FILES JOIN [daisy_bookmarks2] AS BOOKMARKS ON [FILES].[id]=[BOOKMARKS].[filename_id] ";
  // With the flag the search starts from the last chosen bookmark instead of the playing position.
  // The comparison is strict, so that bookmark itself is not found again and no second row has to
  // be read.
  const int64_t fragment = flag ? bookmarkFragment_ : position_.fragment;
  const int64_t offset = flag ? bookmarkPos_ : position_.offset;
  try {
    if (!prepareSeek(base, kDaisySeek, step))
      return 0;
    if (step == 0 || step == 1) {
      pSql_->BindInt64(1, fragment);
      pSql_->BindInt64(2, offset);
    } else if (step == 7) {
      pSql_->BindInt64(1, number);
    }
    if (!pSql_->Step())
      return 0;
    const bool ok = takeFound(pSql_->GetColumnString(0), pSql_->GetColumnInt64(1),
                              pSql_->GetColumnInt64(3), pSql_->GetColumnInt64(2), true, op);
    pSql_->Finalize();
    return ok ? 1 : 0;
  } catch (const SQLiteException& e) {
    logException(op, e);
    return 0;
  }
}

// Searches the current document alone: its name is ?1 in the SELECT itself, so it is bound for
// each step, while ?2 exists only for steps 0, 1 and 7.
int cBkmMp3Doc::_doc_seek(int step, int64_t number) {
  const char* const op = "cBkmMp3Doc::_doc_seek";
  if (seekIndex(step) < 0)
    return 0;
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  const std::string name = cp1251_to_utf8_str(position_.file.name);
  const std::string base =
      "SELECT [BOOKMARKS].[bookmark_pos], [BOOKMARKS].[bookmark_id] FROM [doc_files] AS FILES JOIN [doc_bookmarks] AS BOOKMARKS ON [FILES].[id]=[BOOKMARKS].[filename_id] WHERE ([FILES].[filename]=?1)";
  try {
    if (!prepareSeek(base, kDocSeek, step))
      return 0;
    if (step == 0 || step == 1)
      pSql_->BindInt64(2, position_.offset);
    else if (step == 7)
      pSql_->BindInt64(2, static_cast<int32_t>(number & 0xffffffff));
    pSql_->BindText(1, name);
    if (!pSql_->Step())
      return 0;
    // The name comes from the position and not from a column, because the WHERE clause admits no
    // other file.
    const bool ok = takeFound(name, pSql_->GetColumnInt64(1), pSql_->GetColumnInt64(0), 0, false, op);
    pSql_->Finalize();
    return ok ? 1 : 0;
  } catch (const SQLiteException& e) {
    logException(op, e);
    return 0;
  }
}

// Returns -1 when the database cannot be opened and 0 when the query fails, so a 0 does not prove
// that there are no bookmarks.
int cBkmMp3Doc::count() {
  if (!_openDb())
    return -1;
  cCloseGuard guard(pSql_, pDatabase_);
  // Documents are counted one by one even when the object is folder-wide, in line with their
  // seeks, which stay within one file.
  const bool perFile = kind_ == "doc" || !folderWide_;
  std::string sql = "SELECT COUNT(*) FROM [" + table("files") + "] AS FILES JOIN [" +
                    table("bookmarks") + "] AS BOOKMARKS ON [FILES].[id]=[BOOKMARKS].[filename_id]";
  if (perFile)
    sql += " WHERE [FILES].[filename]=?";
  try {
    pSql_->Prepare(sql);
    if (perFile)
      pSql_->BindText(1, cp1251_to_utf8_str(position_.file.name));
    const int64_t total = pSql_->Step() ? pSql_->GetColumnInt64(0) : 0;
    pSql_->Finalize();
    return total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(total);
  } catch (const SQLiteException& e) {
    logException("cBkmMp3Doc::count", e);
    return 0;
  }
}

// The file is looked for before opening, since opening would create a database just to empty it. A
// missing one counts as success, as there is nothing to delete.
int cBkmMp3Doc::deleteAllBookmarks(bool wholeFolder) {
  if (!deviceFileExists(path_add_slash(bookmarksFolder()) + kDbName))
    return 1;
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  // Either the object's own folder-wide flag or the caller's wish is enough to empty the table for
  // the whole folder.
  const bool perFile = !folderWide_ && !wholeFolder;
  try {
    // The bookmark rows go with their file rows through the cascading foreign key.
    pSql_->Prepare("DELETE FROM [" + table("files") + "]" +
                   (perFile ? " WHERE [filename] = ?" : ""));
    if (perFile)
      pSql_->BindText(1, cp1251_to_utf8_str(position_.file.name));
    pSql_->StepAndFinalize();
    return 1;
  } catch (const SQLiteException& e) {
    logException("cBkmMp3Doc::deleteAllBookmarks", e);
    return 0;
  }
}

// Deletes the chosen bookmark together with its voice label. Returns 0 when none is chosen (-1) or
// something fails, and 1 when the database does not exist.
int cBkmMp3Doc::deleteLastBookmark() {
  if (bookmarkId_ == -1)
    return 0;
  // The label goes first, while the number and place that form its file name are still known. If
  // it cannot be deleted the bookmark stays too, so no label is left without its bookmark.
  if (!deleteVoiceLabel())
    return 0;
  if (!deviceFileExists(dbPath()))
    return 1;
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  try {
    const int64_t rowId = fileRowId();
    // DAISY too is deleted by number: the present position may lie elsewhere than the
    // bookmark the user chose.
    pSql_->Prepare("DELETE FROM [" + table("bookmarks") +
                   "] WHERE [filename_id] = ? AND [bookmark_id] = ?");
    pSql_->BindInt64(1, rowId);
    pSql_->BindInt64(2, bookmarkId_);
    pSql_->StepAndFinalize();
    // Numbers given out start at 1, so 0 matches no such row, and the emptied place makes the
    // label paths empty.
    bookmarkId_ = 0;
    labelPlace_ = {};
    return 1;
  } catch (const SQLiteException& e) {
    logException("cBkmMp3Doc::deleteLastBookmark", e);
    return 0;
  }
}

// Document numbers repeat from file to file, so the file's row id has to narrow the deletion; the
// number alone would also hit other documents' bookmarks.
int cBkmMp3Doc::_deleteCurrent_doc() {
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  if (bookmarkId_ == -1)
    return 0;
  try {
    const int64_t rowId = fileRowId();
    if (rowId == -1)
      return 0;
    pSql_->Prepare("DELETE FROM [doc_bookmarks] WHERE [filename_id] = ? AND [bookmark_id] = ?");
    pSql_->BindInt64(1, rowId);
    pSql_->BindInt64(2, bookmarkId_);
    pSql_->StepAndFinalize();
    return 1;
  } catch (const SQLiteException& e) {
    logException("cBkmMp3Doc::_deleteCurrent_doc", e);
    return 0;
  }
}

int cBkmMp3Doc::deleteCurrent() {
  if (kind_ == "doc")
    return _deleteCurrent_doc();
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  if (bookmarkId_ == -1)
    return 0;
  try {
    // For MP3 and DAISY the number is the table's primary key, so it identifies the row without
    // the file.
    pSql_->Prepare("DELETE FROM [" + table("bookmarks") + "] WHERE [bookmark_id]=?");
    pSql_->BindInt64(1, bookmarkId_);
    pSql_->StepAndFinalize();
    // With the number and the place gone, the label's path can no longer be formed. This method
    // leaves the label file alone, so a caller that wants it removed has to call deleteVoiceLabel
    // first.
    bookmarkId_ = -1;
    labelPlace_ = {};
    return 1;
  } catch (const SQLiteException& e) {
    logException("cBkmMp3Doc::deleteCurrent", e);
    return 0;
  }
}

// Appends the current file's numbers in ascending order. The list is not emptied first, and after
// a failure it may hold the numbers read so far.
int cBkmMp3Doc::bkmGetIdList(std::vector<int64_t>& ids) {
  if (!_openDb())
    return 0;
  cCloseGuard guard(pSql_, pDatabase_);
  try {
    pSql_->Prepare("SELECT [BOOKMARKS].[bookmark_id] \nFROM [" + table("bookmarks") +
                   "] AS BOOKMARKS \nJOIN [" + table("files") +
                   "] AS FILES \nON [FILES].[id]=[BOOKMARKS].[filename_id] \nWHERE "
                   "[FILES].[filename]=? \nORDER BY [BOOKMARKS].[bookmark_id] ASC");
    pSql_->BindText(1, cp1251_to_utf8_str(position_.file.name));
    while (pSql_->Step())
      ids.push_back(pSql_->GetColumnInt64(0));
    pSql_->Finalize();
    return 1;
  } catch (const SQLiteException& e) {
    logException("cBkmMp3Doc::bkmGetIdList", e);
    return 0;
  }
}

// The path of the bookmark's own label, or empty when no bookmark is chosen. The hashed text is
// the medium's id, path, fragment, position and number on separate lines, so number 3 at position
// 5000 of an MP3 ends in 0, 5000 and #3. Changing any part of this format would cut existing
// labels off from their bookmarks.
std::string cBkmMp3Doc::voiceLabelPath() const {
  if (bookmarkId_ == -1 || labelPlace_.path.empty())
    return {};
  // The number with the place: a number used again after a deletion, or a second DAISY
  // bookmark at the same place, is another bookmark with a label of its own.
  const std::string bookmark = position_.mediumId + "\n" + labelPlace_.path + "\n" +
                               std::to_string(labelPlace_.fragment) + "\n" +
                               std::to_string(labelPlace_.pos) + "\n#" + std::to_string(bookmarkId_);
  return std::string(kVoiceLabelFolder) + md5_hex(bookmark) + ".mp3";
}

// The same name without the number, for labels stored by place alone; existingVoiceLabel falls
// back on it.
std::string cBkmMp3Doc::placeVoiceLabelPath() const {
  if (bookmarkId_ == -1 || labelPlace_.path.empty())
    return {};
  const std::string place = position_.mediumId + "\n" + labelPlace_.path + "\n" +
                            std::to_string(labelPlace_.fragment) + "\n" +
                            std::to_string(labelPlace_.pos);
  return std::string(kVoiceLabelFolder) + md5_hex(place) + ".mp3";
}

std::string cBkmMp3Doc::existingVoiceLabel() const {
  // The order matters: the bookmark's own label wins over the one kept for its place.
  for (const std::string& path : {voiceLabelPath(), placeVoiceLabelPath()}) {
    if (!path.empty() && deviceFileExists(path))
      return path;
  }
  return {};
}

bool cBkmMp3Doc::hasVoiceLabel() const {
  return !existingVoiceLabel().empty();
}

// Both possible files are deleted, because existingVoiceLabel would otherwise fall back on the
// remaining one and the bookmark would still have a label.
int cBkmMp3Doc::deleteVoiceLabel() {
  for (const std::string& path : {voiceLabelPath(), placeVoiceLabelPath()}) {
    // An empty path and a file that is already gone both count as done; only a real failure ends
    // the loop with 0.
    if (path.empty() || win_delete_file_a(path.c_str()) || isMissing(GetLastError()))
      continue;
    io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "DeleteFileA", true);
    return 0;
  }
  return 1;
}

// Plays the label at the stored narrator rate and saves the rate it ended with, so a change made
// during playback carries over to the next label. Returns 0 when there is no label.
int cBkmMp3Doc::playVoiceLabel() const {
  const std::string label = existingVoiceLabel();
  if (label.empty())
    return 0;
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  const int stored = settings->getInt("rate_aloud", kRateAloudDefault);
  cPlayFile3 player;
  player.setIgnoreKeys(kIgnoreEveryKey);
  // The setting may hold any integer, so it is brought into 0 to 15 before the player gets it.
  player.setRate(std::clamp(stored, 0, kMaxRate));
  player.play(label.c_str(), 0, 0, false, false, 0, 0, 0, -1);
  // An offset of 12 gives 16, which is out of range: the limit is signalled and 15 is stored. In
  // the same way an offset of -5 gives -1 and is stored as 0.
  const int rate = player.m_rateOffset + kPlayerNormalRate;
  if (rate != std::clamp(rate, 0, kMaxRate))
    player.rateLimitSignal();
  settings->setInt("rate_aloud", std::clamp(rate, 0, kMaxRate), true);
  return 1;
}

// A voice label takes the place of the spoken number. Without one the number is added only on
// request, so with sayNumber false the phrase may come back unchanged.
cComplexPhrase& cBkmMp3Doc::appendBookmarkName(cComplexPhrase& phrase, bool sayNumber) const {
  const std::string label = existingVoiceLabel();
  if (!label.empty()) {
    phrase.appendFile(label.c_str());
    return phrase;
  }
  if (!sayNumber)
    return phrase;
  phrase.appendMessage("MSGID_NUMBER");
  // The 64-bit path keeps large numbers whole; a negative one, such as -1 for no bookmark, would
  // turn into a huge value as uint64_t and goes through the signed call.
  if (bookmarkId_ >= 0)
    append_cardinal(phrase, static_cast<uint64_t>(bookmarkId_), 0);
  else
    phrase.appendNumber(static_cast<int>(bookmarkId_), 0);
  return phrase;
}
