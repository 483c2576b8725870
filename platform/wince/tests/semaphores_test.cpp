/*
 * Tests semaphore counts: the limits at creation, releases measured against the maximum, and the
 * number of waiters let through. Counts are observed from outside, by zero-timeout waits that take
 * them one at a time or by a second semaphore that workers release after waking. A refused release
 * must leave both the count and the caller's previous value alone.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WinceSemaphores, MaximumOneReleasedTwiceStaysAtOne)
{
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  ASSERT_NE(semaphore, nullptr);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 0);

  // Reset to a value no count can have, so the check below shows that a failed release does not
  // write to it.
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(previous, -1);

  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  CloseHandle(semaphore);
}

TEST(WinceSemaphores, ReleaseChecksTheCountAgainstTheMaximum)
{
  struct Case {
    LONG release;
    BOOL done;
    DWORD error;
    LONG countAfter;
  };
  // Each case starts from a count of 1 of at most 3.
  const Case cases[] = {
      {1, TRUE, ERROR_SUCCESS, 2},         {2, TRUE, ERROR_SUCCESS, 3},
      {3, FALSE, ERROR_TOO_MANY_POSTS, 1}, {0, FALSE, ERROR_INVALID_PARAMETER, 1},
      {-1, FALSE, ERROR_INVALID_PARAMETER, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    HANDLE semaphore = CreateSemaphore(nullptr, 1, 3, nullptr);
    SetLastError(ERROR_SUCCESS);
    LONG previous = -1;
    // The case of 3 would reach 1 + 3 = 4, above the maximum of 3. It is refused as a whole and
    // does not fill the two free places.
    EXPECT_EQ(ReleaseSemaphore(semaphore, c.release, &previous), c.done);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.done) {
      EXPECT_EQ(previous, 1);
    }
    // There is no call here to read the count, so it is drained with waits that do not block, and
    // the successes are counted.
    LONG taken = 0;
    while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) ++taken;
    EXPECT_EQ(taken, c.countAfter);
    CloseHandle(semaphore);
  }
}

TEST(WinceSemaphores, CreationRefusesCountsOutsideTheirRange)
{
  struct Case {
    LONG initial;
    LONG maximum;
    bool made;
  };
  // The maximum must be at least 1 and the initial count must lie between 0 and the maximum, both
  // ends included.
  const Case cases[] = {{0, 1, true}, {1, 1, true}, {2, 1, false}, {-1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum);
    HANDLE semaphore = CreateSemaphore(nullptr, c.initial, c.maximum, nullptr);
    EXPECT_EQ(semaphore != nullptr, c.made);
    if (!c.made) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    if (semaphore != nullptr) CloseHandle(semaphore);
  }
}

TEST(WinceSemaphores, EachCountReleasesExactlyOneWaiter)
{
  constexpr int kWaiters = 8;
  HANDLE semaphore = CreateSemaphore(nullptr, 0, kWaiters, nullptr);
  HANDLE woken = CreateSemaphore(nullptr, 0, kWaiters, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.push_back(startThread([&] {
      const DWORD result = WaitForSingleObject(semaphore, INFINITE);
      ReleaseSemaphore(woken, 1, nullptr);
      return result;
    }));
  }

  ASSERT_TRUE(ReleaseSemaphore(semaphore, 3, nullptr));
  // Waiting for three wake-ups first means the zero-timeout check below looks after the released
  // threads have reported.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(WaitForSingleObject(woken, kWaitBound), WAIT_OBJECT_0);
  // The three counts are spent: no fourth waiter can have come through.
  EXPECT_EQ(WaitForSingleObject(woken, 0), WAIT_TIMEOUT);

  // The remaining 8 - 3 = 5 counts free the other waiters; with fewer, a join below could not
  // succeed.
  ASSERT_TRUE(ReleaseSemaphore(semaphore, kWaiters - 3, nullptr));
  for (HANDLE thread : threads) EXPECT_EQ(joinThread(thread), WAIT_OBJECT_0);
  CloseHandle(woken);
  CloseHandle(semaphore);
}

TEST(WinceSemaphores, NamedSemaphoreKeepsItsFirstCounts)
{
  HANDLE first = CreateSemaphore(nullptr, 1, 1, L"test.semaphore");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The 5 and 9 are ignored because the name exists: the semaphore keeps a count of 1 and a
  // maximum of 1.
  HANDLE second = CreateSemaphore(nullptr, 5, 9, L"test.semaphore");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(second, 1, nullptr));
  // The release through second has already refilled the single place, so this one fails and shows
  // that both handles share one count.
  EXPECT_FALSE(ReleaseSemaphore(first, 1, nullptr));
  CloseHandle(first);
  CloseHandle(second);
}
