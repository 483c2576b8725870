// Commits of books2.db brought to the card by the commit-sync worker: a commit is in the file
// when it returns, the worker syncs it and folds a grown log back, and stopping it (power-off,
// release, the end of the program) leaves every commit synced and the connection syncing its
// own commits again.
#include "platform/thrledger/thrledger.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/tests/db_probe.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSyncBoundMs = 20000;

// The connection's "PRAGMA synchronous": 1 normal (the worker syncs), 2 full (each commit).
int commitSyncLevel(cCompexDbWrapper& wrapper) {
  return wrapper.queryInt("PRAGMA synchronous", "test");
}

bool commitSyncStore(cCompexDbWrapper& wrapper, const std::string& key, const std::string& value) {
  return wrapper.execute("INSERT OR REPLACE INTO settings (param, val) VALUES (?, ?)", "test",
                         {key, value});
}

long long commitSyncFileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The ledger's latest registration named "dbCommitSync" made after `since`, if any.
std::optional<ThrLedgerEntry> commitSyncLedgerEntry(uint64_t since) {
  std::vector<ThrLedgerEntry> entries(256);
  entries.resize(ThrLedgerSnapshot(entries.data(), entries.size()));
  std::optional<ThrLedgerEntry> latest;
  for (const ThrLedgerEntry& entry : entries)
    if (entry.registration > since && std::string(entry.name) == "dbCommitSync") latest = entry;
  return latest;
}

uint64_t commitSyncLatestRegistration() {
  std::vector<ThrLedgerEntry> entries(256);
  entries.resize(ThrLedgerSnapshot(entries.data(), entries.size()));
  return entries.empty() ? 0 : entries.back().registration;
}

}  // namespace

TEST(CommitSync, CommitsAreInTheFileAtOnceAndTheWorkerSyncsThem) {
  cTempDeviceRoot root;
  cCompexDbWrapper wrapper;
  ASSERT_TRUE(wrapper.initInstance());
  EXPECT_EQ(commitSyncLevel(wrapper), 2);
  ASSERT_TRUE(wrapper.startCommitSync());
  EXPECT_TRUE(wrapper.commitSync().running());
  EXPECT_EQ(commitSyncLevel(wrapper), 1);

  ASSERT_TRUE(commitSyncStore(wrapper, "play_mode", "4"));
  // Another connection (as the program after a crash) finds the commit without any sync.
  cDbProbe probe(root);
  EXPECT_EQ(probe.queryString("SELECT val FROM settings WHERE param='play_mode'"), "4");
  ASSERT_TRUE(wrapper.waitCommitsSynced(kSyncBoundMs));
  EXPECT_GE(wrapper.commitSync().syncCount(), 1u);

  // Stopping syncs what is left and gives each commit its own sync again.
  ASSERT_TRUE(commitSyncStore(wrapper, "play_mode", "5"));
  wrapper.stopCommitSync();
  EXPECT_FALSE(wrapper.commitSync().running());
  EXPECT_EQ(commitSyncLevel(wrapper), 2);
  ASSERT_TRUE(commitSyncStore(wrapper, "play_mode", "2"));
  EXPECT_EQ(probe.queryString("SELECT val FROM settings WHERE param='play_mode'"), "2");
  EXPECT_TRUE(wrapper.waitCommitsSynced(0));
  wrapper.stopCommitSync();
}

TEST(CommitSync, AGrownLogIsFoldedBackByTheWorkerAndStartedAnew) {
  cTempDeviceRoot root;
  cCompexDbWrapper wrapper;
  ASSERT_TRUE(wrapper.initInstance());
  ASSERT_TRUE(wrapper.startCommitSync());
  const std::string log = root.hostPath(RUNTIME_DB_PATH) + "-wal";

  // One commit of more pages than the fold size: the worker syncs it, then folds.
  ASSERT_TRUE(wrapper.execute("BEGIN", "test"));
  for (int i = 0; i < cDbCommitSync::kCheckpointFrames + 50; ++i)
    ASSERT_TRUE(commitSyncStore(wrapper, "key" + std::to_string(i), std::string(3000, 'v')));
  ASSERT_TRUE(wrapper.execute("COMMIT", "test"));
  ASSERT_TRUE(wrapper.waitCommitsSynced(kSyncBoundMs));
  EXPECT_GE(wrapper.commitSync().checkpointCount(), 1u);
  const long long grownLog = commitSyncFileSize(log);

  // After the fold the log is written from its start again: commits no longer grow it.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(commitSyncStore(wrapper, "again" + std::to_string(i), "1"));
  ASSERT_TRUE(wrapper.waitCommitsSynced(kSyncBoundMs));
  EXPECT_EQ(commitSyncFileSize(log), grownLog);

  // Everything is there for a fresh connection, in the database file or its log.
  wrapper.release();
  EXPECT_FALSE(wrapper.commitSync().running());
  cDbProbe probe(root);
  EXPECT_EQ(probe.queryInt("SELECT count(*) FROM settings WHERE param LIKE 'key%'"),
            cDbCommitSync::kCheckpointFrames + 50);
  EXPECT_EQ(probe.queryInt("SELECT count(*) FROM settings WHERE param LIKE 'again%'"), 20);
}

TEST(CommitSync, WithoutAConnectionNothingStartsAndStoppingIsHarmless) {
  cTempDeviceRoot root;
  root.remove("/Internal Card/RUNTIME");
  cCompexDbWrapper wrapper;
  EXPECT_FALSE(wrapper.initInstance());
  EXPECT_FALSE(wrapper.startCommitSync());
  EXPECT_FALSE(wrapper.commitSync().running());
  EXPECT_TRUE(wrapper.waitCommitsSynced(0));
  wrapper.stopCommitSync();
  wrapper.release();
}

TEST(CommitSync, TheWorkerIsInTheThreadLedgerFromItsStartAndListedEndedAfterItsStop) {
  cTempDeviceRoot root;
  cCompexDbWrapper wrapper;
  ASSERT_TRUE(wrapper.initInstance());
  const uint64_t before = commitSyncLatestRegistration();
  ASSERT_TRUE(wrapper.startCommitSync());
  // The worker registers itself as it begins to run.
  ASSERT_TRUE(scripted_wait_until(
      [before] {
        const std::optional<ThrLedgerEntry> entry = commitSyncLedgerEntry(before);
        return entry && entry->alive;
      },
      std::chrono::seconds(20)));
  EXPECT_STREQ(commitSyncLedgerEntry(before)->source, ".\\kvradb\\cDbCommitSync");

  // Joined at its stop; the kernel drops an ended thread's entry shortly after.
  wrapper.stopCommitSync();
  EXPECT_TRUE(scripted_wait_until(
      [before] {
        const std::optional<ThrLedgerEntry> entry = commitSyncLedgerEntry(before);
        return entry && !entry->alive;
      },
      std::chrono::seconds(10)));
  wrapper.release();
}
