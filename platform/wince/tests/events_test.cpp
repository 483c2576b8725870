/*
 * Checks what waits see on events, how many waiters a signal releases, and how names and bad
 * handles are treated. The tests with threads let workers block on an event and then count or join
 * them, with waits bounded by kWaitBound on the testing side. Handles captured by reference must
 * stay open until the workers are joined, so the joins come before the closes. GetLastError is
 * read straight after the call it belongs to, since later calls may change it.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WinceEvents, ResetKindAndInitialStateDecideWhatWaitsSee)
{
  struct Case {
    BOOL manualReset;
    BOOL initialState;
    DWORD firstWait;
    DWORD secondWait;
  };
  const Case cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manualReset << " initial " << c.initialState);
    HANDLE event = CreateEvent(nullptr, c.manualReset, c.initialState, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
    // The second wait tells the reset kinds apart: a set auto-reset event is used up by the first
    // wait and times out here, while a manual-reset one stays set.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
    CloseHandle(event);
  }
}

TEST(WinceEvents, AutoResetEventReleasesOneOfTwoWaiters)
{
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Counts the waiters that came through, so the test can tell one release from two without
  // knowing which thread was woken.
  HANDLE woken = CreateSemaphore(nullptr, 0, 2, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 2; ++i) {
    threads.push_back(startThread([&] {
      const DWORD result = WaitForSingleObject(event, INFINITE);
      ReleaseSemaphore(woken, 1, nullptr);
      return result;
    }));
  }

  // It does not matter whether the workers are waiting yet, because an auto-reset event stays set
  // until a wait takes it.
  ASSERT_TRUE(SetEvent(event));
  ASSERT_EQ(WaitForSingleObject(woken, kWaitBound), WAIT_OBJECT_0);
  // The one signal was taken by the first waiter; the other still waits.
  EXPECT_EQ(WaitForSingleObject(woken, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  // This must come after the first waiter is known to be through. Setting an event that is already
  // set adds nothing, so two early signals could release a single waiter and leave the other
  // blocked.
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(woken, kWaitBound), WAIT_OBJECT_0);
  for (HANDLE thread : threads) EXPECT_EQ(joinThread(thread), WAIT_OBJECT_0);
  CloseHandle(woken);
  CloseHandle(event);
}

TEST(WinceEvents, ManualResetEventReleasesEveryWaiterUntilReset)
{
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 3; ++i) threads.push_back(startThread([&] { return WaitForSingleObject(event, INFINITE); }));

  ASSERT_TRUE(SetEvent(event));
  // Joining before ResetEvent matters: a thread that reached its wait after the reset would block
  // for good.
  for (HANDLE thread : threads) EXPECT_EQ(joinThread(thread), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(WinceEvents, NamedEventIsSharedByNameWithItsDataWord)
{
  HANDLE first = CreateEvent(nullptr, TRUE, FALSE, L"SOFTWARE/VOCAMOR/WIFIWPS");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The second creator's reset kind and initial state do not change the event.
  HANDLE second = CreateEvent(nullptr, FALSE, TRUE, L"SOFTWARE/VOCAMOR/WIFIWPS");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(first, second);
  // The second call asked for a set event, yet it finds the first creator's unset one.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEventData(first, 2));
  ASSERT_TRUE(SetEvent(first));
  EXPECT_EQ(GetEventData(second), 2u);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // The wait through the other handle has not reset the event, so it kept the manual reset of its
  // first creator.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);

  // The event lives while a handle is open, and its name is free once none is.
  CloseHandle(first);
  EXPECT_EQ(GetEventData(second), 2u);
  CloseHandle(second);
  HANDLE fresh = CreateEvent(nullptr, TRUE, FALSE, L"SOFTWARE/VOCAMOR/WIFIWPS");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // A new event under the old name starts with data 0, not the 2 stored in the one before.
  EXPECT_EQ(GetEventData(fresh), 0u);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

TEST(WinceEvents, NameOfAnotherKindOfObjectIsRefused)
{
  HANDLE mutex = CreateMutex(nullptr, FALSE, L"kvra_302.btnhub.mutex");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, L"kvra_302.btnhub.mutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateSemaphore(nullptr, 0, 1, L"kvra_302.btnhub.mutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Names differ by case.
  HANDLE other = CreateEvent(nullptr, TRUE, FALSE, L"KVRA_302.btnhub.mutex");
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(other);
  CloseHandle(mutex);
}

TEST(WinceEvents, CallsOnHandlesThatNameNoEventFail)
{
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // No handle is made between this close and the checks below, so the old value cannot have come
  // to name a new object.
  ASSERT_TRUE(CloseHandle(closed));
  const HANDLE handles[] = {nullptr, INVALID_HANDLE_VALUE, closed, semaphore};
  for (HANDLE handle : handles) {
    SCOPED_TRACE(handle);
    // Clearing the last error makes sure the code checked next was set by SetEvent itself.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEvent(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ResetEvent(handle));
    EXPECT_FALSE(SetEventData(handle, 1));
    SetLastError(ERROR_SUCCESS);
    // Zero is also a valid data word, so the last error is what marks the failure.
    EXPECT_EQ(GetEventData(handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(semaphore);
}
