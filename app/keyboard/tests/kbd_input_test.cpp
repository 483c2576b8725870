#include "app/keyboard/cKeyWorker.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

namespace {

class KeyInput : public ::testing::Test {
protected:
  void SetUp() override { kbd_init(); }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cFakeBoard board{journal};
  cSoundHookRecorder sounds;
  cScriptedKeys keys;
};

TEST_F(KeyInput, PressPutsTheKeyInTheMailboxAndPublishesEveryWord)
{
  cHubListener hub({0x0001, 0x1001, 0x8910});
  keys.press(0x0001);
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  EXPECT_EQ(kbd_held_key(), eScanPlay);
  keys.release();
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  EXPECT_EQ(kbd_held_key(), eScanNone);
  EXPECT_EQ(kbd_get_key(0, false), eScanPlay);

  // Play and Stop together give no key code but are still published.
  keys.press(0x1001);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  EXPECT_EQ(kbd_held_word(), 0x1001);
  keys.press(0x8910);
  EXPECT_EQ(kbd_pending_key(), eScanFourKeys);
  EXPECT_EQ(hub.take(), (std::vector<int>{0x0001, 0x1001, 0x8910}));
}

TEST_F(KeyInput, ANewPressWhileTheMailboxIsFullWaitsAndARepeatIsDropped)
{
  cLogCapture log;
  cHubListener hub({0x0001, 0x1000, 0x0040});
  keys.press(0x0001);
  keys.release();
  keys.press(0x1000);
  // The remote keyboard repeats the word of a held key: no new press.
  keys.press(0x1000);
  keys.release();
  keys.press(0x0040);
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  EXPECT_EQ(log.count("cannot put new scancode"), 1u);
  EXPECT_TRUE(log.contains("int_kbdOnNewScancode: cannot put new scancode Stop: buffer g_KeyToSent not empty (Play)"));
  // Held state and publication follow every word.
  EXPECT_EQ(kbd_held_key(), eScanJoystickRight);
  EXPECT_EQ(hub.take(), (std::vector<int>{0x0001, 0x1000, 0x1000, 0x0040}));
  // The presses come in their order, once each.
  EXPECT_EQ(kbd_get_key(0, false), eScanPlay);
  EXPECT_EQ(kbd_get_key(0, false), eScanStop);
  EXPECT_EQ(kbd_get_key(0, false), eScanJoystickRight);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
}

TEST_F(KeyInput, LettingGoOfFunctionBeforeTheKeyIsNoNewPress)
{
  cLogCapture log;
  keys.press(0x8000);
  keys.press(0x8001);
  keys.press(0x0001);
  keys.release();
  EXPECT_TRUE(log.contains("cannot put new scancode Play: buffer g_KeyToSent not empty (FuncPlay)"));
  EXPECT_EQ(kbd_take_pending_key(), eScanFuncPlay);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
}

TEST_F(KeyInput, OnlyAFewPressesWaitBehindAFullMailbox)
{
  cLogCapture log;
  keys.press(0x0001);
  keys.release();
  // Eight keys wait; the ninth press is dropped.
  const std::vector<uint16_t> words{0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0800};
  for (const uint16_t word : words) {
    keys.press(word);
    keys.release();
  }
  EXPECT_TRUE(log.contains("cannot put new scancode Sleep: buffer g_KeyToSent not empty (Play)"));
  EXPECT_EQ(log.count("cannot put new scancode"), 1u);
  std::vector<int> taken;
  while (kbd_pending_key() != eScanNone) taken.push_back(kbd_take_pending_key());
  EXPECT_EQ(taken, (std::vector<int>{eScanPlay, eScanBackward, eScanJoystickLeft, eScanJoystickUp, eScanJumpCancel,
                                     eScanForward, eScanJoystickRight, eScanJoystickDown, eScanJumpRepeat}));
}

// Every way of emptying the mailbox hands it the key that waits behind it.
TEST_F(KeyInput, EveryTakerMovesTheWaitingKeyIntoTheMailbox)
{
  struct sTaker {
    const char* name;
    uint16_t first;
    std::function<void()> take;
  };
  const std::vector<sTaker> takers{
      {"kbd_get_key", 0x0001, [] { EXPECT_EQ(kbd_get_key(0, false), eScanPlay); }},
      {"kbd_get_key_nowait", 0x0001, [] { EXPECT_EQ(kbd_get_key_nowait(0, false), eScanPlay); }},
      {"kbd_take_pending_key", 0x0001, [] { EXPECT_EQ(kbd_take_pending_key(), eScanPlay); }},
      {"kbd_take_stop_key", 0x1000, [] { EXPECT_TRUE(kbd_take_stop_key()); }},
      {"kbd_replace_pending_key", 0x0001, [] { kbd_replace_pending_key(eScanNone); }},
      {"kbd_is_break_key", 0x0001, [] { EXPECT_FALSE(kbd_is_break_key(eScanPlay, 1, false)); }},
  };
  for (const sTaker& taker : takers) {
    kbd_init();
    keys.press(taker.first);
    keys.release();
    keys.press(0x0080);
    keys.release();
    taker.take();
    EXPECT_EQ(kbd_pending_key(), eScanJoystickDown) << taker.name;
  }
  // Replaced by a key, the mailbox keeps the waiting one behind it.
  kbd_init();
  keys.press(0x0001);
  keys.press(0x0080);
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(kbd_take_pending_key(), eScanStop);
  EXPECT_EQ(kbd_take_pending_key(), eScanJoystickDown);
  // The start of the layer forgets what waited.
  keys.press(0x0001);
  keys.press(0x0080);
  kbd_init();
  EXPECT_EQ(kbd_take_pending_key(), eScanNone);
}

TEST_F(KeyInput, WaitReleaseDiscardsTheKeysUntilTheReleaseAndKeepsTheNextPress)
{
  keys.press(0x1000);
  keys.press(0x1001);
  keys.press(0x0001);  // Stop let go: Play alone still held
  ASSERT_EQ(kbd_pending_key(), eScanStop);
  auto waiter = std::async(std::launch::async, [] { return kbd_wait_release(); });
  ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; }));
  // Waiting for the release: what is pressed now is part of the old hold.
  keys.press(0x0040);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  ASSERT_NE(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  keys.release();
  // The next press after the release counts, however late the waiting thread wakes.
  keys.press(0x0800);
  keys.release();
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(kbd_take_pending_key(), eScanSleep);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
}

// The record key's way: the keys that ended a recording are discarded up to their release
// without waiting, and the key pressed after the release, while the recording is filed, stays.
TEST_F(KeyInput, DiscardUntilReleaseKeepsTheKeyPressedAfterTheRelease)
{
  keys.press(0x1000);
  keys.press(0x0800);  // Stop let go and Sleep pressed while the recording ran
  kbd_discard_until_release();
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  keys.press(0x0040);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  keys.release();
  keys.press(0x0001);
  keys.release();
  kbd_wait_discarded_release();
  EXPECT_EQ(kbd_take_pending_key(), eScanPlay);

  // With nothing held only the pending keys go.
  keys.press(0x0020);
  keys.release();
  kbd_discard_until_release();
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  keys.press(0x0002);
  kbd_wait_discarded_release();
  EXPECT_EQ(kbd_take_pending_key(), eScanBackward);
}

TEST_F(KeyInput, SourceSpeedKeysAreRemappedBeforePublication)
{
  cHubListener hub({0xA000, 0x8200, 0xA200, 0x4000});
  keys.press(0x4000);
  keys.release();
  keys.press(0x0400);
  keys.release();
  keys.press(0x4400);
  keys.release();
  EXPECT_EQ(hub.take(), (std::vector<int>{0xA000, 0x8200, 0xA200}));
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"speed 1", "speed -1", "speed 0"}));
  EXPECT_EQ(kbd_pending_key(), eScanNone);
}

TEST_F(KeyInput, GetKeyWaitsForAKeyFromAnotherThreadAndLogsIt)
{
  cLogCapture log;
  auto reader = std::async(std::launch::async, [] { return kbd_get_key(0, false); });
  // The reader may not be waiting yet; the key must reach it either way.
  keys.press(0x0040);
  EXPECT_EQ(reader.get(), eScanJoystickRight);
  EXPECT_TRUE(log.contains("kbd_get_key: found key 'JoystickRight'"));
  EXPECT_EQ(kbd_pending_key(), eScanNone);
}

TEST_F(KeyInput, GetKeyNowaitAndPeek)
{
  EXPECT_EQ(kbd_get_key_nowait(0, false), eScanNone);
  keys.press(0x0800);
  EXPECT_EQ(kbd_peek_key(0, false), eScanSleep);
  EXPECT_EQ(kbd_peek_key(0, false), eScanSleep);
  EXPECT_EQ(kbd_get_key_nowait(0, false), eScanSleep);
  EXPECT_EQ(kbd_peek_key(0, false), eScanNone);
}

TEST_F(KeyInput, KeyClickOnEveryNewPressOutsideKeyboardHelp)
{
  keys.press(0x0001);
  keys.press(0x0001);  // the same word again is no press
  keys.press(0x0000);  // a release is no press
  keys.press(0x8000);
  keys.press(0x8001);  // Play added under Function
  keys.press(0x8000);  // Play released
  EXPECT_EQ(hooks.clicks.load(), 3);
  g_kbd_help_state.store(2);
  keys.release();
  keys.press(0x0020);
  EXPECT_EQ(hooks.clicks.load(), 3);
  g_kbd_help_state.store(0);
}

TEST_F(KeyInput, KeyboardHelpGetsTheRawWordsAndTheMailboxNothing)
{
  cHubListener hub({0x0001, 0x4000, 0xA000});
  g_kbd_help_state.store(2);
  keys.press(0x0001);
  EXPECT_EQ(g_kbd_help_key.load(), 0x0001);
  EXPECT_EQ(kbd_last_help_scancode(), 0x0001);
  keys.press(0x4000);
  EXPECT_EQ(kbd_last_help_scancode(), 0x4000);
  EXPECT_EQ(kbd_held_word(), 0);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  // The raw word, not its remap, goes to the help; no speed step is taken.
  EXPECT_EQ(hub.take(), (std::vector<int>{0x0001, 0x4000}));
  EXPECT_TRUE(journal.entries().empty());
  g_kbd_help_state.store(0);
}

TEST_F(KeyInput, CountModeStepsCountersInsteadOfGivingKeys)
{
  ASSERT_TRUE(kbd_set_count_mode(1));
  keys.press(0x0040);
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  EXPECT_EQ(kbd_held_key(), eScanNone);
  keys.press(0x0044);  // a combination ends the count
  keys.press(0x0040);
  keys.press(0x0004);
  keys.press(0x0004 | 0x0040);
  keys.press(0x0004);
  EXPECT_EQ(kbd_take_count(1), -1);
  EXPECT_EQ(kbd_take_count(2), 0);
  EXPECT_EQ(kbd_take_count(1), 0);
  keys.press(0x0004);
  keys.release();  // the all-released word zeroes the counters
  EXPECT_EQ(kbd_take_count(1), 0);
  ASSERT_TRUE(kbd_set_count_mode(0));
  keys.press(0x0040);
  EXPECT_EQ(kbd_pending_key(), eScanJoystickRight);
}

struct sBlockingCallback {
  std::promise<void> entered;
  std::shared_future<void> leave;
};

// btnhub calls subscribers with the key lock held; blocking here keeps it held.
void blockInCallback(int, void* user)
{
  auto* context = static_cast<sBlockingCallback*>(user);
  context->entered.set_value();
  context->leave.wait();
}

TEST_F(KeyInput, CountModeCannotBeSetWhileAnotherThreadHoldsTheKeyLock)
{
  std::promise<void> leave;
  sBlockingCallback context{{}, leave.get_future().share()};
  const int codes[] = {0x0040, 0};
  HANDLE id = btnhub_subscribe(codes, blockInCallback, &context);
  std::thread source([this] { keys.press(0x0040); });
  context.entered.get_future().wait();
  EXPECT_FALSE(kbd_set_count_mode(1));
  EXPECT_EQ(kbd_get_count_mode(), 0);
  leave.set_value();
  source.join();
  EXPECT_TRUE(kbd_set_count_mode(1));
  EXPECT_EQ(kbd_get_count_mode(), 1);
  btnhub_unsubscribe(id);
}

}  // namespace
