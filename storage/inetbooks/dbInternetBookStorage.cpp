/*
 * Keeps the shelf of internet books in the inet_fav_books table, together with the cached files
 * that belong to them. Reads go through readRows and writes through the wrapper's execute, except
 * where iBook_Append needs a transaction and iBook_GetIncompleteList runs its own statement. A
 * book's content text is stored whole and parsed again when its fragments or title file are
 * needed, so files have to be deleted while the row still exists. The columns shelve_status,
 * marked_offline and is_offline together decide which lists show a book, and the settings table
 * remembers the last played book of each list.
 */
#include "storage/inetbooks/dbInternetBookStorage.h"

#include "app/hooks/sound_hooks.h"
#include "app/log/sdlog.h"
#include "app/text/debug_output.h"
#include "app/win32any/file_io.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/cWaitSound.h"
#include "storage/inetbooks/inetbook_hooks.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <cstdlib>
#include <ctime>
#include <functional>

using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

const char* const kSource = "dbInternetBookStorage";
const char* const kDbError = "MSGID_DB_ERROR";

// The system's "file not found" and "path not found": a cache file that is not there needs
// no deletion.
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorPathNotFound = 3;

// What a reader of one of the three lists keeps: the setting of its last played book and
// the condition that selects its books (bound to the status "on the shelf").
struct ListQuery {
  const char* setting;
  const char* condition;
};

// Each condition holds exactly one placeholder, which iBook_GetIds binds to the shelf status; a
// new condition must keep to that. The setting names are stored in the database, so renaming one
// loses the remembered book of that list. An unknown kind is treated as the full list.
ListQuery listQuery(int listKind) {
  switch (listKind) {
  case eInetListOffline:
    // Marked for offline use but not yet fetched; iBook_SetOffline later moves such a book to the
    // downloaded list.
    return {"last_ibook_played_list_offline",
            "WHERE ([marked_offline] = 1) AND ([shelve_status] = ?) AND ([is_offline]=0)"};
  case eInetListDownloaded:
    return {"last_ibook_played_list_downloaded",
            "WHERE ([marked_offline]<>0) AND ([is_offline]<>0) AND ([shelve_status] = ?)"};
  default:
    return {"last_ibook_played_list_all", "WHERE [shelve_status] = ?"};
  }
}

// Runs a read: every row goes to `onRow` until it returns false. False after a database
// failure, which has been reported under `function`.
bool readRows(cCompexDbWrapper* wrapper, const char* function, const std::string& sql,
              const DbParams& params, const std::function<bool(SQLiteStatement&)>& onRow) {
  return db_read_rows(wrapper, function, kSource, sql, params, onRow, eDbReadSayError);
}

// Column 0 of the first row into `value` (0 without a row or for NULL); false after a
// failure, which has been reported, with `value` unchanged.
bool readValue(cCompexDbWrapper* wrapper, const char* function, const std::string& sql,
               const DbParams& params, int64_t& value) {
  // The row goes into a local first, so that a failure after it was read cannot leave a
  // half-trusted number in the caller's variable.
  int64_t read = 0;
  if (!readRows(wrapper, function, sql, params, [&](SQLiteStatement& statement) {
        read = statement.GetColumnInt64(0);
        // One row is enough, so the read is ended here.
        return false;
      }))
    return false;
  value = read;
  return true;
}

// Column 0 of the first row; 0 without a row, for NULL or after a failure.
int64_t readValueOrZero(cCompexDbWrapper* wrapper, const char* function, const std::string& sql,
                        const DbParams& params) {
  int64_t value = 0;
  readValue(wrapper, function, sql, params, value);
  return value;
}

// 1 when the count query finds a row, else 0.
int countIsNonZero(cCompexDbWrapper* wrapper, const char* function, const std::string& sql,
                   uint32_t id) {
  // The values are bound by position, so the query must name the id before the shelf status. A
  // database failure also gives 0, which callers see as "no".
  return readValueOrZero(wrapper, function, sql, {id, eShelveOnShelf}) != 0 ? 1 : 0;
}

uint32_t columnUnsigned(SQLiteStatement& statement, int column) {
  // Keeps the low 32 bits: a stored -1 would come back as 4294967295, and NULL as 0.
  return static_cast<uint32_t>(statement.GetColumnInt64(column));
}

uint64_t columnSize(SQLiteStatement& statement, int column) {
  return static_cast<uint64_t>(statement.GetColumnInt64(column));
}

// Deletes one file of a book; a missing file is no failure, any other is reported and
// logged under the system call's name.
void deleteBookFile(const std::string& path) {
  if (win_delete_file_a(path.c_str()))
    return;
  // The error code is fetched straight after the failed call, before another system call can
  // replace it.
  const DWORD error = GetLastError();
  if (error == kErrorFileNotFound || error == kErrorPathNotFound)
    return;
  io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "DeleteFileA", true);
}

bool deviceFileExists(const std::string& path) {
  // Any failure to read the attributes counts as "not there", whatever its cause; a directory
  // counts as existing.
  return win_get_file_attributes_a(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Fetches a stored book's title recording; the guid has been checked to name a file. The
// hook's result (1 also without a web client, which fetches nothing).
int downloadTitle(const std::string& url, const std::string& path) {
  // A local copy of the hooks is used, so the function tested for presence is the one called, even
  // if the hooks are replaced in between.
  const InetBookHooks hooks = inetbook_hooks().get();
  if (!hooks.getWebFile) {
    sdlog_debug("%s: no web client, title %s not fetched", "dbInternetBookStorage::iBook_Append",
                path.c_str());
    return 1;
  }
  const int result = hooks.getWebFile(url, path);
  debug_output_printf(1251, false, "GetWebFile res = %d\n", result);
  return result;
}

}  // namespace

dbInternetBookStorage* dbInternetBookStorage::getInstance() {
  // Built on the first call, with the wrapper obtained at that moment; the language makes this
  // initialisation safe between threads.
  static dbInternetBookStorage instance(cCompexDbWrapper::getInstance());
  return &instance;
}

dbInternetBookStorage::dbInternetBookStorage(cCompexDbWrapper* wrapper) : m_wrapper(wrapper) {}

int dbInternetBookStorage::iBook_count() {
  // Stays -1 when the read fails, because readValue then leaves it alone. An empty shelf gives 0,
  // so callers can tell the two apart.
  int64_t count = -1;
  readValue(m_wrapper, "dbInternetBookStorage::iBook_count",
            "SELECT COUNT([id]) FROM [inet_fav_books] WHERE ([shelve_status]=1) OR "
            "([shelve_status]=2)",
            {}, count);
  return static_cast<int>(count);
}

bool dbInternetBookStorage::iBook_GetAll(const std::string& libref, int bookType,
                                         std::vector<InetBookShelfEntry>& out) {
  out.clear();
  const bool read = readRows(
      m_wrapper, "dbInternetBookStorage::iBook_GetAll",
      "SELECT [libref], [content_id], [guid], [shelve_status] FROM [inet_fav_books] "
      "WHERE [libref]= ? AND BOOKTYPE=? ORDER BY [id] ASC",
      {libref, bookType}, [&](SQLiteStatement& statement) {
        out.push_back({statement.GetColumnString(0), statement.GetColumnString(1),
                       statement.GetColumnString(2), statement.GetColumnInt(3)});
        return true;
      });
  // Rows may have arrived before the failure; they are dropped so that a false result comes with
  // an empty list and not a partial one.
  if (!read)
    out.clear();
  return read;
}

bool dbInternetBookStorage::iBook_GetAll(std::vector<InetBookCacheEntry>& out) {
  out.clear();
  // Takes every row whatever its shelf status and asks for no order, so callers must not rely on
  // one. The id is not selected and keeps its default in each entry.
  const bool read = readRows(
      m_wrapper, "dbInternetBookStorage::iBook_GetAll",
      "SELECT [guid],[lgk_content],[last_accessed],[marked_offline] FROM [inet_fav_books] ", {},
      [&](SQLiteStatement& statement) {
        InetBookCacheEntry entry;
        entry.guid = statement.GetColumnString(0);
        entry.content = statement.GetColumnString(1);
        entry.lastAccessed = statement.GetColumnInt64(2);
        // SQLite reads NULL as 0, so a book whose mark was never set counts as not marked.
        entry.markedOffline = statement.GetColumnInt(3) != 0;
        out.push_back(std::move(entry));
        return true;
      });
  if (!read)
    out.clear();
  return read;
}

bool dbInternetBookStorage::iBook_GetAll(std::vector<InetBookDownloadEntry>& out) {
  out.clear();
  const bool read = readRows(
      m_wrapper, "dbInternetBookStorage::iBook_GetAll",
      "SELECT [id],[lgk_content],[download_info],[total_size],[downloaded] FROM "
      "[inet_fav_books] ",
      {}, [&](SQLiteStatement& statement) {
        InetBookDownloadEntry entry;
        entry.id = columnUnsigned(statement, 0);
        entry.content = statement.GetColumnString(1);
        entry.downloadInfo = statement.GetColumnString(2);
        // The sizes are stored as signed 64-bit numbers and turned back to unsigned here, the
        // reverse of the casts in iBook_UpdateIncompleteBook.
        entry.totalSize = columnSize(statement, 3);
        entry.downloaded = columnSize(statement, 4);
        out.push_back(std::move(entry));
        return true;
      });
  if (!read)
    out.clear();
  return read;
}

int dbInternetBookStorage::iBook_UpdateStatus(const std::string& libref,
                                              const std::string& contentId, int status) {
  // The values follow the order of the placeholders, so the new status comes before the two keys.
  // To SQLite an UPDATE that matches no row is not an error.
  return m_wrapper->execute("UPDATE [inet_fav_books] SET [shelve_status] = ? WHERE "
                            "([libref]= ?) AND ([content_id]=?)",
                            "dbInternetBookStorage::iBook_UpdateStatus",
                            {status, libref, contentId})
             ? 1
             : 0;
}

int dbInternetBookStorage::iBook_Status(const std::string& libref, const std::string& contentId) {
  // 0 stands alike for a missing book, a NULL status and a failed read.
  return static_cast<int>(readValueOrZero(m_wrapper, "dbInternetBookStorage::iBook_Status",
                                          "SELECT [shelve_status] FROM [inet_fav_books] WHERE "
                                          "([libref]= ?) AND ([content_id]=?)",
                                          {libref, contentId}));
}

// Works in three stages: a transaction that looks for the book, writes it and checks that its
// content parses; then the title download; then the spoken result. Failures in the first stage
// return 0, while a failed title download still returns 1 and shows up in titleFetch alone.
int dbInternetBookStorage::iBook_Append(const InetBookRecord& record, int bookType,
                                        int shelveStatus, bool quiet, int* titleFetch) {
  // Set before anything can fail, so the caller reads 1 whenever no download was tried: after an
  // early return, without a title address, or with a guid that names no file.
  if (titleFetch != nullptr)
    *titleFetch = 1;
  const char* const function = "dbInternetBookStorage::iBook_Append";
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  bool existed = false;
  SQLiteStatement statement(m_wrapper->getDatabase());
  // Tells the handler below whether there is a transaction to undo; a failure in BeginTransaction
  // itself leaves it false.
  bool inTransaction = false;
  try {
    statement.BeginTransaction();
    inTransaction = true;
    // Has to run before the insert, after which the book would be found in any case.
    db_prepare_bound(statement,
                     "SELECT COUNT(content_id) FROM [inet_fav_books] WHERE ([libref]= ?) AND "
                     "([content_id]=?)",
                     {record.libref, record.contentId});
    existed = statement.FetchRow() && statement.GetColumnInt(0) != 0;
    statement.Finalize();

    // Where a unique key collides, SQLite's REPLACE deletes the old row and inserts a new one.
    // Columns not listed here, such as the fragment, the offline mark and the download state, then
    // return to their defaults.
    db_prepare_bound(statement,
                     "INSERT OR REPLACE INTO [inet_fav_books] ([guid], [size],  [position], "
                     "[name], [author], [booktype], [lgk_content], [last_accessed], [libref], "
                     "[shelve_status], [content_id]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ",
                     {record.guid, record.size, 0, record.name, record.author, bookType,
                      record.content, now, record.libref, shelveStatus, record.contentId});
    statement.StepAndFinalize();

    // Read right after the insert on the same connection, since a further insert would change the
    // answer.
    const int64_t id = statement.QueryInt64("SELECT last_insert_rowid()", -1);
    std::vector<InetBookFragment> fragments;
    std::string playlistGuid;
    // The parsed fragments are thrown away; the parse is a check made while the row can still be
    // undone. A result of 0 or less removes the row again, so a book whose content does not parse
    // is not kept.
    if (parseBookContentHttp(static_cast<uint32_t>(id), record.content, fragments,
                             playlistGuid) <= 0) {
      statement.Finalize();
      // The flag is still true here, so if this ROLLBACK throws, the handler below tries it once
      // more and reports the error.
      statement.ExecuteSql("ROLLBACK;");
      return 0;
    }
    statement.CommitTransaction();
    inTransaction = false;
  } catch (const SQLiteException& e) {
    statement.Finalize();
    if (inTransaction) {
      try {
        statement.ExecuteSql("ROLLBACK;");
      } catch (const SQLiteException&) {
        // SQLite has already ended a transaction that failed this way.
      }
    }
    db_error_log(function, kSource, __LINE__, e.GetReport());
    sound_hook_say(kDbError, true);
    return 0;
  }

  // Committed first: the transfer must not hold the database's write lock.
  if (!record.titleUrl.empty()) {
    const std::string titlePath = inet_book_title_path(record.guid);
    if (titlePath.empty())
      sdlog_error("%s: guid '%s' names no title file", function, record.guid.c_str());
    else if (const int fetched = downloadTitle(record.titleUrl, titlePath); titleFetch != nullptr)
      *titleFetch = fetched;
  }
  // Both messages follow a successful write: the first means that a row with these keys was
  // already there before it.
  if (!quiet)
    SayMessageOrSignal(existed ? "MSGID_ALREAD_EXIST" : "MSGID_APPENDED", true);
  return 1;
}

// An empty result covers a missing book, a NULL content and a failed read. In the first and last
// case no row arrives and downloadInfo keeps what the caller had in it, so clear it beforehand if
// that matters.
std::string dbInternetBookStorage::GetLgkContent2(uint32_t id, std::string& downloadInfo) {
  std::string content;
  readRows(m_wrapper, "dbInternetBookStorage::GetLgkContent2",
           "SELECT [lgk_content], [download_info] FROM [inet_fav_books] WHERE [id]=?", {id},
           [&](SQLiteStatement& statement) {
             content = statement.GetColumnString(0);
             downloadInfo = statement.GetColumnString(1);
             return false;
           });
  return content;
}

// The same read as GetLgkContent2, for callers that know the library's keys and not the row id.
// iBook_Delete uses it to learn which files to remove.
std::string dbInternetBookStorage::GetLgkContent2ByLibrefAndContentId(const std::string& libref,
                                                                      const std::string& contentId,
                                                                      std::string& downloadInfo) {
  std::string content;
  readRows(m_wrapper, "dbInternetBookStorage::GetLgkContent2ByLibrefAndContentId",
           "SELECT [lgk_content], [download_info] FROM [inet_fav_books] WHERE [libref]=? AND "
           "[content_id]=?",
           {libref, contentId}, [&](SQLiteStatement& statement) {
             content = statement.GetColumnString(0);
             downloadInfo = statement.GetColumnString(1);
             return false;
           });
  return content;
}

void dbInternetBookStorage::deleteFragmentCache(const std::vector<InetBookFragment>& fragments) {
  // Files that were never cached are passed over by deleteBookFile, so a partly cached book needs
  // no special care.
  for (const InetBookFragment& fragment : fragments)
    deleteBookFile(inet_book_cache_path(fragment.link));
}

void dbInternetBookStorage::iBook_MarkForDelete(uint32_t id) {
  // Row and files stay in place. The changed status takes the book out of the lists that ask for
  // books on the shelf and, unless it is marked offline, brings it into iBook_getCleanableList.
  m_wrapper->execute("UPDATE [inet_fav_books] SET [shelve_status] = ? WHERE [id]=?",
                     "dbInternetBookStorage::iBook_MarkForDelete", {eShelveToRemove, id});
}

// Removes the files first and the row last, because the file paths can be worked out only from the
// content stored in that row.
int dbInternetBookStorage::iBook_Delete(const std::string& libref, const std::string& contentId) {
  {
    // Kind 1 is the beep that no gate holds back, started at once. The inner block limits its life
    // to the file work, so it is gone before the row is deleted.
    cWaitSound wait(1, true);
    std::string downloadInfo;
    const std::string content =
        GetLgkContent2ByLibrefAndContentId(libref, contentId, downloadInfo);
    if (!content.empty()) {
      std::vector<InetBookFragment> fragments;
      std::string guid;
      // The id is passed as 0 because just the links and the guid are used from this parse.
      parseBookContentHttp(0, content, fragments, guid);
      for (const InetBookFragment& fragment : fragments) {
        const std::string path = inet_book_cache_path(fragment.link);
        // The check keeps the log to files that are present. Should one vanish before the
        // deletion, deleteBookFile accepts that as well.
        if (!deviceFileExists(path))
          continue;
        sdlog_message("dbInternetBookStorage::iBook_Delete(389)\xd3\xe4\xe0\xeb\xff\xfe \xf4\xe0\xe9\xeb %s", path.c_str());
        deleteBookFile(path);
      }
      const std::string titlePath = inet_book_title_path(guid);
      // An empty path means that the guid names no title file, so there is nothing to look for.
      if (!titlePath.empty() && deviceFileExists(titlePath)) {
        sdlog_message("dbInternetBookStorage::iBook_Delete(410)\xd3\xe4\xe0\xeb\xff\xfe \xf4\xe0\xe9\xeb %s", titlePath.c_str());
        deleteBookFile(titlePath);
      }
    }
    wait.stop(true);
  }
  // Runs even when no content was found, so a row with empty content can still be removed.
  return m_wrapper->execute(
             "DELETE FROM [inet_fav_books] WHERE ([libref]= ?) AND ([content_id]=?)",
             "dbInternetBookStorage::iBook_Delete", {libref, contentId})
             ? 1
             : 0;
}

std::vector<InetBookPosition> dbInternetBookStorage::iBook_GetIds(int listKind, uint32_t& lastId) {
  const char* const function = "dbInternetBookStorage::iBook_GetIds";
  // Remains 0 when the list is empty or when either read fails, which tells the caller that there
  // is no book to resume.
  lastId = 0;
  const ListQuery query = listQuery(listKind);
  std::vector<InetBookPosition> positions;
  const bool read = readRows(
      m_wrapper, function,
      std::string("SELECT [id], [fragment], [offset] FROM [inet_fav_books] ") + query.condition +
          " ORDER BY [id] ASC",
      {eShelveOnShelf}, [&](SQLiteStatement& statement) {
        positions.push_back({columnUnsigned(statement, 0), columnUnsigned(statement, 1),
                             columnUnsigned(statement, 2)});
        return true;
      });
  // After a failed read the returned list may hold the rows that came before the failure.
  if (!read || positions.empty())
    return positions;

  std::string stored;
  if (!readRows(m_wrapper, function, "SELECT [val] FROM [settings] WHERE [param] = ?",
                {query.setting}, [&](SQLiteStatement& statement) {
                  stored = statement.GetColumnString(0);
                  return false;
                }))
    return positions;
  // Gives 0 when nothing is stored or the text is not a number, and the first book is then chosen
  // below unless a book has that id.
  const uint32_t storedId = static_cast<uint32_t>(std::strtoul(stored.c_str(), nullptr, 10));
  // The first book is the fallback for a remembered book that has left the list. With ids 4, 7 and
  // 9, a stored 7 gives 7, while a stored 5 matches nothing and gives 4.
  lastId = positions.front().id;
  for (const InetBookPosition& position : positions) {
    if (position.id == storedId)
      lastId = storedId;
  }
  return positions;
}

void dbInternetBookStorage::iBook_SavePlayPos(int listKind, uint32_t id, uint32_t fragment,
                                              uint32_t offset) {
  const char* const function = "dbInternetBookStorage::iBook_SavePlayPos";
  // The position belongs to the book and the last played id to the list, so a book shown in two
  // lists has one shared position. The two writes are separate statements, and the second runs
  // even if the first fails.
  m_wrapper->execute("UPDATE [inet_fav_books] SET [fragment]=?, [offset]=? WHERE [id]=?",
                     function, {fragment, offset, id});
  m_wrapper->execute("INSERT OR REPLACE INTO [settings] ([param], [val]) VALUES(?, ?)", function,
                     {listQuery(listKind).setting, std::to_string(id)});
}

int dbInternetBookStorage::iBook_GetDatabaseId(const std::string& guid) {
  // 0 means no such book or a failed read. Should several rows share the guid, the first one
  // returned wins.
  return static_cast<int>(readValueOrZero(m_wrapper, "dbInternetBookStorage::iBook_GetDatabaseId",
                                          "SELECT [id] FROM [inet_fav_books] WHERE [guid] = ?",
                                          {guid}));
}

// This and the next two queries split the books on the shelf by state: unmarked and not downloaded
// can be marked, marked and not downloaded can be unmarked, and once is_offline is 1 neither is
// possible.
int dbInternetBookStorage::iBook_canMarkPersistent(uint32_t id) {
  return countIsNonZero(m_wrapper, "dbInternetBookStorage::iBook_canMarkPersistent",
                        "SELECT COUNT() FROM [inet_fav_books] WHERE [id]=? AND [marked_offline]=0 "
                        "AND ([is_offline]=0) AND ([shelve_status] = ?)",
                        id);
}

int dbInternetBookStorage::iBook_canUnmarkPersistent(uint32_t id) {
  return countIsNonZero(m_wrapper, "dbInternetBookStorage::iBook_canUnmarkPersistent",
                        "SELECT COUNT() FROM [inet_fav_books] WHERE ([id]=?) AND "
                        "([marked_offline]<>0) AND ([is_offline]=0) AND ([shelve_status]=?)",
                        id);
}

int dbInternetBookStorage::iBook_isCompletelyDownloaded(uint32_t id) {
  return countIsNonZero(m_wrapper, "dbInternetBookStorage::iBook_isCompletelyDownloaded",
                        "SELECT COUNT() FROM [inet_fav_books] WHERE [id]=? AND [is_offline]=1 "
                        "AND ([shelve_status] = ?)",
                        id);
}

// MAX over an empty table is NULL, which reads as 0, so the first number is 1; with 4 as the
// highest the next is 5. A failed read also gives 1.
uint32_t dbInternetBookStorage::iBook_getNextMarkedOfflineOrder() {
  return static_cast<uint32_t>(
             readValueOrZero(m_wrapper, "dbInternetBookStorage::iBook_getNextMarkedOfflineOrder",
                             "SELECT MAX([marked_offline_order]) FROM [inet_fav_books]", {})) +
         1;
}

void dbInternetBookStorage::iBook_markPersistent(uint32_t id, bool flag) {
  const char* const function = "dbInternetBookStorage::iBook_markPersistent";
  if (!flag) {
    // Resetting the order to 0 takes the book out of the MAX that numbers later marks. If orders 1
    // and 2 are in use and 2 is unmarked, the next mark gets 2 again.
    m_wrapper->execute("UPDATE [inet_fav_books] SET [marked_offline] = 0, "
                       "[marked_offline_order] = 0 WHERE [id]=?",
                       function, {id});
    return;
  }
  // Must be read before the update. Marking a book that is already marked gives it a new, higher
  // number and so moves it to the end of the download order.
  const uint32_t order = iBook_getNextMarkedOfflineOrder();
  m_wrapper->execute("UPDATE [inet_fav_books] SET [marked_offline] = 1, [marked_offline_order] = "
                     "? WHERE [id]=?",
                     function, {order, id});
}

bool dbInternetBookStorage::iBook_getCleanableList(std::vector<InetBookCacheEntry>& out) {
  out.clear();
  // Podcasts qualify whatever their status or mark; other books must be both off the shelf and
  // unmarked. The IS NULL tests are needed because comparing NULL with = or <> is never true in
  // SQL, so such rows would be left out.
  const bool read = readRows(
      m_wrapper, "dbInternetBookStorage::iBook_getCleanableList",
      "SELECT [id], [guid],[lgk_content],[last_accessed] FROM [inet_fav_books] WHERE "
      "([booktype]=?) OR ((([shelve_status] IS NULL) OR ([shelve_status] <> ?)) AND "
      "(([marked_offline] IS NULL) OR ([marked_offline] = 0)))",
      {eInetBookPodcast, eShelveOnShelf}, [&](SQLiteStatement& statement) {
        InetBookCacheEntry entry;
        entry.id = columnUnsigned(statement, 0);
        entry.guid = statement.GetColumnString(1);
        entry.content = statement.GetColumnString(2);
        entry.lastAccessed = statement.GetColumnInt64(3);
        out.push_back(std::move(entry));
        return true;
      });
  if (!read)
    out.clear();
  return read;
}

int dbInternetBookStorage::iBook_GetInfo(uint32_t id, InetBookInfo& info) {
  // The condition is pasted into the SQL text, so it must be fixed text with placeholders, and
  // values travel in the parameters.
  return iBook_GetInfo_("[id]=?", {id}, info);
}

int dbInternetBookStorage::iBook_GetInfo_(const char* condition, const DbParams& params,
                                          InetBookInfo& info) {
  // Tells a found book from none, since readRows also succeeds without rows. When nothing is
  // found, info keeps its earlier contents.
  bool found = false;
  readRows(m_wrapper, "dbInternetBookStorage::iBook_GetInfo_",
           std::string("SELECT [id], [guid], [name], [author], [booktype], [lgk_content], "
                       "[marked_offline], [last_accessed], [total_size], [downloaded], "
                       "[fragment], [offset] FROM [inet_fav_books] WHERE ") +
               condition,
           params, [&](SQLiteStatement& statement) {
             info.id = columnUnsigned(statement, 0);
             info.guid = statement.GetColumnString(1);
             info.name = statement.GetColumnString(2);
             info.author = statement.GetColumnString(3);
             // Narrowed to one byte, so types above 255 would not survive.
             info.bookType = static_cast<uint8_t>(statement.GetColumnInt(4));
             info.content = statement.GetColumnString(5);
             info.markedOffline = statement.GetColumnInt(6) != 0;
             info.lastAccessed = columnUnsigned(statement, 7);
             info.totalSize = columnSize(statement, 8);
             info.downloaded = columnSize(statement, 9);
             // 500 of 500 bytes is complete and 200 of 500 is not. Sizes that are both NULL read
             // as 0 and so also compare equal.
             info.complete = info.downloaded == info.totalSize;
             info.fragment = columnUnsigned(statement, 10);
             info.offset = columnUnsigned(statement, 11);
             found = true;
             return false;
           });
  return found ? 1 : 0;
}

// Lists the books still to be fetched in the order in which they were marked. A result of 1 with
// an empty list means there is nothing to download, while 0 means that the read failed.
int dbInternetBookStorage::iBook_GetIncompleteList(std::vector<InetBookIncompleteEntry>& out) {
  out.clear();
  try {
    SQLiteStatement statement(m_wrapper->getDatabase());
    db_prepare_bound(statement,
                     "SELECT  [id], [lgk_content], [author], [name] FROM [inet_fav_books] WHERE "
                     "(([marked_offline] <> 0) AND ([is_offline] == 0)) AND ([shelve_status] = ?) "
                     "ORDER BY [marked_offline_order]",
                     {eShelveOnShelf});
    while (statement.FetchRow()) {
      InetBookIncompleteEntry entry;
      entry.id = columnUnsigned(statement, 0);
      entry.content = statement.GetColumnString(1);
      entry.author = statement.GetColumnString(2);
      entry.name = statement.GetColumnString(3);
      out.push_back(std::move(entry));
    }
    // Done inside the try block, so an error raised on closing is handled like one from reading.
    statement.Finalize();
    return 1;
  } catch (const SQLiteException& e) {
    sdlog_error("dbInternetBookStorage::iBook_GetIncompleteList(1556): exception occured: %s",
                e.GetReport().c_str());
    sound_hook_say(kDbError, true);
    // Drops the entries gathered before the failure, so no download starts from a partial list.
    out.clear();
    return 0;
  }
}

void dbInternetBookStorage::iBook_CleanDownloadInfo(uint32_t id) {
  // The total size is kept. With the byte count back at 0, a book of known size no longer counts
  // as complete in iBook_GetInfo_.
  m_wrapper->execute(
      "UPDATE [inet_fav_books] SET [downloaded]=0, [download_info]=NULL WHERE [id]=?",
      "dbInternetBookStorage::iBook_CleanDownloadInfo", {id});
}

int dbInternetBookStorage::iBook_UpdateIncompleteBook(uint32_t id, uint64_t downloaded,
                                                      uint64_t totalSize,
                                                      const std::string& downloadInfo) {
  // Both sizes are absolute and replace the stored ones, so a caller must pass the running total
  // and not the bytes just received. Reaching the total does not set is_offline; iBook_SetOffline
  // does that.
  return m_wrapper->execute("UPDATE [inet_fav_books] SET [downloaded]=?, [total_size]=?, "
                            "[download_info]=? WHERE [id]=?",
                            "dbInternetBookStorage::iBook_UpdateIncompleteBook",
                            {static_cast<int64_t>(downloaded), static_cast<int64_t>(totalSize),
                             downloadInfo, id})
             ? 1
             : 0;
}

void dbInternetBookStorage::iBook_SetOffline(uint32_t id) {
  // From now on a marked book is left out of iBook_GetIncompleteList and can no longer be unmarked
  // through iBook_canUnmarkPersistent.
  m_wrapper->execute("UPDATE [inet_fav_books] SET [is_offline] = ? WHERE [id] =  ?",
                     "dbInternetBookStorage::iBook_SetOffline", {1, id});
}

uint64_t dbInternetBookStorage::_GetFullDownloadedSize(int bookType) {
  // Adds up finished books alone: with one at 300 of 300 bytes and one at 200 of 500, the sum is
  // 300. Without a match SUM gives NULL, which reads as 0.
  const int64_t bytes = readValueOrZero(
      m_wrapper, "dbInternetBookStorage::_GetFullDownloadedSize",
      "SELECT SUM([downloaded]) FROM [inet_fav_books] WHERE (NOT [downloaded] IS NULL) AND "
      "([downloaded]=[total_size]) AND BOOKTYPE=? ",
      {bookType});
  // A negative sum is cut to 0, because the cast would turn it into an enormous size.
  return bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
}
