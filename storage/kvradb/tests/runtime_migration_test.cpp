// Old books2.db files brought forward step by step, and files that cannot be used: a damaged
// one is kept aside and made anew, one that is only busy is left for the next try.
#include "app/log/sdlog.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/tests/db_probe.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// The columns every migrated inet_fav_books ends with, in some order.
const std::vector<std::string> kMigratedBookColumns = {
    "marked_offline", "downloaded", "content_id",    "libref",        "shelve_status",
    "total_size",     "fragment",   "offset",        "download_info", "is_offline",
    "last_accessed",  "marked_offline_order"};

// An old file is built by hand, opened once through the wrapper and then inspected. Books without
// a library reference are given "unknown", a row of that name is added to inet_libraries, and the
// servers from the ini file are imported beside it. The other tables are brought up to date in the
// same opening, with their data kept.
TEST(RuntimeMigration, FileWithoutLibraryReferenceGetsThePlaceholderAndTheIniLibraries) {
  cTempDeviceRoot root;
  cSoundHookRecorder speech;
  {
    // The inner block closes this connection before the wrapper opens the file, so the old content
    // is complete and nothing holds a lock during the migration.
    cDbProbe old(root);
    // The settings hold no storage_ver, and the migration is expected to write it while leaving
    // the volume alone.
    old.run("CREATE TABLE [settings] ([param] CHAR NOT NULL, [val] CHAR NOT NULL, "
            "PRIMARY KEY ([param]))");
    old.run("INSERT INTO settings VALUES ('volume', '9')");
    old.run("CREATE TABLE [books] ([guid] CHAR(32) NOT NULL PRIMARY KEY, "
            "[fragment] INT NOT NULL DEFAULT 0, [offset] INT NOT NULL DEFAULT 0)");
    old.run("INSERT INTO books VALUES ('b1', 4, 1234)");
    old.run("CREATE TABLE [inet_fav_books] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
            "[guid] CHAR(32) NOT NULL, [size] INT DEFAULT 0, [position] INT DEFAULT 0, "
            "[name] CHAR(128), [author] CHAR(32), [booktype] TINYINT NOT NULL, "
            "[lgk_content] TEXT)");
    old.run("INSERT INTO inet_fav_books (guid, name, booktype) VALUES ('g1', 'One', 1), "
            "('g2', 'Two', 2)");
    // This layout still has autoconnect and lacks the last three columns of the new one, so the
    // table has to change shape without losing the saved network.
    old.run("CREATE TABLE [wifi_preffered] ([cnt] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "[ssid] CHAR(32) NOT NULL, [security] SMALLINT NULL, [encrypt] SMALLINT NULL, "
            "[key] CHAR(64) NOT NULL, [autoconnect] INTEGER)");
    old.run("INSERT INTO wifi_preffered (ssid, key, autoconnect) VALUES ('home', 'k', 1)");
    old.run("CREATE TABLE [inet_stations6] ([no] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "[station_id] CHAR(255) NOT NULL, [high] CHAR(255), [medium] CHAR(255), "
            "[low] CHAR(255), [title] CHAR(255), [descr] TEXT)");
  }
  root.writeFile("/Internal Card/RUNTIME/OnlineSetting.ini",
                 "[Common]\nONLINE_SERVICE_SETTING_TOTAL=1\n"
                 "[OnlineServiceSetting]\nSERVER_NAME=Lib\nSERVER_ADDRESS=HTTP://Lib.Example/\n"
                 "SERVER_UID=user\nSERVER_PASS=pw\n");

  // This first request for the connection opens the file and carries out the whole migration.
  ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr);

  cDbProbe probe(root);
  EXPECT_THAT(probe.rows("SELECT server_address || '|' || server_name || '|' || user_name || "
                         "'|' || password FROM inet_libraries ORDER BY server_address"),
              ElementsAre("http://lib.example|Lib|user|pw", "unknown|||"));
  // Books that existed before get fragment 1 and offset 0. The separate books table has columns of
  // the same names, and its stored offset 1234 must survive, as checked further down.
  EXPECT_THAT(probe.rows("SELECT guid || '|' || libref || '|' || fragment || '|' || offset "
                         "FROM inet_fav_books ORDER BY guid"),
              ElementsAre("g1|unknown|1|0", "g2|unknown|1|0"));
  const std::vector<std::string> bookColumns = probe.columnNames("inet_fav_books");
  for (const std::string& column : kMigratedBookColumns)
    EXPECT_THAT(bookColumns, Contains(column));
  EXPECT_TRUE(probe.hasIndex("content_id_idx"));
  // The exact list shows that autoconnect is gone as well as that the new columns are there, which
  // a check with Contains could not.
  EXPECT_THAT(probe.columnNames("wifi_preffered"),
              ElementsAre("cnt", "ssid", "security", "encrypt", "key", "last_connected",
                          "bssid_needed", "mac_address"));
  EXPECT_EQ(probe.queryString("SELECT ssid FROM wifi_preffered"), "home");
  EXPECT_THAT(probe.columnNames("inet_stations6"), Contains("istation_deleted"));
  EXPECT_THAT(probe.columnNames("inet_stations6"), Contains("user_agent"));
  EXPECT_EQ(probe.queryString("SELECT val FROM settings WHERE param='volume'"), "9");
  EXPECT_EQ(probe.queryString("SELECT val FROM settings WHERE param='storage_ver'"), "6");
  EXPECT_EQ(probe.queryString("SELECT offset FROM books WHERE guid='b1'"), "1234");
  // The migration, including the import of the ini servers, must run without speaking.
  EXPECT_TRUE(speech.events().empty());
}

// One step of the inet_fav_books migrations: a file that stops just before it.
struct BooksStep {
  const char* name;
  const char* extraColumns;  // beyond the oldest layout
  std::vector<std::string> added;
};

TEST(RuntimeMigration, EachBookColumnStepAddsOnlyWhatIsMissing) {
  // These columns are present in every starting layout. As libref is among them, the step that
  // fills in the placeholder library must not run in any round.
  const std::string allButLater =
      ", [marked_offline] TINYINT DEFAULT 0, [downloaded] BIGINT, [content_id] TEXT, "
      "[libref] TEXT, [shelve_status] CHAR DEFAULT 0";
  // Each starting layout reaches further than the one before, so fewer columns remain to be added.
  // The first lacks total_size and all that follows it; the last already has total_size, fragment
  // and offset.
  const BooksStep steps[] = {
      {"before total_size", "", {"total_size", "fragment", "offset", "download_info"}},
      {"before fragment", ", [total_size] BIGINT", {"fragment", "offset", "download_info"}},
      {"before download_info",
       ", [total_size] BIGINT, [fragment] INTEGER NOT NULL DEFAULT 1, "
       "[offset] INTEGER NOT NULL DEFAULT 0",
       {"download_info", "is_offline", "last_accessed", "marked_offline_order"}},
  };
  for (const BooksStep& step : steps) {
    SCOPED_TRACE(step.name);
    cTempDeviceRoot root;
    std::vector<std::string> before;
    {
      cDbProbe old(root);
      old.run(std::string("CREATE TABLE [inet_fav_books] ([id] INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, [guid] CHAR(32) NOT NULL, [booktype] TINYINT NOT NULL") +
              allButLater + step.extraColumns + ")");
      old.run("INSERT INTO inet_fav_books (guid, booktype, libref) VALUES ('g', 1, 'lib')");
      before = old.columnNames("inet_fav_books");
    }
    // Each round has its own device root, so it also takes its own wrapper and initialises it,
    // instead of relying on the shared instance.
    cCompexDbWrapper wrapper;
    ASSERT_TRUE(wrapper.initInstance());
    cDbProbe probe(root);
    std::vector<std::string> after = probe.columnNames("inet_fav_books");
    // Added columns come after the existing ones, so everything past the old column count is new.
    // With 7 columns before, the new ones start at index 7.
    std::vector<std::string> added(after.begin() + static_cast<long>(before.size()), after.end());
    for (const std::string& column : step.added)
      EXPECT_THAT(added, Contains(column));
    EXPECT_THAT(added, Not(Contains("libref")));
    EXPECT_THAT(added, Not(Contains("content_id")));
    // The reference stored before the migration must not be overwritten with "unknown".
    EXPECT_EQ(probe.queryString("SELECT libref FROM inet_fav_books"), "lib");
    EXPECT_EQ(probe.queryInt("SELECT count(*) FROM inet_libraries WHERE server_address='unknown'"),
              0);
  }
}

// The column tests are substring tests: marked_offline_order hides a missing marked_offline.
TEST(RuntimeMigration, MarkedOfflineOrderPassesTheMarkedOfflineTest) {
  cTempDeviceRoot root;
  {
    cDbProbe old(root);
    // All the other book columns are already there, so marked_offline is the only one whose
    // absence this test can show.
    old.run("CREATE TABLE [inet_fav_books] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
            "[guid] CHAR(32) NOT NULL, [booktype] TINYINT NOT NULL, [downloaded] BIGINT, "
            "[content_id] TEXT, [libref] TEXT, [shelve_status] CHAR, [total_size] BIGINT, "
            "[fragment] INTEGER, [offset] INTEGER, [download_info] TEXT, [is_offline] TINYINT, "
            "[last_accessed] INT, [marked_offline_order] INT)");
  }
  cCompexDbWrapper wrapper;
  ASSERT_TRUE(wrapper.initInstance());
  cDbProbe probe(root);
  EXPECT_THAT(probe.columnNames("inet_fav_books"), Not(Contains("marked_offline")));
}

TEST(RuntimeDamage, GarbageIsMovedAsideAndTheFileMadeAnew) {
  cTempDeviceRoot root;
  cLogCapture log;
  // An SQLite file begins with a fixed text header. A page filled with one repeated byte has none,
  // so it is rejected as not being a database.
  const std::string garbage(4096, '\x5a');
  root.writeFile(RUNTIME_DB_PATH, garbage);
  // The usual name for the damaged copy is already taken. The new copy must go to ".bad1", and the
  // older one must keep its content.
  root.writeFile("/Internal Card/RUNTIME/books2.db.bad", "an older damaged copy");

  cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
  ASSERT_NE(wrapper->getDatabase(), nullptr);
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/books2.db.bad1"), garbage);
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/books2.db.bad"), "an older damaged copy");
  EXPECT_TRUE(log.contains("cCompexDbWrapper::initInstance: database "
                           "/Internal Card/RUNTIME/books2.db re-created"));
  EXPECT_TRUE(log.contains("cCompexDbWrapper::initInstance: tables created"));
  cDbProbe probe(root);
  // The replacement file is created directly at the current version, so it needs no migration at
  // the next start.
  EXPECT_EQ(probe.queryString("SELECT val FROM settings WHERE param='storage_ver'"), "6");
}

TEST(RuntimeDamage, MovingAsideIsLoggedWhateverTheThresholdNamingTheNewFile) {
  // The two cases differ only in whether ".bad" already exists, which decides the name that the
  // log line must give.
  const struct {
    bool olderCopy;
    const char* aside;
  } cases[] = {{false, "/Internal Card/RUNTIME/books2.db.bad"},
               {true, "/Internal Card/RUNTIME/books2.db.bad1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aside);
    cTempDeviceRoot root;
    cLogCapture log;
    root.writeFile(RUNTIME_DB_PATH, std::string(2048, '\x01'));
    if (c.olderCopy)
      root.writeFile("/Internal Card/RUNTIME/books2.db.bad", "an older damaged copy");
    cCompexDbWrapper wrapper;
    ASSERT_TRUE(wrapper.initInstance());
    const std::string expected = std::string("cCompexDbWrapper::initInstance: error: damaged ") +
                                 RUNTIME_DB_PATH + " moved to " + c.aside;
    size_t written = 0;
    // Each comparison adds 1 or 0, so the sum counts the lines that match in both level and full
    // text. Exactly one is required: a repeated message fails the test just as a missing one does.
    for (const cLogCapture::Line& line : log.lines())
      written += line.level == eLevelAlways && line.text == expected;
    EXPECT_EQ(written, 1u);
  }
}

TEST(RuntimeDamage, BusyFileIsReportedNotRecreated) {
  cTempDeviceRoot root;
  // This connection stays open through the whole test, because it holds the lock and later reads
  // the data back.
  cDbProbe holder(root);
  holder.run("CREATE TABLE [settings] ([param] CHAR NOT NULL, [val] CHAR NOT NULL, "
             "PRIMARY KEY ([param]))");
  holder.run("INSERT INTO settings VALUES ('volume', '3')");
  // The exclusive transaction keeps other connections from reading as well as writing, so the
  // wrapper cannot even look at the tables.
  holder.run("BEGIN EXCLUSIVE");

  cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
  // No connection is handed out, yet the file stays where it is. Treating a lock as damage would
  // move a good file aside and lose the user's settings.
  EXPECT_EQ(wrapper->getDatabase(), nullptr);
  EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/books2.db.bad"));
  // Ending the transaction releases the lock. The failed first attempt must not be remembered,
  // since the next call has to try again.
  holder.run("COMMIT");

  // The next user's call opens the same file, with its data.
  wrapper = cCompexDbWrapper::getInstance();
  ASSERT_NE(wrapper->getDatabase(), nullptr);
  EXPECT_EQ(holder.queryString("SELECT val FROM settings WHERE param='volume'"), "3");
  EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/books2.db.bad"));
}

TEST(RuntimeDamage, MissingFolderGivesNoConnectionAndFailingWrites) {
  cTempDeviceRoot root;
  // SQLite creates a missing file but not a missing folder, so the open fails here without any
  // damaged file being involved.
  root.remove("/Internal Card/RUNTIME");
  cSoundHookRecorder speech;
  cLogCapture log;
  cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
  EXPECT_EQ(wrapper->getDatabase(), nullptr);
  // Calls without a connection must fail in an orderly way: a write returns false and a number
  // query returns 0. The caller's name passed as the second argument appears in the log.
  EXPECT_FALSE(wrapper->execute("DELETE FROM [settings]", "caller::write"));
  EXPECT_EQ(wrapper->queryInt("SELECT 1", "caller::read"), 0);
  EXPECT_TRUE(log.contains("caller::write exception: file: KompexSQLiteStatement\nline: "));
  EXPECT_TRUE(log.contains("error: database pointer invalid\n"));
  EXPECT_EQ(log.count("caller::read exception: "), 1u);
  // Two messages for two failed calls: asking for the connection in vain is itself silent.
  EXPECT_THAT(speech.events(), ElementsAre("say MSGID_DB_ERROR", "say MSGID_DB_ERROR"));
}

}  // namespace
