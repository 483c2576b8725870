// A new books2.db: every table with the columns of its declared layout, the indexes, the
// version row; and a second start that leaves an intact file as it was.
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/tests/db_probe.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

// The declared layout of every table: "name|declared type|notnull|default".
const std::map<std::string, std::vector<std::string>>& expectedTables() {
  // An empty last field means no default, which differs from a default written out as NULL, such
  // as that of downloaded in inet_fav_books. So "offset|INT|1|0" is a NOT NULL column with default
  // 0, while "path|CHAR(520)|1|" has none. The order of the columns is compared too.
  static const std::vector<std::string> lastPlayedPath = {
      "id|INTEGER|0|", "media_guid|CHAR(32)|1|", "path|CHAR(520)|1|", "offset|INT|1|0"};
  static const std::vector<std::string> folderBookmarks = {
      "media_guid|CHAR(32)|1|", "folder|CHAR(520)|1|", "no|INTEGER|1|", "file|CHAR(520)|1|",
      "offset|INT|1|"};
  static const std::vector<std::string> fmStations = {"number|INT|1|", "freq|INT|1|"};
  // The map iterates by name in byte order, the same order that ORDER BY name gives in SQLite by
  // default. The list of table names can therefore be compared without sorting.
  static const std::map<std::string, std::vector<std::string>> tables = {
      {"settings", {"param|CHAR|1|", "val|CHAR|1|"}},
      {"books", {"guid|CHAR(32)|1|", "fragment|INT|1|0", "offset|INT|1|0"}},
      {"book_bookmarks",
       {"id|INT|1|", "guid|CHAR(32)|1|", "fragment|INT|1|", "offset|INT|1|"}},
      {"daisy_books", {"guid|CHAR(32)|1|", "fragment|INT|1|", "offset|INT|1|"}},
      {"cards", {"media_guid|CHAR(32)|0|"}},
      {"last_played_doc", lastPlayedPath},
      {"last_played_mp3", lastPlayedPath},
      {"last_played_book", {"id|INTEGER|1|", "media_guid|CHAR(32)|1|", "book_guid|CHAR(32)|0|"}},
      {"last_played_daisy",
       {"id|INTEGER|1|", "media_guid|CHAR(32)|1|", "book_guid|CHAR(32)|1|", "path|CHAR(520)|1|"}},
      {"bookmarks2_mp3", folderBookmarks},
      {"bookmarks2_doc", folderBookmarks},
      {"found_stations", fmStations},
      {"fav_stations", fmStations},
      {"docparams", {"doc_guid|CHAR(32)|1|", "encoding|INT|1|0", "converted_size|INT|0|0"}},
      {"inet_fav_books",
       {"id|INTEGER|0|", "guid|CHAR(32)|1|", "size|INT|0|0", "position|INT|0|0",
        "name|CHAR(128)|0|", "author|CHAR(32)|0|", "booktype|TINYINT|1|", "lgk_content|TEXT|0|",
        "marked_offline|TINYINT|0|0", "is_offline|TINYINT|0|0", "last_accessed|INT|0|",
        "content_id|TEXT|0|", "libref|TEXT|0|", "shelve_status|CHAR|0|0",
        "downloaded|BIGINT|0|NULL", "fragment|INTEGER|1|1", "offset|INTEGER|1|0",
        "marked_offline_order|INTEGER|1|0", "total_size|BIGINT|0|NULL",
        "download_info|TEXT|0|"}},
      {"inet_fav_book_fragments",
       {"id|INTEGER|1|", "book_id|INTEGER|1|", "link|CHAR|1|", "link_md5|CHAR(32)|1|",
        "no|INTEGER|1|", "filesize|INTEGER|1|", "duration|INTEGER|1|", "downloaded|INTEGER|0|"}},
      {"inet_libraries",
       {"server_address|TEXT|1|", "service_type|INTEGER|0|", "issued_type|INTEGER|0|",
        "server_name|TEXT|0|", "user_name|TEXT|1|", "password|TEXT|1|"}},
      {"inet_stations6",
       {"no|INTEGER|1|", "station_id|CHAR(255)|1|", "high|CHAR(255)|0|", "medium|CHAR(255)|0|",
        "low|CHAR(255)|0|", "title|CHAR(255)|0|", "descr|TEXT|0|", "user_agent|TEXT|0|",
        "istation_deleted|TINYINT|0|"}},
      {"inet_booklists", {"listid|INTEGER|1|", "current_book_id|INTEGER|0|"}},
      {"inet_books_and_lists", {"inet_book_id|INTEGER|0|", "inet_list_id|INTEGER|0|"}},
      {"wifi_preffered",
       {"cnt|INTEGER|1|", "ssid|CHAR(32)|1|", "security|SMALLINT|0|", "encrypt|SMALLINT|0|",
        "key|CHAR(64)|1|", "last_connected|INTEGER|0|", "bssid_needed|INTEGER|0|",
        "mac_address|INTEGER|0|"}},
      {"cache_info",
       {"url|CHAR|1|", "md5|CHAR|1|", "file_size|INT64|1|", "downloaded|INT64|1|",
        "info|BLOB|1|"}},
      {"m3u_lists",
       {"id|INTEGER|1|", "guid|CHAR(32)|1|", "type|TEXT|0|", "name|TEXT|0|",
        "original_file|TEXT|0|", "raw_content|TEXT|0|", "time_created|TIMESTAMP|0|CURRENT_TIMESTAMP"}},
      {"m3u_records",
       {"id|INTEGER|0|", "playlist_id|INTEGER|1|", "type|TEXT|0|", "name|TEXT|0|",
        "duration|INTEGER|0|", "author|TEXT|0|", "url|TEXT|0|"}},
  };
  return tables;
}

// "index|table|unique" of the named indexes.
const std::vector<std::string> kExpectedIndexes = {
    "book_bookmarks_pos|book_bookmarks|1", "book_media_guid|last_played_book|1",
    "cache_info_md5_idx|cache_info|1",     "cache_info_url_idx|cache_info|1",
    "content_id_idx|inet_fav_books|1",     "daisy_guid|daisy_books|1",
    "daisy_media_guid|last_played_daisy|1", "doc_bkmrk|bookmarks2_doc|1",
    "doc_media_guid|last_played_doc|1",    "fav_freq|fav_stations|0",
    "fragment_index|inet_fav_book_fragments|1", "freq|found_stations|0",
    "guid|books|1",                        "inet_fav_guid|inet_fav_books|1",
    "inet_station_id6|inet_stations6|1",   "marked_offline_order_idx|inet_fav_books|0",
    "mp3_bkmrk|bookmarks2_mp3|1",          "mp3_media_guid|last_played_mp3|1",
    "network_index|wifi_preffered|1",
};

// Counts the write commits of every connection opened while it lives.
class cCommitCounter {
public:
  // An auto extension runs for each connection the process opens after it is registered, so the
  // counter must be created before the wrapper opens its file. The count is static and reset here,
  // which means two counters alive at once would share and disturb it.
  cCommitCounter() {
    s_commits = 0;
    // SQLite takes the entry point as a function without parameters but calls it with the three
    // that hookConnection declares, hence the cast.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&hookConnection));
  }
  // Without this, connections opened by later tests would be hooked as well. One that is still
  // open keeps its hook, which does no harm: the hook touches only the static count, not this
  // object.
  ~cCommitCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&hookConnection)); }
  int commits() const { return s_commits; }

private:
  static int hookConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    // The hook has to return 0; any other value would turn the commit into a rollback.
    sqlite3_commit_hook(db, [](void*) { ++s_commits; return 0; }, nullptr);
    return SQLITE_OK;
  }
  // Atomic because a commit hook runs on whichever thread makes the commit.
  static inline std::atomic<int> s_commits{0};
};

TEST(RuntimeSchema, NewFileHasEveryTableColumnIndexAndTheVersion) {
  cTempDeviceRoot root;
  cSoundHookRecorder speech;
  cCommitCounter counter;
  cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
  ASSERT_NE(wrapper->getDatabase(), nullptr);
  // The switch to the write-ahead log writes the header; schema and first rows are then one
  // commit, so a power cut leaves all of them or none.
  EXPECT_EQ(counter.commits(), 2);

  // The probe's connection is hooked too, so it is opened only after the commits have been
  // counted.
  cDbProbe probe(root);
  std::vector<std::string> expectedNames;
  for (const auto& [table, columns] : expectedTables()) {
    SCOPED_TRACE(table);
    expectedNames.push_back(table);
    EXPECT_THAT(probe.columns(table), ElementsAreArray(columns));
  }
  // A map silently drops a second entry with the same key; the fixed number catches a table lost
  // that way, and has to be raised along with the map when a table is added.
  EXPECT_EQ(expectedNames.size(), 24u);
  // Names starting with sqlite_ belong to SQLite itself, such as the sqlite_sequence table it
  // creates for AUTOINCREMENT columns.
  EXPECT_THAT(probe.rows("SELECT name FROM sqlite_master WHERE type='table' AND "
                         "name NOT LIKE 'sqlite_%' ORDER BY name"),
              ElementsAreArray(expectedNames));
  // Indexes that SQLite creates for UNIQUE and PRIMARY KEY constraints have no SQL text, so the
  // sql condition leaves only those made by CREATE INDEX. The expected list has to stay sorted by
  // index name to match the ORDER BY. The brackets are needed because unique is a keyword.
  EXPECT_THAT(probe.rows("SELECT m.name || '|' || m.tbl_name || '|' || l.[unique] "
                         "FROM sqlite_master AS m JOIN pragma_index_list(m.tbl_name) AS l "
                         "ON l.name = m.name WHERE m.type='index' AND m.sql IS NOT NULL "
                         "ORDER BY m.name"),
              ElementsAreArray(kExpectedIndexes));

  EXPECT_EQ(probe.queryString("SELECT val FROM settings WHERE param='storage_ver'"), "6");
  // Creating the file adds no library; a preset gets in only through a separate call on the
  // storage class.
  EXPECT_EQ(probe.queryInt("SELECT count(*) FROM inet_libraries"), 0);
  EXPECT_EQ(probe.queryString("PRAGMA integrity_check"), "ok");
  // Bookmarks hang on their book and go with it.
  EXPECT_THAT(probe.rows("SELECT [table] || '.' || [to] || '|' || on_delete "
                         "FROM pragma_foreign_key_list('book_bookmarks')"),
              ElementsAreArray({"books.guid|CASCADE"}));
  // Creating a new database is no error for the user to hear about, so nothing may be spoken.
  EXPECT_TRUE(speech.events().empty());
}

TEST(RuntimeSchema, SecondStartOnAnIntactFileRewritesOnlyTheVersion) {
  cTempDeviceRoot root;
  ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr);
  // The dump holds the SQL of every schema object, the number of rows in each table and the full
  // content of settings. Two equal dumps mean that no object was rebuilt differently and no row
  // was added or lost.
  const auto dump = [](cDbProbe& probe) {
    // Automatic indexes have a NULL sql, and joining NULL to a string gives NULL; ifnull keeps
    // their names in the dump.
    std::vector<std::string> result = probe.rows("SELECT type || ' ' || name || ': ' || "
                                                 "ifnull(sql, '') FROM sqlite_master ORDER BY name");
    for (const auto& [table, columns] : expectedTables()) {
      // The rowid serves only to get one line per row, whatever columns the table has; just the
      // number of lines is used.
      const auto rows = probe.rows("SELECT quote(t.rowid) FROM [" + table + "] AS t");
      result.push_back(table + " rows " + std::to_string(rows.size()));
    }
    for (const std::string& row : probe.rows("SELECT param || '=' || val FROM settings ORDER BY param"))
      result.push_back(row);
    return result;
  };

  std::vector<std::string> before;
  {
    // The block ends the probe's life, so its connection is closed before the second start opens
    // the file.
    cDbProbe probe(root);
    probe.run("INSERT INTO settings VALUES ('volume', '7')");
    probe.run("INSERT INTO books VALUES ('b1', 3, 4000)");
    probe.run("INSERT INTO inet_libraries VALUES ('http://x', 0, 0, 'X', 'u', 'p')");
    before = dump(probe);
    // The version is lowered after the dump was taken, so that dump still says storage_ver=6. The
    // second start has to turn 5 back into 6 and leave volume=7 and the other rows alone, or the
    // dumps differ.
    probe.run("UPDATE settings SET val = '5' WHERE param = 'storage_ver'");
  }
  // A separate wrapper object goes through the whole start again on the existing file; the
  // singleton has already done its own.
  cCompexDbWrapper second;
  ASSERT_TRUE(second.initInstance());
  cDbProbe probe(root);
  EXPECT_THAT(dump(probe), ElementsAreArray(before));
}

}  // namespace
