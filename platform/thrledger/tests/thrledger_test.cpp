/*
 * Registers running threads and made-up thread ids, then checks the listings that the ledger gives
 * back. The ledger is shared by the whole process and has no call to empty it, so entries of one
 * test may still be there in the next. The tests therefore find entries by id and compare relative
 * order instead of expecting an exact list. Made-up ids count as ended from the start, which
 * allows filling the ledger without starting threads.
 */
#include "platform/thrledger/thrledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The buffer is larger than the ledger's 256 slots, so this listing is never cut; the resize drops
// the unused tail.
std::vector<ThrLedgerEntry> listing()
{
  std::vector<ThrLedgerEntry> entries(512);
  entries.resize(ThrLedgerSnapshot(entries.data(), entries.size()));
  return entries;
}

// The result points into the given vector, which must stay alive and unchanged while it is used.
// Null means that the id is not listed.
const ThrLedgerEntry* findEntry(const std::vector<ThrLedgerEntry>& entries, DWORD threadId)
{
  for (const ThrLedgerEntry& entry : entries) {
    if (entry.threadId == threadId) return &entry;
  }
  return nullptr;
}

// Ids far above the kernel's largest thread id, so they never name a running thread.
constexpr DWORD kNoThread = 0xF0000000u;

DWORD currentThreadId()
{
  return static_cast<DWORD>(gettid());
}

// Keeps worker threads alive until released.
class cGate {
public:
  void wait()
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before sleeping and after each wake-up, so a thread that arrives
    // after open() passes at once.
    m_changed.wait(lock, [this] { return m_open; });
  }
  void open()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_changed.notify_all();
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
};

TEST(ThrLedger, ThreadsRegisteredAtOnceAreListedAliveThenEnded)
{
  constexpr int kThreads = 6;
  // One gate tells the test that all workers are registered; the other keeps them running until
  // the listing has been taken.
  cGate registered;
  cGate release;
  std::mutex idsLock;
  std::vector<DWORD> ids;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const std::string name = "worker" + std::to_string(i);
      EXPECT_EQ(ThrLedgerRegisterThread(".\\DownloadAndPlay\\DownloadAndPlay", 552 + i, name.c_str(), 0), TRUE);
      {
        std::lock_guard<std::mutex> lock(idsLock);
        ids.push_back(currentThreadId());
        // Opened by whichever worker adds the last id. After that no worker changes ids, so the
        // test reads it without idsLock.
        if (ids.size() == kThreads) registered.open();
      }
      release.wait();
    });
  }
  registered.wait();

  const std::vector<ThrLedgerEntry> whileRunning = listing();
  for (const DWORD id : ids) {
    const ThrLedgerEntry* entry = findEntry(whileRunning, id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_TRUE(entry->alive) << id;
    EXPECT_STREQ(entry->source, ".\\DownloadAndPlay\\DownloadAndPlay");
    const int index = entry->line - 552;
    ASSERT_GE(index, 0);
    EXPECT_EQ(std::string(entry->name), "worker" + std::to_string(index));
  }

  release.open();
  for (std::thread& thread : threads) thread.join();
  // The kernel drops a thread's entry shortly after it ends; wait for that, with a bound.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool allEnded = false;
  while (!allEnded && std::chrono::steady_clock::now() < bound) {
    const std::vector<ThrLedgerEntry> afterwards = listing();
    // Each pass assumes that all have ended, and one entry still alive is enough to cause another
    // pass.
    allEnded = true;
    for (const DWORD id : ids) {
      const ThrLedgerEntry* entry = findEntry(afterwards, id);
      ASSERT_NE(entry, nullptr) << "an ended thread stays listed";
      allEnded = allEnded && !entry->alive;
    }
    if (!allEnded) std::this_thread::yield();
  }
  EXPECT_TRUE(allEnded);
}

TEST(ThrLedger, TheCallingThreadRegistersWithoutAnId)
{
  ASSERT_EQ(ThrLedgerRegisterThread(".\\main", 1293, "main", 0), TRUE);
  const std::vector<ThrLedgerEntry> entries = listing();
  const ThrLedgerEntry* entry = findEntry(entries, currentThreadId());
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->alive);
  EXPECT_EQ(entry->line, 1293);
  EXPECT_STREQ(entry->source, ".\\main");
  EXPECT_STREQ(entry->name, "main");
}

TEST(ThrLedger, EntriesKeepTheirTextsSafelyAndTheLatestRegistrationOfAnId)
{
  // Both texts exceed their fields of 48 and 128 bytes, so 47 and 127 characters remain before the
  // terminating zero.
  const std::string longName(200, 'n');
  const std::string longSource(300, 's');
  struct Case {
    DWORD id;
    const char* source;
    const char* name;
    std::string listedSource;
    std::string listedName;
  };
  const Case cases[] = {
      {kNoThread + 1, ".\\cWorkerBase", nullptr, ".\\cWorkerBase", ""},
      {kNoThread + 2, nullptr, "SoundLoop", "", "SoundLoop"},
      {kNoThread + 3, longSource.c_str(), longName.c_str(), longSource.substr(0, sizeof(ThrLedgerEntry::source) - 1),
       longName.substr(0, sizeof(ThrLedgerEntry::name) - 1)},
  };
  for (const Case& c : cases) ASSERT_EQ(ThrLedgerRegisterThread(c.source, 47, c.name, c.id), TRUE);
  ASSERT_EQ(ThrLedgerRegisterThread(".\\boardctl\\nfc", 709, "boardctl:nfc", kNoThread + 4), TRUE);
  // Same id as the line before: this registration has to take over the slot, not add a second
  // entry.
  ASSERT_EQ(ThrLedgerRegisterThread(".\\boardctl\\audio_max", 328, "boardctl:max", kNoThread + 4), TRUE);

  const std::vector<ThrLedgerEntry> entries = listing();
  for (const Case& c : cases) {
    const ThrLedgerEntry* entry = findEntry(entries, c.id);
    ASSERT_NE(entry, nullptr) << c.id;
    EXPECT_EQ(entry->source, c.listedSource);
    EXPECT_EQ(entry->name, c.listedName);
    EXPECT_FALSE(entry->alive) << "no thread of this process has the id";
  }
  // Counts over the whole listing, because findEntry stops at the first match and would hide a
  // duplicate.
  size_t reregistered = 0;
  for (const ThrLedgerEntry& entry : entries) {
    if (entry.threadId != kNoThread + 4) continue;
    ++reregistered;
    EXPECT_STREQ(entry.name, "boardctl:max");
    EXPECT_EQ(entry.line, 328);
  }
  EXPECT_EQ(reregistered, 1u);
}

TEST(ThrLedger, ListingIsInRegistrationOrderAndKeepsTheEarliestWhenShort)
{
  // Five new entries make the size check below hold even when this test runs alone.
  for (DWORD i = 0; i < 5; ++i) ASSERT_EQ(ThrLedgerRegisterThread("order", 0, "x", kNoThread + 100 + i), TRUE);
  const std::vector<ThrLedgerEntry> all = listing();
  ASSERT_GE(all.size(), 5u);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].registration, all[i].registration);

  // Slots are not kept in registration order once they are reused, so a short buffer must still
  // end up with the two earliest entries, not the first two slots.
  std::vector<ThrLedgerEntry> firstTwo(2);
  ASSERT_EQ(ThrLedgerSnapshot(firstTwo.data(), firstTwo.size()), 2u);
  EXPECT_EQ(firstTwo[0].registration, all[0].registration);
  EXPECT_EQ(firstTwo[1].registration, all[1].registration);
  // With capacity 0 the buffer is not touched, so null is allowed.
  EXPECT_EQ(ThrLedgerSnapshot(nullptr, 0), 0u);
}

TEST(ThrLedger, EndedThreadsGiveWayWhenTheLedgerIsFull)
{
  // More than the 256 slots: once these are full, each new id replaces the oldest ended one. Id 0
  // of the run is therefore gone long before id 399 is added.
  constexpr DWORD kMany = 400;
  for (DWORD i = 0; i < kMany; ++i) {
    ASSERT_EQ(ThrLedgerRegisterThread("ended", static_cast<int>(i), "gone", kNoThread + 1000 + i), TRUE) << i;
  }
  // A thread without a slot of its own takes that of the oldest ended entry, so a full ledger
  // still accepts it.
  ASSERT_EQ(ThrLedgerRegisterThread(".\\main", 1293, "main", 0), TRUE);
  const std::vector<ThrLedgerEntry> entries = listing();
  const ThrLedgerEntry* self = findEntry(entries, currentThreadId());
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->alive);
  EXPECT_NE(findEntry(entries, kNoThread + 1000 + kMany - 1), nullptr) << "the latest ended ones stay";
  EXPECT_EQ(findEntry(entries, kNoThread + 1000), nullptr) << "the oldest ended one went first";
}

TEST(ThrLedger, MonitoringFollowsStartAndStop)
{
  // The switch is global; stopping first gives a known state whatever ran before.
  ThrLedgerStop();
  EXPECT_FALSE(ThrLedgerIsMonitoring());
  ThrLedgerStart();
  EXPECT_TRUE(ThrLedgerIsMonitoring());
  ThrLedgerStart();
  ThrLedgerStop();
  // Monitoring is a plain flag, not a count: two starts and one stop leave it off.
  EXPECT_FALSE(ThrLedgerIsMonitoring()) << "one stop ends it, however often it was started";
  ThrLedgerStop();
  EXPECT_FALSE(ThrLedgerIsMonitoring());
}

}  // namespace
