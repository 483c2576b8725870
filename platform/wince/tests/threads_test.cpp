/*
 * Checks the life of a thread made by CreateThread, through its handle: running, suspended, ended,
 * or with the handle already closed. Manual-reset events hold a routine at a known point, so the
 * checks made meanwhile do not depend on scheduling. Waits on the test's side are bounded by
 * kWaitBound or poll with 0, so a thread that never ends fails the test instead of hanging it.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(WinceThreads, HandleIsSignalledWhenTheRoutineReturns)
{
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The routine blocks until go is set, so the time-out and STILL_ACTIVE below are certain. Its
  // result, 7, differs from STILL_ACTIVE (259), so the two exit codes cannot be confused.
  HANDLE thread = startThread([go] {
    WaitForSingleObject(go, INFINITE);
    return DWORD{7};
  });
  ASSERT_NE(thread, nullptr);
  DWORD exitCode = 0;
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);

  SetEvent(go);
  ASSERT_EQ(WaitForSingleObject(thread, kWaitBound), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 7u);
  // Stays signalled for every later wait.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST(WinceThreads, IdGivenAtCreationIsTheNewThreadsOwnId)
{
  // Atomic because the new thread writes it. The wait for the thread's end comes before the
  // comparison, so the value is there by then.
  std::atomic<DWORD> seenInside{0};
  DWORD id = 0;
  HANDLE thread = startThread([&] {
    seenInside = GetCurrentThreadId();
    return DWORD{0};
  }, 0, &id);
  ASSERT_EQ(WaitForSingleObject(thread, kWaitBound), WAIT_OBJECT_0);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(seenInside.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(thread);
}

TEST(WinceThreads, SuspendedThreadRunsOnlyAfterResume)
{
  // Written only after creation: a thread that did not wait for ResumeThread could read 0 here,
  // while one held back until then returns 42.
  std::atomic<DWORD> setAfterCreation{0};
  HANDLE thread = startThread([&] { return setAfterCreation.load(); }, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  setAfterCreation = 42;
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // ResumeThread gives the count before the call: 1 here, which drops to 0 and lets the thread go.
  // The later call finds 0 and leaves it there, so the count never wraps below zero.
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_EQ(WaitForSingleObject(thread, kWaitBound), WAIT_OBJECT_0);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_EQ(joinThread(thread), 42u);
}

TEST(WinceThreads, ThreadRunsOnAfterItsHandleIsClosed)
{
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The events are captured by value, as the routine outlives the handle. The running thread
  // shares ownership of its cThread object, so CloseHandle takes away just one owner.
  HANDLE thread = startThread([go, done] {
    WaitForSingleObject(go, INFINITE);
    SetEvent(done);
    return DWORD{0};
  });
  ASSERT_TRUE(CloseHandle(thread));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, kWaitBound), WAIT_OBJECT_0);
  CloseHandle(done);
  CloseHandle(go);
}

TEST(WinceThreads, PriorityIsKeptOnTheDevicesScale)
{
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The thread stays blocked while its priority changes, and its exit code is the result of its
  // own wait.
  HANDLE thread = startThread([go] { return WaitForSingleObject(go, INFINITE); });
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  struct Case {
    int priority;
    BOOL accepted;
    // The priority read after the call. A refused value leaves the one before in place: 8 lies
    // outside 0..7, so the 5 set earlier stays.
    int kept;
  };
  const Case cases[] = {{THREAD_PRIORITY_LOWEST, TRUE, 5},
                        {THREAD_PRIORITY_IDLE + 1, FALSE, 5},
                        {THREAD_PRIORITY_ABOVE_NORMAL, TRUE, 2},
                        {-1, FALSE, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    EXPECT_EQ(SetThreadPriority(thread, c.priority), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(GetThreadPriority(thread), c.kept);
  }
  SetEvent(go);
  EXPECT_EQ(joinThread(thread), WAIT_OBJECT_0);
  CloseHandle(go);
}

TEST(WinceThreads, CallsOnHandlesThatNameNoThreadFail)
{
  // An event is a valid handle of the wrong kind, so these calls must check the object's type and
  // not just that the handle is open.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD exitCode = 0;
  EXPECT_FALSE(GetExitCodeThread(event, &exitCode));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(ResumeThread(event), 0xFFFFFFFFu);
  EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(GetThreadPriority(event), THREAD_PRIORITY_ERROR_RETURN);
  // A null routine is refused before any thread is started.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(event);
}
