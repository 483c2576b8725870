// A confirmation of something stored in books2.db waits until the commit-sync worker has
// brought the commits made before it to the card, within a bound, and does not wait at all
// when nothing is left unsynced.
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_stored.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kStoredBoundMs = 20000;

class StoredOnCard : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_db = cCompexDbWrapper::getInstance();
    ASSERT_NE(m_db->getDatabase(), nullptr);
    ASSERT_TRUE(m_db->startCommitSync());
  }

  void TearDown() override
  {
    sync().holdSyncsForTest(false);
    // The program's singleton outlives the test root: nothing of it may stay open.
    m_db->release();
  }

  cDbCommitSync& sync() { return const_cast<cDbCommitSync&>(m_db->commitSync()); }

  bool store(const std::string& value)
  {
    return m_db->execute("INSERT OR REPLACE INTO settings (param, val) VALUES ('sleep_after', ?)", "test", {value});
  }

  cTempDeviceRoot m_root;
  cCompexDbWrapper* m_db = nullptr;
};

}  // namespace

TEST_F(StoredOnCard, ReturnsOnlyAfterTheWorkerSyncedTheCommitsBeforeIt)
{
  ASSERT_TRUE(store("60"));
  ASSERT_TRUE(m_db->waitCommitsSynced(kStoredBoundMs));
  const uint64_t syncsBefore = sync().syncCount();

  sync().holdSyncsForTest(true);
  ASSERT_TRUE(store("30"));
  std::atomic<bool> result{false};
  std::atomic<uint64_t> syncsAtReturn{0};
  std::thread confirmation([&] {
    result = db_wait_stored_on_card("test", kStoredBoundMs);
    syncsAtReturn = sync().syncCount();
  });
  // The confirmation is waiting while the commit is not on the card.
  ASSERT_TRUE(scripted_wait_until([&] { return sync().waitingCount() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(sync().syncCount(), syncsBefore);

  sync().holdSyncsForTest(false);
  confirmation.join();
  EXPECT_TRUE(result.load());
  EXPECT_GT(syncsAtReturn.load(), syncsBefore);
}

TEST_F(StoredOnCard, IsBoundedAndSaysSoInTheLog)
{
  cLogCapture log;
  sync().holdSyncsForTest(true);
  ASSERT_TRUE(store("30"));
  EXPECT_FALSE(db_wait_stored_on_card("cSettingsMenu", 50));
  EXPECT_TRUE(log.contains("cSettingsMenu: books2.db not yet on the card after 50 ms"));

  // Once the worker runs again the same commit is waited for and found synced.
  sync().holdSyncsForTest(false);
  EXPECT_TRUE(db_wait_stored_on_card("cSettingsMenu", kStoredBoundMs));
}

TEST_F(StoredOnCard, DoesNotWaitWhenNothingIsLeftUnsynced)
{
  ASSERT_TRUE(store("60"));
  ASSERT_TRUE(db_wait_stored_on_card("test", kStoredBoundMs));
  // A held worker would make any wait run to its bound: none is taken.
  sync().holdSyncsForTest(true);
  cLogCapture log;
  EXPECT_TRUE(db_wait_stored_on_card("test", kStoredBoundMs));
  EXPECT_EQ(sync().waitingCount(), 0);
  EXPECT_FALSE(log.contains("not yet on the card"));

  // Without a worker every commit synced itself.
  sync().holdSyncsForTest(false);
  m_db->stopCommitSync();
  ASSERT_TRUE(store("30"));
  EXPECT_TRUE(db_wait_stored_on_card("test", kStoredBoundMs));
}
