/*
 * Holds the SQL text that builds the runtime database and hands it out as read-only views; nothing
 * is executed here. Inside a group a table stands before the indexes made on it, because SQLite
 * refuses an index on a missing table. The three single index constants depend on tables of the
 * base and station groups, so those groups have to run first. Apart from the cache group the
 * statements say IF NOT EXISTS and can be run again, but an existing table then keeps its old
 * columns: editing a CREATE TABLE text changes new databases only.
 */
#include "storage/kvradb/runtime_schema.h"

namespace runtime_schema {

namespace {

// The unique indexes carry rules that writers rely on. Each last_played table holds one row per
// media_guid. An mp3 bookmark number is unique within a card's folder, while for documents the
// file counts too: number 1 may stand once for a.txt and once for b.txt of the same folder. The
// cascades work only on a connection with foreign keys enabled. There, inserting a media_guid that
// cards already holds replaces the row, and the deletion this implies also removes the last-played
// and bookmark rows that refer to it. In inet_libraries the address is the key, so importing a
// known server overwrites its row.
const char* const kBase[] = {
    "CREATE TABLE IF NOT EXISTS [settings] ([param] CHAR NOT NULL, [val] CHAR NOT NULL, "
    "CONSTRAINT [sqlite_autoindex_settings_1] PRIMARY KEY ([param]))",

    "CREATE TABLE IF NOT EXISTS [books] ([guid] CHAR(32) NOT NULL, "
    "[fragment] INT NOT NULL DEFAULT 0, [offset] INT NOT NULL DEFAULT 0, "
    "CONSTRAINT [sqlite_autoindex_books_1] PRIMARY KEY ([guid]))",
    "CREATE UNIQUE INDEX IF NOT EXISTS [guid] ON [books] ([guid])",

    "CREATE TABLE IF NOT EXISTS [book_bookmarks] ([id] INT NOT NULL, "
    "[guid] CHAR(32) NOT NULL ON CONFLICT FAIL CONSTRAINT [by_book_guid] REFERENCES "
    "[books]([guid]) ON DELETE CASCADE ON UPDATE CASCADE, "
    "[fragment] INT NOT NULL, [offset] INT NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [book_bookmarks_pos] ON [book_bookmarks] "
    "([guid], [fragment], [offset])",

    "CREATE TABLE IF NOT EXISTS [daisy_books] ([guid] CHAR(32) NOT NULL, "
    "[fragment] INT NOT NULL, [offset] INT NOT NULL, "
    "CONSTRAINT [sqlite_autoindex_daisy_books_1] PRIMARY KEY ([guid]))",
    "CREATE UNIQUE INDEX IF NOT EXISTS [daisy_guid] ON [daisy_books] ([guid])",

    "CREATE TABLE IF NOT EXISTS [cards] ([media_guid] CHAR(32), "
    "CONSTRAINT [] PRIMARY KEY ([media_guid]) ON CONFLICT REPLACE)",

    "CREATE TABLE IF NOT EXISTS [last_played_doc] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
    "[media_guid] CHAR(32) NOT NULL REFERENCES [cards]([media_guid]) ON DELETE CASCADE "
    "ON UPDATE CASCADE, [path] CHAR(520) NOT NULL, [offset] INT NOT NULL DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [doc_media_guid] ON [last_played_doc] ([media_guid])",

    "CREATE TABLE IF NOT EXISTS [last_played_mp3] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
    "[media_guid] CHAR(32) NOT NULL REFERENCES [cards]([media_guid]) ON DELETE CASCADE "
    "ON UPDATE CASCADE, [path] CHAR(520) NOT NULL, [offset] INT NOT NULL DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [mp3_media_guid] ON [last_played_mp3] ([media_guid])",

    "CREATE TABLE IF NOT EXISTS [last_played_book] "
    "([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "[media_guid] CHAR(32) NOT NULL REFERENCES [cards]([media_guid]) ON DELETE CASCADE "
    "ON UPDATE CASCADE, [book_guid] CHAR(32) REFERENCES [books]([guid]) ON DELETE CASCADE "
    "ON UPDATE CASCADE)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [book_media_guid] ON [last_played_book] ([media_guid])",

    "CREATE TABLE IF NOT EXISTS [last_played_daisy] "
    "([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "[media_guid] CHAR(32) NOT NULL REFERENCES [cards]([media_guid]) ON DELETE CASCADE "
    "ON UPDATE CASCADE, [book_guid] CHAR(32) NOT NULL REFERENCES [daisy_books]([guid]) "
    "ON DELETE CASCADE ON UPDATE CASCADE, [path] CHAR(520) NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [daisy_media_guid] ON [last_played_daisy] "
    "([media_guid])",

    "CREATE TABLE IF NOT EXISTS [bookmarks2_mp3] ([media_guid] CHAR(32) NOT NULL "
    "CONSTRAINT [bkmrks_mp3_cards_relation] REFERENCES [cards] ON DELETE CASCADE "
    "ON UPDATE CASCADE DEFERRABLE, [folder] CHAR(520) NOT NULL, [no] INTEGER NOT NULL, "
    "[file] CHAR(520) NOT NULL, [offset] INT NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [mp3_bkmrk] ON [bookmarks2_mp3] "
    "([media_guid], [folder], [no])",

    "CREATE TABLE IF NOT EXISTS [bookmarks2_doc] ([media_guid] CHAR(32) NOT NULL "
    "CONSTRAINT [bkmrks_mp3_cards_relation] REFERENCES [cards] ON DELETE CASCADE "
    "ON UPDATE CASCADE DEFERRABLE, [folder] CHAR(520) NOT NULL, [no] INTEGER NOT NULL, "
    "[file] CHAR(520) NOT NULL, [offset] INT NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [doc_bkmrk] ON [bookmarks2_doc] "
    "([media_guid], [folder], [no], [file])",

    "CREATE TABLE IF NOT EXISTS [found_stations] ([number] INT NOT NULL, "
    "[freq] INT NOT NULL, CONSTRAINT [] PRIMARY KEY ([number]))",
    "CREATE INDEX IF NOT EXISTS [freq] ON [found_stations] ([freq])",

    "CREATE TABLE IF NOT EXISTS [fav_stations] ([number] INT NOT NULL, "
    "[freq] INT NOT NULL, CONSTRAINT [] PRIMARY KEY ([number]))",
    "CREATE INDEX IF NOT EXISTS [fav_freq] ON [fav_stations] ([freq])",

    "CREATE TABLE IF NOT EXISTS [docparams] ([doc_guid] CHAR(32) NOT NULL, "
    "[encoding] INT NOT NULL DEFAULT 0, [converted_size] INT DEFAULT 0, "
    "CONSTRAINT [sqlite_autoindex_docparams_1] PRIMARY KEY ([doc_guid]))",

    "CREATE TABLE IF NOT EXISTS [inet_fav_books] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
    "[guid] CHAR(32) NOT NULL, [size] INT DEFAULT 0, [position] INT DEFAULT 0, "
    "[name] CHAR(128), [author] CHAR(32), [booktype] TINYINT NOT NULL, [lgk_content] TEXT, "
    "[marked_offline] TINYINT DEFAULT 0, [is_offline] TINYINT DEFAULT 0, "
    "[last_accessed] INT, [content_id] TEXT, [libref] TEXT, [shelve_status] CHAR DEFAULT 0, "
    "[downloaded] BIGINT DEFAULT NULL, [fragment] INTEGER NOT NULL DEFAULT 1, "
    "[offset] INTEGER NOT NULL DEFAULT 0, [marked_offline_order] INTEGER NOT NULL DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [inet_fav_guid] ON [inet_fav_books] ([guid])",

    "CREATE TABLE IF NOT EXISTS [inet_fav_book_fragments] ([id] INTEGER NOT NULL PRIMARY KEY, "
    "[book_id] INTEGER NOT NULL CONSTRAINT [inet_fav_books_fkey] REFERENCES "
    "[inet_fav_books]([id]) ON DELETE CASCADE ON UPDATE CASCADE NOT DEFERRABLE INITIALLY "
    "IMMEDIATE, [link] CHAR NOT NULL, [link_md5] CHAR(32) NOT NULL, [no] INTEGER NOT NULL, "
    "[filesize] INTEGER NOT NULL, [duration] INTEGER NOT NULL, [downloaded] INTEGER)",

    "CREATE TABLE IF NOT EXISTS [inet_libraries] ([server_address] TEXT NOT NULL ON CONFLICT "
    "REPLACE, [service_type] INTEGER, [issued_type] INTEGER, [server_name] TEXT, "
    "[user_name] TEXT NOT NULL, [password] TEXT NOT NULL, "
    "CONSTRAINT [] PRIMARY KEY ([server_address]))",
    "CREATE UNIQUE INDEX IF NOT EXISTS [fragment_index] ON [inet_fav_book_fragments] "
    "([book_id], [no])",
};

// AUTOINCREMENT keeps station numbers from being reused: after stations 1 to 3 are deleted from
// the table, the next one gets 4. The unique index on station_id allows one row per station,
// including those marked deleted, so adding such a station again has to update its row. The
// deleted mark has no default, and an insert that omits it stores NULL, which a comparison with 0
// does not match. The link table refers to inet_fav_books of the base group. It has no unique
// index, so the same book and list can be linked twice, and current_book_id is a plain number that
// no cascade clears.
const char* const kStations[] = {
    "CREATE TABLE IF NOT EXISTS [inet_stations6] "
    "([no] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \n[station_id] CHAR(255) NOT NULL, \n"
    "[high] CHAR(255), \n[medium] CHAR(255), \n[low] CHAR(255), \n[title] CHAR(255), \n"
    "[descr] TEXT, \n[user_agent] TEXT, \n[istation_deleted] TINYINT)",
    "CREATE TABLE IF NOT EXISTS [inet_booklists] "
    "([listid] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [current_book_id] INTEGER NULL)",
    "CREATE TABLE IF NOT EXISTS [inet_books_and_lists] ([inet_book_id] INTEGER "
    "CONSTRAINT [foreign_book] REFERENCES [inet_fav_books]([id]) ON DELETE CASCADE "
    "ON UPDATE CASCADE NOT DEFERRABLE INITIALLY IMMEDIATE, [inet_list_id] INTEGER "
    "CONSTRAINT [foreign_list] REFERENCES [inet_booklists]([listid]) ON DELETE CASCADE "
    "ON UPDATE CASCADE NOT DEFERRABLE INITIALLY IMMEDIATE)",
    "CREATE UNIQUE INDEX IF NOT EXISTS [inet_station_id6] ON [inet_stations6] ([station_id])",
    "CREATE TABLE IF NOT EXISTS [wifi_preffered] "
    "([cnt] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [ssid] CHAR(32) NOT NULL, "
    "[security] SMALLINT NULL, [encrypt] SMALLINT NULL, [key] CHAR(64) NOT NULL, "
    "[last_connected] INTEGER NULL)",
};

// These statements lack IF NOT EXISTS, so running them on a database that already has the table
// raises an error. Both url and md5 are unique on their own: a second row with a new url but a
// stored md5 is refused just like a repeated url.
const char* const kCacheInfo[] = {
    ("CREATE TABLE [cache_info] ([url] CHAR NOT NULL,[md5] CHAR NOT NULL,"
     "[file_size] INT64 NOT NULL,[downloaded] INT64 NOT NULL,[info] BLOB NOT NULL)"),
    "CREATE UNIQUE INDEX [cache_info_url_idx] ON [cache_info] ([url])",
    "CREATE UNIQUE INDEX [cache_info_md5_idx] ON [cache_info] ([md5])",
};

// The UNIQUE columns get their indexes from SQLite itself, so no index statements follow. Entries
// have no position column; their growing id is what preserves the order in which they were
// inserted. With foreign keys enabled, deleting a list deletes its entries. An insert that omits
// time_created gets the current time in UTC.
const char* const kPlaylists[] = {
    "CREATE TABLE IF NOT EXISTS [m3u_lists]([id] INTEGER PRIMARY KEY ASC ON CONFLICT ABORT "
    "AUTOINCREMENT NOT NULL UNIQUE, [guid] CHAR(32) NOT NULL UNIQUE, [type] TEXT, "
    "[name] TEXT, [original_file] TEXT, [raw_content] TEXT, "
    "[time_created] TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS [m3u_records]([id] INTEGER PRIMARY KEY ASC AUTOINCREMENT, "
    "[playlist_id] INTEGER NOT NULL REFERENCES [m3u_lists]([id]) ON DELETE CASCADE "
    "ON UPDATE CASCADE NOT DEFERRABLE INITIALLY IMMEDIATE, [type] TEXT, [name] TEXT, "
    "[duration] INTEGER, [author] TEXT, [url] TEXT)",
};

}  // namespace

// Not unique, because books that were given no order share the default 0 and a unique index would
// refuse the second of them.
const char* const kMarkedOfflineOrderIndex =
    "CREATE INDEX IF NOT EXISTS [marked_offline_order_idx] ON [inet_fav_books] "
    "([marked_offline_order])";

// SQLite treats NULLs as different from each other in a unique index. Two rows (1, 'a', '7')
// conflict, but two rows (1, 'a', NULL) are both accepted, so books without a content id or
// library are not held apart by it. Creating the index fails if the table already holds
// duplicates.
const char* const kContentIdIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS [content_id_idx] ON [inet_fav_books] "
    "([booktype], [libref], [content_id])";

// Needs wifi_preffered from the station group, and fails if that table already has an SSID twice.
// The comparison is case-sensitive, so "Home" and "home" are two networks.
const char* const kNetworkIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS [network_index] ON [wifi_preffered] ([ssid])";

// The view takes its length from the array, so a statement added there needs no count changed. It
// points to static data and stays valid for the whole run.
std::span<const char* const> baseStatements() {
  return kBase;
}

std::span<const char* const> stationStatements() {
  return kStations;
}

std::span<const char* const> cacheInfoStatements() {
  return kCacheInfo;
}

std::span<const char* const> playlistStatements() {
  return kPlaylists;
}

}  // namespace runtime_schema
