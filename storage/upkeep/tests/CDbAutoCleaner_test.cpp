// The compaction of books2.db: what the user hears with and without keys, the log of sizes and
// time, databases that cannot be compacted, and that the file really shrinks and stays sound.
#include "app/keyboard/kbd.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/upkeep/CDbAutoCleaner.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kStart = "text Начало самоочистки";
const std::string kWait = "text Идёт самоочистка. Пожалуйста, подождите";
const std::string kDone = "text Завершено";

// Holds the first opening of books2.db (the worker's own connection) until released, so that
// keys can come while the compaction runs. Installed as SQLite's default file system while it
// lives; connections opened before it keep the real one.
class cOpenGate {
public:
  cOpenGate() : m_real(sqlite3_vfs_find(nullptr)), m_vfs(*m_real) {
    s_gate = this;
    m_vfs.zName = "vacuum-gate";
    m_vfs.xOpen = &cOpenGate::open;
    sqlite3_vfs_register(&m_vfs, 1);
  }
  ~cOpenGate() {
    release();
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_real, 1);
    s_gate = nullptr;
  }

  // Whether the worker reached the gate within the bound.
  bool waitUntilHeld() {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_held; });
  }

  void release() {
    std::lock_guard lock(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

private:
  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    cOpenGate* gate = s_gate;
    if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0 &&
        std::string_view(name).ends_with("/books2.db"))
      gate->hold();
    return gate->m_real->xOpen(gate->m_real, name, file, flags, outFlags);
  }

  void hold() {
    std::unique_lock lock(m_lock);
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
  }

  static inline cOpenGate* s_gate = nullptr;
  sqlite3_vfs* m_real;
  sqlite3_vfs m_vfs;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

class DbAutoCleaner : public spoken_test::cSpokenTest {
protected:
  DbAutoCleaner() { kbd_init(); }
  // The next test's books2.db is on its own device root.
  ~DbAutoCleaner() override { cCompexDbWrapper::getInstance()->release(); }

  // Runs one compaction as the application core does; the worker's exit code.
  static DWORD compact(bool announceCompletion) {
    CDbAutoCleaner cleaner;
    cleaner.vacuum(announceCompletion);
    return cleaner.exitCode();
  }

  // books2.db with its schema, as the program leaves it open during the compaction.
  void openDatabase() {
    ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr);
  }

  // Column 0 of the first row of a query on a connection of the test's own, as text.
  std::string query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result = "<failed>";
    if (sqlite3_open(m_root.hostPath(RUNTIME_DB_PATH).c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
  }

  int queryInt(const std::string& sql) { return std::stoi(query(sql)); }

  uintmax_t hostSize(const std::string& devicePath) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(m_root.hostPath(devicePath), error);
    return error ? 0 : size;
  }

  cLogCapture m_log;
  cScriptedKeys m_keys;
};

TEST(VacuumDuration, TenthsAreCutNotRounded) {
  const struct {
    uint32_t milliseconds;
    const char* text;
  } cases[] = {{2350, "2.3"}, {999, "0.9"}, {0, "0.0"}, {99, "0.0"},
               {1000, "1.0"}, {61999, "61.9"}, {4294967295u, "4294967.2"}};
  for (const auto& c : cases)
    EXPECT_EQ(vacuum_duration_text(c.milliseconds), c.text) << c.milliseconds;
}

TEST_F(DbAutoCleaner, WithoutKeysTheEndIsSaidOnlyWhenAsked) {
  openDatabase();
  const struct {
    bool announceCompletion;
    std::vector<std::string> heard;
  } cases[] = {{true, {kStart, kDone}}, {false, {kStart}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announceCompletion);
    m_log.clear();
    EXPECT_EQ(compact(c.announceCompletion), 0u);
    EXPECT_EQ(newLines(), c.heard);
    EXPECT_TRUE(m_log.contains("CDbAutoCleaner::vacuum: VACUUM start. DB size before "));
    EXPECT_EQ(m_log.count("CDbAutoCleaner::worker: completed"), 1u);
    EXPECT_TRUE(m_log.contains("CDbAutoCleaner::worker+"));
    EXPECT_TRUE(m_log.contains("CDbAutoCleaner::worker-"));
    bool timed = false;
    for (const cLogCapture::Line& line : m_log.lines()) {
      const std::string& text = line.text;
      if (text.find("CDbAutoCleaner::vacuum: VACUUM finished. DB size after ") != 0)
        continue;
      EXPECT_EQ(line.level, eLevelMessage);
      EXPECT_THAT(text, ::testing::MatchesRegex(".* kb, took [0-9]+\\.[0-9] sec"));
      timed = true;
    }
    EXPECT_TRUE(timed);
  }
}

TEST_F(DbAutoCleaner, EveryKeyDuringTheCompactionIsAskedToWait) {
  openDatabase();
  cTranscriptReader reader(m_transcript);
  cOpenGate gate;
  auto done = std::async(std::launch::async, [] { return compact(false); });

  EXPECT_TRUE(gate.waitUntilHeld());
  EXPECT_TRUE(reader.waitForLine(kStart));
  for (int press = 0; press < 2; ++press) {
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    m_keys.press(KBD_BIT_PLAY);
    m_keys.release();
    EXPECT_TRUE(reader.waitForLine(kWait)) << press;
  }
  gate.release();

  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(done.get(), 0u);
  EXPECT_EQ(newLines(), (std::vector<std::string>{kStart, kWait, kWait, kDone}));
  EXPECT_EQ(kbd_pending_key(), 0);
  EXPECT_TRUE(m_log.contains("CDbAutoCleaner::worker: completed"));
}

TEST_F(DbAutoCleaner, ADatabaseThatCannotBeCompactedStillSaysBothTexts) {
  const struct {
    const char* name;
    std::function<void()> lay;
    DWORD exitCode;
  } cases[] = {
      {"a folder in its place", [&] { m_root.makeDir(RUNTIME_DB_PATH); }, SQLITE_CANTOPEN},
      {"not a database",
       [&] { m_root.writeFile(RUNTIME_DB_PATH, std::string(8192, 'x')); }, SQLITE_NOTADB},
      {"no RUNTIME folder", [&] { m_root.remove("/Internal Card/RUNTIME"); }, SQLITE_CANTOPEN},
  };
  // The program's connection is open, as it is when the device goes to sleep; closed, the
  // speech of the first text would open it and set a damaged file aside while the worker
  // opens it. The broken file takes the place of the open one, without its log.
  openDatabase();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm"}) m_root.remove(std::string(RUNTIME_DB_PATH) + suffix);
    c.lay();
    m_log.clear();
    EXPECT_EQ(compact(true), c.exitCode);
    EXPECT_EQ(newLines(), (std::vector<std::string>{kStart, kDone}));
    EXPECT_FALSE(m_log.contains("CDbAutoCleaner::worker: completed"));
  }
}

TEST_F(DbAutoCleaner, AFailingVacuumIsLoggedAndReported) {
  openDatabase();
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(m_root.hostPath(RUNTIME_DB_PATH).c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_EQ(compact(true), static_cast<DWORD>(SQLITE_BUSY));
  EXPECT_EQ(newLines(), (std::vector<std::string>{kStart, kDone}));
  EXPECT_FALSE(m_log.contains("CDbAutoCleaner::worker: completed"));
  EXPECT_TRUE(m_log.contains("CDbAutoCleaner::worker: VACUUM failed: database is locked"));

  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

TEST_F(DbAutoCleaner, TheDatabaseShrinksAndStaysSound) {
  openDatabase();
  cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
  ASSERT_TRUE(wrapper->execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
      "INSERT INTO [inet_stations6] (station_id, title, descr) "
      "SELECT 'station' || i, 'Станция ' || i, hex(randomblob(600)) FROM n",
      "test"));
  ASSERT_TRUE(wrapper->execute("DELETE FROM [inet_stations6] WHERE [no] % 4 <> 0", "test"));
  ASSERT_TRUE(wrapper->execute("PRAGMA wal_checkpoint(TRUNCATE)", "test"));
  const int pagesBefore = queryInt("PRAGMA page_count");
  const uintmax_t sizeBefore = hostSize(RUNTIME_DB_PATH);
  ASSERT_GT(queryInt("PRAGMA freelist_count"), 0);

  EXPECT_EQ(compact(false), 0u);

  EXPECT_LT(queryInt("PRAGMA page_count"), pagesBefore * 2 / 3);
  EXPECT_EQ(queryInt("PRAGMA freelist_count"), 0);
  EXPECT_EQ(query("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query("SELECT count(*) || ' ' || sum(length(descr)) FROM inet_stations6"),
            "150 180000");
  EXPECT_LT(hostSize(RUNTIME_DB_PATH), sizeBefore * 2 / 3);
  EXPECT_LT(hostSize(std::string(RUNTIME_DB_PATH) + "-wal"), sizeBefore / 10);
  EXPECT_TRUE(m_log.contains("VACUUM start. DB size before " + std::to_string(sizeBefore / 1024) +
                             " kb"));
  EXPECT_TRUE(m_log.contains("VACUUM finished. DB size after " +
                             std::to_string(hostSize(RUNTIME_DB_PATH) / 1024) + " kb"));
}

}  // namespace
