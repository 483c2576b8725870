// The hub across threads: publishers on several threads, subscribers waiting on their id
// beside other objects, subscriptions that end with their thread, and a hub lock whose owner
// ended holding it.
#include "keyhub/btnhub.h"
#include "keyhub/tests/btnhub_test_queue.h"
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

TEST(BtnhubThreads, IdIsWaitedOnTogetherWithASemaphore)
{
  const int codes[] = {0x1000, 0};
  HANDLE id = btnhub_subscribe(codes, nullptr, nullptr);
  HANDLE buffers = CreateSemaphore(nullptr, 0, 10, nullptr);
  ASSERT_NE(id, nullptr);
  ASSERT_NE(buffers, nullptr);
  const HANDLE objects[] = {buffers, id};

  HANDLE publisher = startThread([] { return DWORD(btnhub_dispatch_scancode(0x1000) != 0); });
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, kWaitBound), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(joinThread(publisher), 1u);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_OBJECT_0 + 1) << "stays signalled until polled";
  EXPECT_EQ(btnhub_poll(id, 1), 0x1000);

  ReleaseSemaphore(buffers, 1, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, kWaitBound), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_TIMEOUT);
  CloseHandle(buffers);
  btnhub_unsubscribe(id);
}

TEST(BtnhubThreads, ConcurrentPublishersLoseNothingAndKeepEachOnesOrder)
{
  constexpr int kPublishers = 4;
  constexpr int kCodesEach = 40;
  constexpr int kRounds = 25;
  // Publisher p sends the codes p*100+1 .. p*100+kCodesEach, kRounds times over.
  std::vector<int> codes;
  for (int p = 0; p < kPublishers; ++p) {
    for (int c = 1; c <= kCodesEach; ++c) codes.push_back(p * 100 + c);
  }
  codes.push_back(0);
  HANDLE id = btnhub_subscribe(codes.data(), nullptr, nullptr);
  ASSERT_NE(id, nullptr);

  std::vector<std::thread> publishers;
  for (int p = 0; p < kPublishers; ++p) {
    publishers.emplace_back([p] {
      for (int round = 0; round < kRounds; ++round) {
        for (int c = 1; c <= kCodesEach; ++c) btnhub_dispatch_scancode(p * 100 + c);
      }
    });
  }
  // The subscriber takes codes while they arrive, as a speech thread would.
  std::map<int, std::vector<int>> received;
  int total = 0;
  while (total < kPublishers * kCodesEach * kRounds) {
    ASSERT_EQ(WaitForSingleObject(id, kWaitBound), WAIT_OBJECT_0) << "after " << total << " codes";
    for (int code : drain(id)) {
      received[code / 100].push_back(code % 100);
      ++total;
    }
  }
  for (std::thread& publisher : publishers) publisher.join();

  std::vector<int> oneRun;
  for (int round = 0; round < kRounds; ++round) {
    for (int c = 1; c <= kCodesEach; ++c) oneRun.push_back(c);
  }
  ASSERT_EQ(received.size(), size_t{kPublishers});
  for (const auto& [publisher, sequence] : received) EXPECT_EQ(sequence, oneRun) << "publisher " << publisher;
  EXPECT_EQ(btnhub_poll(id, 0), 0);
  btnhub_unsubscribe(id);
}

// Whether the id gets closed within the bound. A thread made by CreateThread reports its end
// before its thread-exit clean-up has run, so the clean-up is waited for, not assumed.
bool closedWithinBound(HANDLE id)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (WaitForSingleObject(id, 0) != WAIT_FAILED) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

int g_orphanCalls = 0;

void countOrphanCall(int, void*)
{
  ++g_orphanCalls;
}

// Runs the body on a thread of the given kind and returns once that thread has ended.
using ThreadRunner = std::function<void(std::function<void()>)>;

struct cThreadKind {
  const char* name;
  ThreadRunner run;
};

const cThreadKind kThreadKinds[] = {
    {"std::thread", [](std::function<void()> body) { std::thread(body).join(); }},
    {"CreateThread",
     [](std::function<void()> body) {
       HANDLE thread = startThread([body] {
         body();
         return DWORD{0};
       });
       ASSERT_EQ(joinThread(thread), 0u);
     }},
};

TEST(BtnhubThreads, ThreadThatEndsLeavesNoSubscriptionBehind)
{
  const int codes[] = {0x1000, 0x2000, 0};
  HANDLE mine = btnhub_subscribe(codes, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  for (const cThreadKind& kind : kThreadKinds) {
    SCOPED_TRACE(kind.name);
    g_orphanCalls = 0;
    std::vector<HANDLE> orphans;
    kind.run([&orphans, &codes] {
      orphans.push_back(btnhub_subscribe(codes, countOrphanCall, nullptr));
      orphans.push_back(btnhub_subscribe(codes, countOrphanCall, nullptr));
      btnhub_dispatch_scancode(0x1000);
    });
    ASSERT_EQ(orphans.size(), 2u);
    EXPECT_EQ(g_orphanCalls, 2);

    for (HANDLE orphan : orphans) {
      ASSERT_NE(orphan, nullptr);
      EXPECT_TRUE(closedWithinBound(orphan)) << "the ended thread's ids are closed";
      EXPECT_EQ(btnhub_poll(orphan, 0), 0);
    }
    btnhub_dispatch_scancode(0x2000);
    EXPECT_EQ(g_orphanCalls, 2) << "no callback of an ended thread runs";
    EXPECT_EQ(drain(mine), std::vector<int>({0x1000, 0x2000})) << "another thread's subscription stays";
  }
  btnhub_unsubscribe(mine);
}

TEST(BtnhubThreads, SubscriptionUnsubscribedByAnotherThreadIsGoneForItsOwnerToo)
{
  constexpr DWORD kSliceMs = 50;
  const int codes[] = {0x1000, 0};
  HANDLE id = nullptr;
  HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE owner = startThread([&id, &codes, taken] {
    id = btnhub_subscribe(codes, nullptr, nullptr);
    SetEvent(taken);
    // Stays alive until its subscription has been taken away, then ends. It waits in short
    // slices: a wait already under way when the id is closed is not woken, the next one fails.
    while (WaitForSingleObject(id, kSliceMs) != WAIT_FAILED) btnhub_poll(id, 1);
    return DWORD{0};
  });
  ASSERT_EQ(WaitForSingleObject(taken, kWaitBound), WAIT_OBJECT_0);
  ASSERT_NE(id, nullptr);
  btnhub_dispatch_scancode(0x1000);
  EXPECT_NE(btnhub_unsubscribe(id), 0);
  EXPECT_EQ(joinThread(owner), 0u);
  CloseHandle(taken);
}

// Takes the hub's lock on a thread that then ends holding it.
void abandonHubLock()
{
  std::thread([] {
    HANDLE lock = CreateMutex(nullptr, FALSE, L"kvra_302.btnhub.mutex");
    ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the hub made the lock when it was loaded";
    EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
    CloseHandle(lock);
  }).join();
}

struct cAbandonedCase {
  const char* name;
  // Calls the hub once the lock is abandoned; id is a live subscription listing 0x1000,
  // with 0x1000 queued once. Returns the call's result.
  std::function<int(HANDLE id)> call;
  int expected;
};

TEST(BtnhubThreads, AbandonedLockFailsOneCallWithoutEffectThenTheHubWorksAgain)
{
  const int abandoned = static_cast<int>(WAIT_ABANDONED);
  const cAbandonedCase cases[] = {
      {"subscribe", [](HANDLE) {
         const int codes[] = {0x1000, 0};
         return btnhub_subscribe(codes, nullptr, nullptr) == nullptr ? 0 : 1;
       }, 0},
      {"unsubscribe", [](HANDLE id) { return btnhub_unsubscribe(id); }, abandoned},
      {"suspend", [](HANDLE id) { return btnhub_suspend(id, 1); }, abandoned},
      {"poll", [](HANDLE id) { return btnhub_poll(id, 1); }, 0},
      {"dispatch", [](HANDLE) { return btnhub_dispatch_scancode(0x1000); }, abandoned},
  };
  const int codes[] = {0x1000, 0};
  for (const cAbandonedCase& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE id = btnhub_subscribe(codes, nullptr, nullptr);
    ASSERT_NE(id, nullptr);
    btnhub_dispatch_scancode(0x1000);

    abandonHubLock();
    EXPECT_EQ(c.call(id), c.expected);

    // The failed call gave the lock back: another thread gets through at once.
    EXPECT_EQ(onOtherThread([] { return DWORD(btnhub_dispatch_scancode(0x1000) != 0); }), 1u);
    EXPECT_EQ(drain(id), std::vector<int>({0x1000, 0x1000})) << "the failed call changed nothing";
    btnhub_unsubscribe(id);
  }
}

TEST(BtnhubThreads, AbandonedLockDoesNotKeepAnEndedThreadsSubscription)
{
  const int codes[] = {0x1000, 0};
  HANDLE orphan = nullptr;
  HANDLE subscribed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE mayEnd = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE subscriber = startThread([&orphan, &codes, subscribed, mayEnd] {
    orphan = btnhub_subscribe(codes, nullptr, nullptr);
    SetEvent(subscribed);
    return WaitForSingleObject(mayEnd, kWaitBound);
  });
  ASSERT_EQ(WaitForSingleObject(subscribed, kWaitBound), WAIT_OBJECT_0);
  ASSERT_NE(orphan, nullptr);

  // The subscriber's clean-up is the first to find the lock abandoned.
  abandonHubLock();
  SetEvent(mayEnd);
  EXPECT_EQ(joinThread(subscriber), WAIT_OBJECT_0);
  EXPECT_TRUE(closedWithinBound(orphan));
  CloseHandle(subscribed);
  CloseHandle(mayEnd);
}

}  // namespace
