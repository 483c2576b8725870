/*
 * Runs the runtime database's small reads and writes, in most methods one SQL statement each,
 * through a single wrapper pointer kept for the program's life. Reads pass through readRows or
 * readFirstRow, whose callbacks copy the columns into the caller's references. Values are bound as
 * parameters, while table and column names that arrive as arguments are compared with a fixed list
 * before they enter the SQL text. The writers of a last played item record the medium through
 * appendMedia first and go no further when that fails. Paths of documents and DAISY books are
 * Windows-1251 on the caller's side and UTF-8 in the database.
 */
#include "storage/kvradb/cDbStorage.h"

#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "storage/win32any/path_utils.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>

using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

const char* const kDbStorageSource = "cDbStorage";

// Callers name tables in arguments; only the program's own names may reach the SQL.
bool isOneOf(const std::string& name, std::initializer_list<const char*> allowed,
             const char* function) {
  // The comparison is exact and minds case: "Books" is refused, although SQLite itself would take
  // it for the table books.
  for (const char* candidate : allowed) {
    if (name == candidate)
      return true;
  }
  sdlog_error("%s: refused table or column '%s'", function, name.c_str());
  return false;
}

// Runs a read: every row goes to `onRow` until it returns false. False after a database
// failure, which goes to the error log under `function`.
bool readRows(cCompexDbWrapper* wrapper, const char* function, const std::string& sql,
              const DbParams& params, const std::function<bool(SQLiteStatement&)>& onRow) {
  return db_read_rows(wrapper, function, kDbStorageSource, sql, params, onRow);
}

// Runs a read of at most one row; true when it gave one.
bool readFirstRow(cCompexDbWrapper* wrapper, const char* function, const std::string& sql,
                  const DbParams& params, const std::function<void(SQLiteStatement&)>& onRow) {
  // The result comes from this flag and not from readRows, so a query without rows and a failed
  // query both give false. A caller that must tell them apart has to use readRows.
  bool found = false;
  readRows(wrapper, function, sql, params, [&](SQLiteStatement& statement) {
    onRow(statement);
    found = true;
    // Ends the read after the first row, also for a query without LIMIT 1.
    return false;
  });
  return found;
}

unsigned columnUnsigned(SQLiteStatement& statement, int column) {
  // Reading 64 bits first keeps values above 2147483647, which a signed 32-bit read could not
  // hold: a stored 3000000000 comes back as 3000000000. The cast then keeps the low 32 bits, so a
  // stored -1 would become 4294967295.
  return static_cast<unsigned>(statement.GetColumnInt64(column));
}

// The decimal integer a text holds (0 when none), as the library list keeps its types.
int64_t textInteger(const std::string& text) {
  // Parsing stops at the first character that is not a digit, so "2x" gives 2, and a number beyond
  // the range of long is clamped to its limit.
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

cDbStorageRtm* cDbStorageRtm::getInstance() {
  // Built on the first call only; later calls return the same object with the wrapper pointer
  // taken then.
  static cDbStorageRtm instance(cCompexDbWrapper::getInstance());
  return &instance;
}

void cDbStorageRtm::loadPlaypos(const std::string& bookGuid, const std::string& table,
                                unsigned& fragment, unsigned& offset) {
  const char* const function = "cDbStorageRtm::loadPlaypos";
  // The defaults are set before anything can fail, so a refused table, an unknown book and a
  // failed read all give fragment 1 and offset 0 instead of the caller's old values.
  fragment = 1;
  offset = 0;
  if (!isOneOf(table, {"books", "daisy_books"}, function))
    return;
  // A table name cannot be bound with a question mark, so it is formatted into the text as a
  // quoted identifier; the GUID is bound.
  readFirstRow(m_wrapper, function,
               SQLiteStatement::FormatSql("SELECT [fragment], [offset] FROM \"%w\" WHERE guid=?",
                                          table.c_str()),
               {bookGuid}, [&](SQLiteStatement& statement) {
                 // Fragments count from 1, so a stored 0 is raised: a row with 0 and 250 gives
                 // fragment 1, offset 250.
                 const unsigned stored = columnUnsigned(statement, 0);
                 fragment = stored == 0 ? 1 : stored;
                 offset = columnUnsigned(statement, 1);
               });
}

// Positions saved here are read back by loadPlaypos with "daisy_books"; those in books are stored
// by writeLastBookForCard. A second save for the same GUID changes just the two position columns
// of its row.
void cDbStorageRtm::savePlaypos(const std::string& bookGuid, const std::string& /*table*/,
                                unsigned fragment, unsigned offset) {
  // An upsert keeps the row, so nothing that refers to the book is cascaded away.
  m_wrapper->execute("INSERT INTO [daisy_books] (guid, fragment, offset) values (?,?,?) "
                     "ON CONFLICT DO UPDATE SET [fragment]=excluded.[fragment], "
                     "[offset]=excluded.[offset]",
                     "cDbStorageRtm::savePlaypos", {bookGuid, fragment, offset});
}

void cDbStorageRtm::removeBook(const std::string& bookGuid, const std::string& table) {
  // The table is an identifier in the statement, so only the two position tables are taken.
  if (table != "books" && table != "daisy_books") {
    sdlog_error("%s: unknown table '%s'", "cDbStorageRtm::removeBook", table.c_str());
    return;
  }
  // The name can be joined into the text because it equals one of the two literals compared above.
  // Unlike the upserts this really deletes the row, so whatever cascades from it goes too.
  m_wrapper->execute("DELETE FROM [" + table + "] WHERE guid=?", "cDbStorageRtm::removeBook", {bookGuid});
}

bool cDbStorageRtm::readLastBookForCard(const std::string& mediaGuid,
                                        const std::string& /*bookTable*/,
                                        const std::string& /*lastTable*/,
                                        std::string& bookGuid, unsigned& fragment,
                                        unsigned& offset) {
  // The inner join needs both rows: a medium whose last book is no longer in books gives no row
  // and so false. The three outputs then keep the caller's values.
  return readFirstRow(
      m_wrapper, "cDbStorageRtm::readLastBookForCard",
      "SELECT [T2].[book_guid], [T1].[fragment], [T1].[offset] FROM [last_played_book] AS T2 "
      "JOIN [books] AS T1 ON [T2].[book_guid]=[T1].[guid] WHERE [T2].[media_guid]=?",
      {mediaGuid}, [&](SQLiteStatement& statement) {
        bookGuid = statement.GetColumnString(0);
        // A stored fragment 0 is passed on as 0 here; only loadPlaypos raises it to 1.
        fragment = columnUnsigned(statement, 1);
        offset = columnUnsigned(statement, 2);
      });
}

bool cDbStorageRtm::writeLastBookForCard(const std::string& mediaGuid,
                                         const std::string& /*bookTable*/,
                                         const std::string& /*lastTable*/,
                                         const std::string& bookGuid, unsigned fragment,
                                         unsigned offset) {
  const char* const function = "cDbStorageRtm::writeLastBookForCard";
  // The order matters: the row in last_played_book names a medium and a book, so both are stored
  // before it. Each step runs only when the one before succeeded, so after a failure the medium
  // still points to its earlier book.
  if (!appendMedia(mediaGuid))
    return false;
  // An upsert, not a replace: replacing the row would cascade into the book's bookmarks.
  if (!m_wrapper->execute("INSERT INTO [books] (guid, fragment, offset) VALUES (?, ?, ?) "
                          "ON CONFLICT DO UPDATE SET [fragment]=excluded.[fragment], "
                          "[offset]=excluded.[offset]",
                          function, {bookGuid, fragment, offset}))
    return false;
  return m_wrapper->execute(
      "INSERT OR REPLACE INTO [last_played_book] (media_guid, book_guid) VALUES (?, ?) ",
      function, {mediaGuid, bookGuid});
}

bool cDbStorageRtm::appendMedia(const std::string& mediaGuid) {
  // OR IGNORE turns a clash with a known medium into no change instead of an error, so the writers
  // can call this before every save.
  return m_wrapper->execute("INSERT OR IGNORE INTO [cards] ([media_guid]) VALUES (?)",
                            "cDbStorageRtm::appendMedia", {mediaGuid});
}

bool cDbStorageRtm::writeLastDocForCard(const std::string& mediaGuid, const std::string& table,
                                        const std::string& column, const std::string& path,
                                        unsigned offset) {
  const char* const function = "cDbStorageRtm::writeLastDocForCard";
  // Both names become identifiers in the SQL, so both are checked; a refusal ends the call before
  // the medium is recorded.
  if (!isOneOf(table, {"last_played_doc", "last_played_mp3"}, function) ||
      !isOneOf(column, {"path"}, function))
    return false;
  if (!appendMedia(mediaGuid))
    return false;
  // The name arguments follow the order of the %w marks: table then column here, column then table
  // in readLastDocForCard. The path is converted to UTF-8 on the way in and back on the way out,
  // so the two conversions must change together.
  return m_wrapper->execute(
      SQLiteStatement::FormatSql(
          "INSERT OR REPLACE INTO \"%w\" ([media_guid], \"%w\", [offset]) VALUES (?, ?, ?)",
          table.c_str(), column.c_str()),
      function, {mediaGuid, cp1251_to_utf8_str(path), offset});
}

bool cDbStorageRtm::readLastDocForCard(const std::string& mediaGuid, const std::string& table,
                                       const std::string& column, std::string& path,
                                       unsigned& offset) {
  const char* const function = "cDbStorageRtm::readLastDocForCard";
  if (!isOneOf(table, {"last_played_doc", "last_played_mp3"}, function) ||
      !isOneOf(column, {"path"}, function))
    return false;
  return readFirstRow(
      m_wrapper, function,
      SQLiteStatement::FormatSql("SELECT \"%w\", [offset] FROM \"%w\" WHERE media_guid=? LIMIT 1",
                                 column.c_str(), table.c_str()),
      {mediaGuid}, [&](SQLiteStatement& statement) {
        // Runs only when the medium has a row, so path and offset keep the caller's values when
        // the result is false.
        path = utf8_to_cp1251_str(statement.GetColumnString(0));
        offset = columnUnsigned(statement, 1);
      });
}

bool cDbStorageRtm::writeLastDaisyForCard(const std::string& mediaGuid,
                                          const std::string& bookGuid,
                                          const std::string& path) {
  if (!appendMedia(mediaGuid))
    return false;
  // The book's GUID is stored along with the path, but readLastDaisyForCard gives back the path
  // alone.
  return m_wrapper->execute("INSERT OR REPLACE INTO [last_played_daisy] ([media_guid],"
                            "[book_guid], [path]) VALUES (?, ?, ?)",
                            "cDbStorageRtm::writeLastDaisyForCard",
                            {mediaGuid, bookGuid, cp1251_to_utf8_str(path)});
}

bool cDbStorageRtm::readLastDaisyForCard(const std::string& mediaGuid, std::string& path) {
  return readFirstRow(m_wrapper, "cDbStorageRtm::readLastDaisyForCard",
                      "SELECT [path] FROM [last_played_daisy] WHERE [media_guid]=? LIMIT 1",
                      {mediaGuid}, [&](SQLiteStatement& statement) {
                        path = utf8_to_cp1251_str(statement.GetColumnString(0));
                      });
}

bool cDbStorageRtm::getBookmarkList(std::list<int64_t>& ids, const std::string& bookGuid) {
  // Returns the success of the read itself, so a book without bookmarks gives true and adds
  // nothing. The list is not cleared first, and ids added before a failure stay in it.
  return readRows(m_wrapper, "cDbStorageRtm::getBookmarkList",
                  "SELECT [id] FROM [book_bookmarks]\nWHERE [guid]=?\nORDER BY [id] ASC",
                  {bookGuid}, [&](SQLiteStatement& statement) {
                    ids.push_back(statement.GetColumnInt64(0));
                    return true;
                  });
}

bool cDbStorageRtm::loadDocParams(const std::string& docGuid, int& encoding,
                                  unsigned& convertedSize) {
  // False stands for no row as well as for a failed read, and in both cases encoding and
  // convertedSize are left as they were.
  return readFirstRow(m_wrapper, "cDbStorageRtm::loadDocParams",
                      "SELECT encoding, converted_size FROM [docparams] WHERE doc_guid=?",
                      {docGuid}, [&](SQLiteStatement& statement) {
                        encoding = statement.GetColumnInt(0);
                        convertedSize = columnUnsigned(statement, 1);
                      });
}

bool cDbStorageRtm::saveDocParams(const std::string& docGuid, int encoding,
                                  unsigned convertedSize) {
  // OR REPLACE writes a whole new row, so a column added to docparams would fall back to its
  // default on every save unless it is named here as well.
  return m_wrapper->execute("INSERT OR REPLACE INTO [docparams] (doc_guid, encoding, "
                            "converted_size) values (?,?,?)",
                            "cDbStorageRtm::saveDocParams", {docGuid, encoding, convertedSize});
}

bool cDbStorageRtm::removeDocParams(const std::string& docGuid) {
  // Deleting a GUID that is not stored is no error in SQL, so it counts as success.
  return m_wrapper->execute("DELETE FROM [docparams] WHERE [doc_guid] = ?",
                            "cDbStorageRtm::removeDocParams", {docGuid});
}

int cDbStorageRtm::getFmStationsList(std::vector<FmStationEntry>& stations, bool favourites) {
  stations.clear();
  // The flag picks between two fixed statements, so no table name has to be checked.
  const bool read = readRows(
      m_wrapper, "cDbStorageRtm::getFmStationsList",
      favourites ? "SELECT [number], [freq] from [fav_stations] ORDER BY [number] ASC"
                 : "SELECT [number], [freq] from [found_stations] ORDER BY [number] ASC",
      {}, [&](SQLiteStatement& statement) {
        stations.push_back({statement.GetColumnInt(0), statement.GetColumnInt(1)});
        return true;
      });
  // On failure the vector may still hold rows read before it, so callers must go by the -1 and not
  // by the size.
  return read ? static_cast<int>(stations.size()) : -1;
}

int cDbStorageRtm::getFmStationPosition(int freq, bool favourites) {
  std::vector<FmStationEntry> stations;
  const int count = getFmStationsList(stations, favourites);
  // Passes on both 0 for an empty list and -1 for a failed read.
  if (count <= 0)
    return count;
  for (size_t i = 0; i < stations.size(); ++i) {
    // The result is the place in the sorted list, not the stored number: with stations numbered 2,
    // 5 and 9, a match on the one numbered 5 gives 2.
    if (stations[i].freq == freq)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

bool cDbStorageRtm::getDaisyOnlineCredentials(const std::string& serverAddress,
                                              std::string& userName, std::string& password) {
  // The address is normalized just as addPresetLibraryIfNotExists does before storing it.
  // setLibraryList stores addresses as given, so its entries are found only when they already have
  // the normalized form.
  return readFirstRow(
      m_wrapper, "cDbStorageRtm::getDaisyOnlineCredentials",
      "SELECT [user_name], [password] FROM [inet_libraries] WHERE [server_address] = ?",
      {path_normalize(serverAddress)}, [&](SQLiteStatement& statement) {
        userName = statement.GetColumnString(0);
        password = statement.GetColumnString(1);
      });
}

int cDbStorageRtm::getLibraryList(std::vector<InetLibraryRecord>& libraries) {
  libraries.clear();
  const bool read = readRows(
      m_wrapper, "cDbStorageRtm::getLibraryList",
      "SELECT [server_address], [service_type], [issued_type], [server_name], [user_name], "
      "[password] FROM [inet_libraries]",
      {}, [&](SQLiteStatement& statement) {
        // The record is filled by position, so the columns of the SELECT must stay in the order of
        // its fields. Both types are read as text although setLibraryList writes them as integers.
        libraries.push_back({statement.GetColumnString(0), statement.GetColumnString(1),
                             statement.GetColumnString(2), statement.GetColumnString(3),
                             statement.GetColumnString(4), statement.GetColumnString(5)});
        return true;
      });
  return read ? static_cast<int>(libraries.size()) : -1;
}

bool cDbStorageRtm::setLibraryList(const std::vector<InetLibraryRecord>& libraries) {
  // The old rows go first, and nothing is inserted if that fails. An empty list therefore just
  // empties the table and gives true.
  if (!m_wrapper->execute("DELETE FROM [inet_libraries]", "cDbStorageRtm::deleteAllLibraries"))
    return false;
  for (const InetLibraryRecord& library : libraries) {
    // A plain INSERT, so an entry that clashes with one already stored fails and ends the loop
    // with false; the entries after it are not tried. The types are turned into integers: "1" is
    // stored as 1, an empty text as 0.
    if (!m_wrapper->execute(
            "INSERT INTO [inet_libraries] ([server_address], [service_type], [issued_type], "
            "[server_name], [user_name], [password]) VALUES(?, ?, ?, ?, ?, ?)",
            "cDbStorageRtm::setLibraryList",
            {library.server_address, textInteger(library.service_type),
             textInteger(library.issued_type), library.server_name, library.user_name,
             library.password}))
      return false;
  }
  return true;
}

void cDbStorageRtm::addPresetLibraryIfNotExists(const std::string& serverName,
                                                const std::string& serverAddress) {
  // OR IGNORE leaves a stored library untouched, so a user name and password entered for it
  // survive this call at the next start. The clash is noticed only if the address is written the
  // same way each time, hence the normalizing.
  m_wrapper->execute(
      "INSERT OR IGNORE INTO [inet_libraries] ([server_address], [service_type], "
      "[issued_type], [server_name], [user_name], [password]) VALUES(?, 0, 0, ?, '', '')",
      "cDbStorageRtm::addPresetLibraryIfNotExists", {path_normalize(serverAddress), serverName});
}
