/*
 * Covers mutex ownership: repeated taking by the owner, release by the owner alone, and what the
 * next taker sees when an owner ends without releasing. Ownership belongs to a thread, so
 * questions about other threads are put through onOtherThread, and abandonment is produced by
 * threads that end while holding. A mutex reported as WAIT_ABANDONED is nevertheless owned by the
 * waiter, which has to release it. The named cases keep the caller's handle open so that the mutex
 * survives the thread.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// Whether another thread can take the mutex right now (it gives it back at once).
DWORD tryFromOtherThread(HANDLE mutex)
{
  // The calling thread cannot find this out by waiting itself, since an owner's wait succeeds
  // again and adds to its count.
  return onOtherThread([mutex] {
    const DWORD result = WaitForSingleObject(mutex, 0);
    // Both results mean that this thread now owns the mutex; keeping it would leave it abandoned
    // when the thread ends.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(mutex);
    return result;
  });
}

// Takes the named mutex (which the caller keeps open) on a thread that then ends holding it;
// the runner says how the thread is made and returns once it has ended.
using ThreadRunner = std::function<void(std::function<void()>)>;

void endWhileHolding(const ThreadRunner& run, const wchar_t* name)
{
  run([name] {
    HANDLE mutex = CreateMutex(nullptr, FALSE, name);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // Closing the handle does not release the mutex. The caller's own handle keeps it alive, still
    // owned by this thread until it ends.
    CloseHandle(mutex);
  });
}

void runOnCreateThread(std::function<void()> body)
{
  HANDLE thread = startThread([body] {
    body();
    return DWORD{0};
  });
  // The join has to finish before returning, because callers expect the mutex to be abandoned by
  // then.
  ASSERT_EQ(joinThread(thread), 0u);
}

void runOnStdThread(std::function<void()> body)
{
  std::thread(body).join();
}

// Takes the mutex during the thread's own exit clean-up, after every thread_local is gone.
struct cTakeAtThreadExit {
  HANDLE mutex = nullptr;
  ~cTakeAtThreadExit()
  {
    // The wait takes the mutex and nothing gives it back; threads that never set the handle skip
    // it.
    if (mutex != nullptr) WaitForSingleObject(mutex, 0);
  }
};

// One per thread; the main thread's copy keeps its null handle and takes nothing.
thread_local cTakeAtThreadExit t_takeAtExit;

}  // namespace

TEST(WinceMutexes, OwnerMayTakeItAgainAndMustReleaseAsOften)
{
  // Creating it as owned counts as the first taking. With the two waits below the count is 3, so
  // it is still held after two releases and free after the third.
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(mutex, kWaitBound), WAIT_OBJECT_0);
  EXPECT_EQ(tryFromOtherThread(mutex), WAIT_TIMEOUT);

  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(tryFromOtherThread(mutex), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(tryFromOtherThread(mutex), WAIT_OBJECT_0);

  // A release too many fails even for the thread that was the last owner.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(mutex);
}

TEST(WinceMutexes, OnlyTheOwnerMayReleaseIt)
{
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  const DWORD otherRelease = onOtherThread([mutex] {
    return ReleaseMutex(mutex) ? ERROR_SUCCESS : GetLastError();
  });
  EXPECT_EQ(otherRelease, ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(WinceMutexes, OpeningANamedMutexDoesNotTakeIt)
{
  HANDLE mutex = CreateMutex(nullptr, FALSE, L"SOFTWARE/VOCAMOR/I2C");
  const DWORD otherCreate = onOtherThread([] {
    // TRUE asks for ownership, but that applies to a new mutex only. The failed release proves
    // that opening an existing one gave none.
    HANDLE opened = CreateMutex(nullptr, TRUE, L"SOFTWARE/VOCAMOR/I2C");
    const DWORD error = GetLastError();
    const BOOL owned = ReleaseMutex(opened);
    CloseHandle(opened);
    return error == ERROR_ALREADY_EXISTS && !owned ? DWORD{1} : DWORD{0};
  });
  EXPECT_EQ(otherCreate, 1u);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST(WinceMutexes, OwnerThatEndsHoldingItLeavesItAbandonedOnce)
{
  struct Case {
    const char* thread;
    ThreadRunner run;
  };
  // Both ways of making a thread must lead to the same result, including threads the emulation did
  // not start itself.
  const Case cases[] = {{"CreateThread", runOnCreateThread}, {"std::thread", runOnStdThread}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thread);
    HANDLE mutex = CreateMutex(nullptr, FALSE, L"test.abandoned");
    endWhileHolding(c.run, L"test.abandoned");

    // This wait takes the mutex and uses up the abandoned mark, so the wait after the release
    // returns plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(tryFromOtherThread(mutex), WAIT_OBJECT_0);
    CloseHandle(mutex);
  }
}

TEST(WinceMutexes, AbandonedMutexIsReportedWithItsIndexInAMultipleWait)
{
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE mutex = CreateMutex(nullptr, FALSE, L"test.abandoned.multiple");
  endWhileHolding(runOnCreateThread, L"test.abandoned.multiple");

  // The event is never set, so a successful wait must be for the mutex at index 1, both as
  // abandoned and as normal.
  const HANDLE handles[] = {event, mutex};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, kWaitBound), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, kWaitBound), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  CloseHandle(event);
}

TEST(WinceMutexes, WaiterBlockedOnTheOwnerWakesWhenTheOwnerEnds)
{
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE owner = startThread([&] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(taken);
    // The thread returns without releasing the mutex, and that is what leaves it abandoned.
    return WaitForSingleObject(finish, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(taken, kWaitBound), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);

  SetEvent(finish);
  // The wait comes before the join, so it may already be blocked when the owner ends and must then
  // be woken by that end.
  EXPECT_EQ(WaitForSingleObject(mutex, kWaitBound), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(joinThread(owner), WAIT_OBJECT_0);
  CloseHandle(finish);
  CloseHandle(taken);
  CloseHandle(mutex);
}

TEST(WinceMutexes, MutexTakenDuringThreadExitCleanUpIsAbandonedToo)
{
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  std::thread([mutex] {
    // Owns and frees a mutex first, so the thread's bookkeeping exists before the clean-up.
    WaitForSingleObject(mutex, 0);
    ReleaseMutex(mutex);
    t_takeAtExit.mutex = mutex;
  }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}
