// The imported playlists of the internet menu: one [m3u_lists] row per playlist, unique by
// guid, and its entries in [m3u_records].
#include "app/settings/cSettingsRuntime.h"

#include "app/log/sdlog.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

namespace {

// Both playlist queries start with this text and playlistOfRow reads the columns by position, so a
// new column order here must be followed there.
constexpr const char* kPlaylistColumns =
    "SELECT [id], [guid], [type], [name], [original_file], [raw_content] FROM [m3u_lists]";
// The exact text SQLite gives for a second row with the same guid. m3u_save_playlist compares it
// whole, so renaming the table or the column means changing it here.
constexpr const char* kDuplicateGuid = "UNIQUE constraint failed: m3u_lists.guid";

// Leaves the entries empty; m3u_load_playlist_nodes reads them by playlist.id.
M3uPlaylist playlistOfRow(Kompex::SQLiteStatement& statement)
{
  M3uPlaylist playlist;
  playlist.id = statement.GetColumnInt(0);
  playlist.guid = statement.GetColumnString(1);
  playlist.type = statement.GetColumnString(2);
  playlist.name = statement.GetColumnString(3);
  playlist.original_file = statement.GetColumnString(4);
  playlist.raw_content = statement.GetColumnString(5);
  return playlist;
}

// Whole seconds as stored, the fraction dropped; a duration that no int holds (a list's
// "1e30", a NaN) is stored as unknown rather than converted out of range.
int64_t storedSeconds(float duration)
{
  // Written as a negated range test because a NaN fails both comparisons and so ends up here too.
  // 187.9 passes and becomes 187, while 1e30 gives -1.
  if (!(duration > -2147483648.0f && duration < 2147483648.0f)) return -1;
  return static_cast<int>(duration);
}

// Lets a Kompex exception through, so that one failing entry sends m3u_save_playlist to its
// rollback.
void insertEntry(Kompex::SQLiteDatabase* connection, int playlistId, const M3uRecord& entry)
{
  Kompex::SQLiteStatement statement(connection);
  db_prepare_bound(statement,
                   "INSERT INTO [m3u_records] ([playlist_id], [type], [name], [duration], [author], [url]) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {int64_t{playlistId}, entry.type, entry.name, storedSeconds(entry.duration),
                    entry.author, entry.url});
  statement.StepAndFinalize();
}

}  // namespace

// Reads in two steps: the row found by guid replaces the whole playlist, then its id selects the
// entries. An unknown guid returns false with no log entry and leaves the caller's playlist as it
// was.
bool cSettingsRuntime::m3u_load_playlist(const std::string& guid, M3uPlaylist& playlist)
{
  try {
    Kompex::SQLiteStatement statement(database()->getDatabase());
    db_prepare_bound(statement, std::string(kPlaylistColumns) + " WHERE [guid]=?", {guid});
    if (!statement.FetchRow()) return false;
    playlist = playlistOfRow(statement);
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cSettingsRuntime::m3u_load_playlist", "cSettings", __LINE__, e.GetReport());
    return false;
  }
  return m3u_load_playlist_nodes(playlist);
}

// Gives the rows without their entries. With append the new rows follow what the vector already
// holds, and an error midway leaves the rows read so far in it.
bool cSettingsRuntime::m3u_load_playlists(std::vector<M3uPlaylist>& playlists, bool append)
{
  if (!append) playlists.clear();
  try {
    Kompex::SQLiteStatement statement(database()->getDatabase());
    statement.Prepare(std::string(kPlaylistColumns) + " ORDER BY [id] ASC");
    while (statement.FetchRow()) playlists.push_back(playlistOfRow(statement));
    return true;
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cSettingsRuntime::m3u_load_playlists", "cSettings", __LINE__, e.GetReport());
    return false;
  }
}

// Needs a playlist.id that came from the table. The old entries are dropped before the query, so a
// failure can't leave those of an earlier load. A list without entries is a success with an empty
// vector.
bool cSettingsRuntime::m3u_load_playlist_nodes(M3uPlaylist& playlist)
{
  playlist.entries.clear();
  try {
    Kompex::SQLiteStatement statement(database()->getDatabase());
    db_prepare_bound(statement,
                     "SELECT [type], [name], [duration], [author], [url] FROM [m3u_records] "
                     "WHERE [playlist_id]=? ORDER BY [id] ASC",
                     {int64_t{playlist.id}});
    while (statement.FetchRow()) {
      M3uRecord entry;
      entry.type = statement.GetColumnString(0);
      entry.name = statement.GetColumnString(1);
      entry.duration = static_cast<float>(statement.GetColumnInt(2));
      entry.author = statement.GetColumnString(3);
      entry.url = statement.GetColumnString(4);
      playlist.entries.push_back(entry);
    }
    return true;
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cSettingsRuntime::m3u_load_playlist_nodes", "cSettings", __LINE__, e.GetReport());
    return false;
  }
}

bool cSettingsRuntime::m3u_delete_playlist(const std::string& guid)
{
  // The entries go explicitly: the connection may run with foreign keys off, and then the
  // cascade would leave them behind.
  const bool entriesGone = database()->execute(
      "DELETE FROM [m3u_records] WHERE [playlist_id] IN (SELECT [id] FROM [m3u_lists] WHERE [guid] = ?)",
      "cSettingsRuntime::m3u_delete_playlist", {guid});
  // The list row must stay while its entries do: the DELETE above finds them through its guid, so
  // the call can be repeated.
  if (!entriesGone) return false;
  return database()->execute("DELETE FROM [m3u_lists] WHERE [guid] = ?", "cSettingsRuntime::m3u_delete_playlist",
                             {guid});
}

// Saves the list and its entries in one transaction. Returns 1 when committed, 0 when the guid is
// already stored and -1 on another error, the last two with errorText set.
int cSettingsRuntime::m3u_save_playlist(M3uPlaylist& playlist, std::string& errorText)
{
  Kompex::SQLiteDatabase* connection = database()->getDatabase();
  Kompex::SQLiteStatement statement(connection);
  try {
    statement.BeginTransaction();
    db_prepare_bound(statement,
                     "INSERT INTO [m3u_lists] ([guid], [type], [name], [original_file], [raw_content]) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {playlist.guid, playlist.type, playlist.name, playlist.original_file, playlist.raw_content});
    statement.StepAndFinalize();
    // Must run before the entries are inserted, because each of those inserts changes
    // last_insert_rowid() on this connection.
    playlist.id = statement.QueryInt("SELECT last_insert_rowid()", -1);
    if (playlist.id >= 0) {
      for (const M3uRecord& entry : playlist.entries) insertEntry(connection, playlist.id, entry);
    }
    statement.CommitTransaction();
    return 1;
  } catch (const Kompex::SQLiteException& e) {
    // The failed statement is closed first, since the same object then runs the ROLLBACK.
    statement.Finalize();
    try {
      statement.ExecuteSql("ROLLBACK;");
    } catch (const Kompex::SQLiteException&) {
      // Nothing was begun (no connection, or BEGIN itself failed): nothing to undo.
    }
    sdlog_error("%s: %s", "cSettingsRuntime::m3u_save_playlist", e.GetReport().c_str());
    errorText = e.GetErrorDescription();
    return errorText == kDuplicateGuid ? 0 : -1;
  }
}
