// What one subscriber sees of the codes published to the hub: matching, queueing, peeking,
// suspending and leaving, and the order in which several subscribers are reached.
#include "keyhub/btnhub.h"
#include "keyhub/tests/btnhub_test_queue.h"
#include "platform/wince/wince.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A zero timeout makes the wait a mere query, and since the event is manual-reset, asking does not
// clear it.
bool signalled(HANDLE id)
{
  return WaitForSingleObject(id, 0) == WAIT_OBJECT_0;
}

struct cMatchCase {
  const char* name;
  std::vector<int> subscribed;  // zero-terminated as callers pass it
  std::vector<int> published;
  std::vector<int> queued;
};

// Each case makes its own subscription and ends it, so no queued code carries over into the next
// one.
TEST(BtnhubSubscription, QueuesExactlyTheListedCodes)
{
  // In the equality case 0x8200 and 0xA000 both contain the bit 0x8000, yet only the word 0x8000
  // itself is queued, because dispatch compares whole values.
  const cMatchCase cases[] = {
      {"listed codes in publication order", {0x1000, 0x8000, 0}, {0x8000, 0x4000, 0x1000, 0x8000}, {0x8000, 0x1000, 0x8000}},
      {"equality, not key bits", {0x8000, 0}, {0x8200, 0xA000, 0x8000}, {0x8000}},
      {"0 never matches", {0x1000, 0}, {0, 0x1000, 0}, {0x1000}},
      {"the list ends at its first 0", {0x1000, 0, 0x2000, 0}, {0x2000, 0x1000}, {0x1000}},
      {"help code beside scan words", {0x10000, 0x8000, 0}, {0x10000}, {0x10000}},
      {"empty list", {0}, {0x1000, 0}, {}},
  };
  for (const cMatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE id = btnhub_subscribe(c.subscribed.data(), nullptr, nullptr);
    ASSERT_NE(id, nullptr);
    for (int code : c.published) EXPECT_NE(btnhub_dispatch_scancode(code), 0);
    // Must come before drain, which empties the queue and thereby resets the event.
    EXPECT_EQ(signalled(id), !c.queued.empty());
    EXPECT_EQ(drain(id), c.queued);
    btnhub_unsubscribe(id);
  }
}

TEST(BtnhubSubscription, PeekKeepsTheCodeAndRemovingTheLastResetsTheEvent)
{
  const int codes[] = {0x1000, 0x2000, 0};
  HANDLE id = btnhub_subscribe(codes, nullptr, nullptr);
  ASSERT_NE(id, nullptr);
  EXPECT_FALSE(signalled(id));
  EXPECT_EQ(btnhub_poll(id, 1), 0);

  btnhub_dispatch_scancode(0x2000);
  btnhub_dispatch_scancode(0x1000);
  // Two peeks in a row return the same code; only the poll with 1 moves the queue on to 0x1000.
  EXPECT_EQ(btnhub_poll(id, 0), 0x2000);
  EXPECT_EQ(btnhub_poll(id, 0), 0x2000);
  EXPECT_EQ(btnhub_poll(id, 1), 0x2000);
  EXPECT_TRUE(signalled(id)) << "one code is still queued";
  EXPECT_EQ(btnhub_poll(id, 1), 0x1000);
  EXPECT_FALSE(signalled(id));
  EXPECT_EQ(btnhub_poll(id, 0), 0);

  btnhub_dispatch_scancode(0x1000);
  EXPECT_TRUE(signalled(id));
  btnhub_unsubscribe(id);
}

struct cCallRecord {
  std::string who;
  int code;
  int peeked;  // what the subscriber's own queue held when its callback ran
};

// Its address is the callback's user pointer, so it has to outlive the subscription; id is filled
// in once btnhub_subscribe returns, before anything is published.
struct cRecordingSubscriber {
  std::string name;
  std::vector<cCallRecord>* calls;
  HANDLE id = nullptr;
};

// Runs inside dispatch with the hub's lock already held by this thread. It peeks rather than
// takes, so the codes are still there for the test to drain afterwards.
void recordCall(int code, void* user)
{
  auto* subscriber = static_cast<cRecordingSubscriber*>(user);
  subscriber->calls->push_back({subscriber->name, code, btnhub_poll(subscriber->id, 0)});
}

// 0x1000 reaches first and then second, 0x4000 reaches second alone, which makes three calls.
TEST(BtnhubSubscription, SubscribersAreReachedInSubscriptionOrderEachWithItsCallback)
{
  std::vector<cCallRecord> calls;
  cRecordingSubscriber first{"first", &calls};
  cRecordingSubscriber second{"second", &calls};
  const int both[] = {0x1000, 0};
  const int secondOnly[] = {0x4000, 0x1000, 0};
  first.id = btnhub_subscribe(both, recordCall, &first);
  second.id = btnhub_subscribe(secondOnly, recordCall, &second);
  ASSERT_NE(first.id, nullptr);
  ASSERT_NE(second.id, nullptr);
  ASSERT_NE(first.id, second.id);

  btnhub_dispatch_scancode(0x1000);
  btnhub_dispatch_scancode(0x4000);

  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].who, "first");
  EXPECT_EQ(calls[1].who, "second");
  EXPECT_EQ(calls[2].who, "second");
  EXPECT_EQ(calls[2].code, 0x4000);
  // This holds for the 0x4000 call too: second has not polled yet, so its oldest code is still
  // 0x1000.
  for (const cCallRecord& call : calls) EXPECT_EQ(call.peeked, 0x1000) << "queued before the callback runs";
  EXPECT_EQ(drain(first.id), std::vector<int>({0x1000}));
  EXPECT_EQ(drain(second.id), std::vector<int>({0x1000, 0x4000}));
  btnhub_unsubscribe(first.id);
  btnhub_unsubscribe(second.id);
}

// Shared by several tests, so each sets it to 0 before it publishes.
int g_callbackCalls = 0;

void countCall(int, void*)
{
  ++g_callbackCalls;
}

TEST(BtnhubSubscription, SuspendedSubscriberMissesCodesAndResumesWithLaterOnes)
{
  const int codes[] = {0x1000, 0x2000, 0};
  HANDLE id = btnhub_subscribe(codes, countCall, nullptr);
  ASSERT_NE(id, nullptr);
  g_callbackCalls = 0;

  EXPECT_NE(btnhub_suspend(id, 1), 0);
  btnhub_dispatch_scancode(0x1000);
  EXPECT_EQ(btnhub_poll(id, 0), 0);
  EXPECT_FALSE(signalled(id));
  EXPECT_EQ(g_callbackCalls, 0);

  // Resuming brings nothing back: the 0x1000 sent during the suspension was never queued, so the
  // drain below yields 0x2000 alone.
  EXPECT_NE(btnhub_suspend(id, 0), 0);
  btnhub_dispatch_scancode(0x2000);
  EXPECT_EQ(drain(id), std::vector<int>({0x2000}));
  EXPECT_EQ(g_callbackCalls, 1);
  btnhub_unsubscribe(id);
}

// The suspended flag is looked at only when a code is dispatched. Polling ignores it, so the first
// 0x1000 can still be taken and keeps the event set, while the second is skipped.
TEST(BtnhubSubscription, SuspendingKeepsWhatIsAlreadyQueued)
{
  const int codes[] = {0x1000, 0};
  HANDLE id = btnhub_subscribe(codes, nullptr, nullptr);
  ASSERT_NE(id, nullptr);
  btnhub_dispatch_scancode(0x1000);
  btnhub_suspend(id, 1);
  btnhub_dispatch_scancode(0x1000);
  EXPECT_TRUE(signalled(id));
  EXPECT_EQ(drain(id), std::vector<int>({0x1000}));
  btnhub_unsubscribe(id);
}

// A callback may call the hub again on the publishing thread: here it suspends itself.
void suspendSelf(int, void* user)
{
  // The user pointer leads to the test's variable and not to the id's value, because the id is not
  // known until btnhub_subscribe has returned.
  btnhub_suspend(*static_cast<HANDLE*>(user), 1);
}

TEST(BtnhubSubscription, CallbackMayCallTheHubAgain)
{
  const int codes[] = {0x1000, 0};
  HANDLE id = nullptr;
  id = btnhub_subscribe(codes, suspendSelf, &id);
  ASSERT_NE(id, nullptr);
  btnhub_dispatch_scancode(0x1000);
  btnhub_dispatch_scancode(0x1000);
  // The first dispatch queues its code before the callback suspends the subscriber, so that code
  // stays; the second dispatch passes the subscriber over.
  EXPECT_EQ(drain(id), std::vector<int>({0x1000}));
  btnhub_unsubscribe(id);
}

// Two subscribers list the same code, so that removing one also shows that the other goes on
// receiving.
TEST(BtnhubSubscription, UnsubscribeClosesTheIdAndIgnoresUnknownOnes)
{
  EXPECT_EQ(btnhub_unsubscribe(nullptr), 0);

  const int codes[] = {0x1000, 0};
  HANDLE kept = btnhub_subscribe(codes, nullptr, nullptr);
  HANDLE gone = btnhub_subscribe(codes, countCall, nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(gone, nullptr);
  g_callbackCalls = 0;
  btnhub_dispatch_scancode(0x1000);

  EXPECT_NE(btnhub_unsubscribe(gone), 0);
  EXPECT_EQ(WaitForSingleObject(gone, 0), WAIT_FAILED) << "the id's event is closed";
  EXPECT_EQ(btnhub_poll(gone, 0), 0) << "its queue went with it";
  // An id already gone still gives a non-zero result, since the value returned is that of the
  // lock's release and does not tell whether a subscription was found.
  EXPECT_NE(btnhub_unsubscribe(gone), 0);
  EXPECT_NE(btnhub_suspend(gone, 1), 0);

  // A valid event that was never subscribed: removal closes a handle only after finding it in the
  // list, so this one must survive.
  HANDLE unrelated = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(btnhub_unsubscribe(unrelated), 0);
  EXPECT_EQ(WaitForSingleObject(unrelated, 0), WAIT_TIMEOUT) << "an event the hub does not own stays open";
  CloseHandle(unrelated);

  btnhub_dispatch_scancode(0x1000);
  // Still 1 from the dispatch made before gone was unsubscribed, while kept has queued both codes.
  EXPECT_EQ(g_callbackCalls, 1);
  EXPECT_EQ(drain(kept), std::vector<int>({0x1000, 0x1000}));
  btnhub_unsubscribe(kept);
}

}  // namespace
