#include "app/utils/cWorkerBase.h"

#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A body that records each thread that runs it and returns a chosen code, at once or after
// the stop event.
class cCountingWorker : public cWorkerBase {
public:
  cCountingWorker(bool waitForStop, DWORD code) : m_waitForStop(waitForStop), m_code(code) {}
  ~cCountingWorker() override { stop(); }

  int runs() const { return m_runs.load(); }
  DWORD lastRunner() const { return m_runner.load(); }
  using cWorkerBase::stop;

protected:
  DWORD run() override
  {
    m_runner = GetCurrentThreadId();
    ++m_runs;
    if (m_waitForStop) WaitForSingleObject(stopEvent(), INFINITE);
    return m_code;
  }

private:
  const bool m_waitForStop;
  const DWORD m_code;
  std::atomic<int> m_runs {0};
  std::atomic<DWORD> m_runner {0};
};

// What the held body below has reached. Kept outside the object, since the body outlives the
// derived part of its object while the base destructor waits for it.
std::atomic<bool> g_heldEntered {false};
std::atomic<bool> g_heldSawStop {false};
std::atomic<bool> g_heldRelease {false};
std::atomic<bool> g_heldReturned {false};

// A body that, once told to stop, holds on until the test releases it.
class cHeldWorker : public cWorkerBase {
protected:
  DWORD run() override
  {
    g_heldEntered = true;
    g_heldEntered.notify_all();
    WaitForSingleObject(stopEvent(), INFINITE);
    g_heldSawStop = true;
    g_heldSawStop.notify_all();
    g_heldRelease.wait(false);
    g_heldReturned = true;
    return 0;
  }
};

// The base body, with the reaping and the exit code in reach.
class cPlainWorker : public cWorkerBase {
public:
  using cWorkerBase::stop;
};

// The ledger's entries for a thread id.
std::vector<ThrLedgerEntry> ledgerEntriesOf(DWORD threadId)
{
  std::vector<ThrLedgerEntry> all(256);
  all.resize(ThrLedgerSnapshot(all.data(), all.size()));
  std::vector<ThrLedgerEntry> found;
  for (const ThrLedgerEntry& entry : all) {
    if (entry.threadId == threadId) found.push_back(entry);
  }
  return found;
}

}  // namespace

TEST(cWorkerBase, SecondStartKeepsTheOneThread)
{
  cCountingWorker worker(true, 0);
  ASSERT_TRUE(worker.start());
  const DWORD first = worker.threadId();
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(worker.start());
  EXPECT_EQ(worker.threadId(), first);

  worker.stop();
  EXPECT_EQ(worker.runs(), 1);
  EXPECT_EQ(worker.lastRunner(), first);
}

TEST(cWorkerBase, ThreadIsRegisteredWithTheLedger)
{
  cCountingWorker worker(true, 0);
  ASSERT_TRUE(worker.start());
  const std::vector<ThrLedgerEntry> entries = ledgerEntriesOf(worker.threadId());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_STREQ(entries[0].source, ".\\cWorkerBase");
  EXPECT_EQ(entries[0].line, 47);
  EXPECT_STREQ(entries[0].name, "");
  EXPECT_TRUE(entries[0].alive);
}

TEST(cWorkerBase, ReadinessComesBeforeTheBody)
{
  // A body that ends at once still lets start report that the thread came up.
  cCountingWorker quick(false, 7);
  EXPECT_TRUE(quick.start());
  quick.stop();
  EXPECT_EQ(quick.runs(), 1);
  EXPECT_EQ(quick.exitCode(), 7u);
  EXPECT_TRUE(quick.start()) << "a reaped worker starts afresh";
  quick.stop();
  EXPECT_EQ(quick.runs(), 2);
}

TEST(cWorkerBase, BaseBodyWaitsForStopAndReturnsZero)
{
  cPlainWorker worker;
  ASSERT_TRUE(worker.start());
  const std::vector<ThrLedgerEntry> entries = ledgerEntriesOf(worker.threadId());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].alive) << "the base body runs until it is stopped";
  worker.stop();
  EXPECT_EQ(worker.exitCode(), 0u);
}

TEST(cWorkerBase, StopStoresTheExitCode)
{
  cCountingWorker worker(true, 0);
  ASSERT_TRUE(worker.start());
  worker.stop();
  EXPECT_EQ(worker.exitCode(), 0u);

  cCountingWorker coded(true, 42);
  ASSERT_TRUE(coded.start());
  coded.stop();
  EXPECT_EQ(coded.exitCode(), 42u);
}

TEST(cWorkerBase, DestructorReturnsOnlyAfterTheBody)
{
  for (std::atomic<bool>* flag : {&g_heldEntered, &g_heldSawStop, &g_heldRelease, &g_heldReturned}) *flag = false;
  std::atomic<bool> destroyed {false};
  auto* worker = new cHeldWorker;
  ASSERT_TRUE(worker->start());
  g_heldEntered.wait(false);

  std::atomic<bool> destroyedBeforeRelease {true};
  std::thread releaser([&] {
    g_heldSawStop.wait(false);
    destroyedBeforeRelease = destroyed.load();
    g_heldRelease = true;
    g_heldRelease.notify_all();
  });
  delete worker;
  destroyed = true;
  releaser.join();

  EXPECT_FALSE(destroyedBeforeRelease.load());
  EXPECT_TRUE(g_heldReturned.load());
}

TEST(cWorkerBase, NeverStartedWorkerTouchesNoThread)
{
  cCountingWorker worker(true, 0);
  EXPECT_EQ(worker.threadId(), 0u);
  worker.stop();
  EXPECT_EQ(worker.runs(), 0);
  EXPECT_EQ(worker.exitCode(), 0u);
}

TEST(cWorkerBase, LockIsRecursiveAndSharedWithTheBody)
{
  cWorkerBase worker;
  worker.lock();
  worker.lock();
  std::atomic<bool> entered {false};
  std::thread other([&] {
    worker.lock();
    entered = true;
    worker.unlock();
  });
  worker.unlock();
  EXPECT_FALSE(entered.load()) << "one unlock of two must keep the lock held";
  worker.unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}
