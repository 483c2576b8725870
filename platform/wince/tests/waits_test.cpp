/*
 * Exercises WaitForSingleObject and WaitForMultipleObjects on events, semaphores and a waitable
 * class defined here. A wait resolves its handles to cWaitable objects, then under the kernel lock
 * asks them in index order whether they are signalled, and acquires the first that is. The tests
 * check both the returned index and what the wait left behind, often by polling again with a
 * time-out of 0. Some start a second thread to signal an object while the first may already be
 * asleep.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include "platform/clock/clock.h"
#include "platform/wince/cDeviceModel.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Auto-reset and unsignalled at first: a wait that ends on such an event uses up its signal, so a
// later poll shows which one was taken.
std::vector<HANDLE> makeAutoEvents(size_t count)
{
  std::vector<HANDLE> events;
  for (size_t i = 0; i < count; ++i) events.push_back(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  return events;
}

void closeAll(const std::vector<HANDLE>& handles)
{
  for (HANDLE handle : handles) CloseHandle(handle);
}

// A waitable object of another library's making: signalled while it holds tickets, and
// each ended wait takes one.
class cTicketBox : public cWaitable {
public:
  // The wait loop calls this and acquire with the kernel lock already held, so neither may lock it
  // again: std::mutex is not recursive. The argument is the waiting thread's id, which tickets
  // have no use for.
  bool isSignalled(DWORD) const override { return m_tickets > 0; }

  // Called only after isSignalled gave true under the same lock, so the count cannot fall below 0.
  // False means not abandoned, which makes the wait report WAIT_OBJECT_0 plus the index.
  bool acquire(DWORD) override
  {
    --m_tickets;
    return false;
  }

  // Takes the kernel lock itself, so the caller must not hold it. Count and wake-up change under
  // one lock, so a waiter cannot miss the ticket between its check and its sleep.
  void add()
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    ++m_tickets;
    wakeWaiters();
  }

private:
  // Guarded by the kernel lock.
  int m_tickets = 0;
};

}  // namespace

TEST(WinceWaits, WaitForAnyGivesTheLowestIndexThatIsSignalledAndTakesOnlyThat)
{
  struct Case {
    std::set<size_t> signalled;
    DWORD expected;
  };
  const Case cases[] = {
      {{2}, WAIT_OBJECT_0 + 2},
      {{1, 3}, WAIT_OBJECT_0 + 1},
      {{0, 1, 2, 3}, WAIT_OBJECT_0},
      {{}, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::vector<HANDLE> events = makeAutoEvents(4);
    for (size_t i : c.signalled) SetEvent(events[i]);
    EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0), c.expected);
    // With events 1 and 3 set, the wait gives index 1. Event 1 then times out because its signal
    // is spent, while event 3 must still be signalled.
    for (size_t i : c.signalled) {
      const DWORD left = WaitForSingleObject(events[i], 0);
      EXPECT_EQ(left, i + WAIT_OBJECT_0 == c.expected ? WAIT_TIMEOUT : WAIT_OBJECT_0) << "event " << i;
    }
    closeAll(events);
  }
}

TEST(WinceWaits, WaitForAnyEndsWhenAnotherThreadSignalsOne)
{
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The release may come before or during the wait below; either way the semaphore's index, 1, is
  // the result.
  HANDLE signaller = startThread([semaphore] { return ReleaseSemaphore(semaphore, 1, nullptr) ? DWORD{0} : DWORD{1}; });
  const HANDLE handles[] = {event, semaphore};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, kWaitBound), WAIT_OBJECT_0 + 1);
  // The single count was taken by the wait above.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_EQ(joinThread(signaller), 0u);
  closeAll({event, semaphore});
}

TEST(WinceWaits, TimedWaitRunsOnProgramTime)
{
  clock_set_time_scale(100);
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);

  // GetTickCount follows the same program clock as the time-out, so the elapsed ticks must reach
  // the full 10000 whatever the scale.
  uint32_t before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - before, 10000u);

  const HANDLE handles[] = {event, semaphore};
  before = GetTickCount();
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10000), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - before, 10000u);
  closeAll({event, semaphore});
  // Put back so that later tests do not run at the faster scale.
  clock_set_time_scale(1);
}

TEST(WinceWaits, BadRequestsFail)
{
  // Overrides nothing and is no cWaitable, so its handle opens normally but cannot be waited on.
  class cPlainDevice : public cDeviceModel {};
  wince_register_device(L"TST1:", [] { return std::make_shared<cPlainDevice>(); });
  HANDLE device = CreateFile(L"TST1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // Signalled from the start: if a wait looked at it before rejecting the bad handle beside it,
  // the result would be WAIT_OBJECT_0 instead of WAIT_FAILED.
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  // No handle is opened after this one is closed, so its value cannot have been given out again
  // when the cases use it.
  HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  // One more than a wait accepts. The handles themselves are good, so only the count can be at
  // fault.
  const std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);

  struct Case {
    const char* what;
    std::vector<HANDLE> handles;
    BOOL waitAll;
    DWORD error;
  };
  const Case cases[] = {
      {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
      {"too many handles", many, FALSE, ERROR_INVALID_PARAMETER},
      {"wait for all", {event}, TRUE, ERROR_INVALID_PARAMETER},
      {"null handle", {event, nullptr}, FALSE, ERROR_INVALID_HANDLE},
      {"closed handle", {event, closed}, FALSE, ERROR_INVALID_HANDLE},
      {"device handle", {event, device}, FALSE, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
  closeAll({event, device});
  wince_unregister_device(L"TST1:");
}

TEST(WinceWaits, ObjectsOfOtherLibrariesAreWaitedOnBesideEventsAndSemaphores)
{
  // The test keeps its own reference beside the handle's, so it can add tickets directly.
  auto box = std::make_shared<cTicketBox>();
  HANDLE boxHandle = wince_handle_open(box);
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  const HANDLE handles[] = {semaphore, boxHandle};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);

  HANDLE adder = startThread([box] {
    box->add();
    return DWORD{0};
  });
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, kWaitBound), WAIT_OBJECT_0 + 1);
  // The one ticket was taken by that wait.
  EXPECT_EQ(WaitForSingleObject(boxHandle, 0), WAIT_TIMEOUT);
  // Nobody is waiting now, so the ticket stays in the box until the next wait takes it.
  box->add();
  EXPECT_EQ(WaitForSingleObject(boxHandle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(joinThread(adder), 0u);
  closeAll({semaphore, boxHandle});
}
