#include "app/keyboard/cKeyWorker.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

#include <condition_variable>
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

TEST_F(KeyInput, ASecondKeyWhileTheMailboxIsFullIsDroppedAndLogged)
{
  cLogCapture log;
  cHubListener hub({0x0001, 0x1000});
  keys.press(0x0001);
  keys.release();
  keys.press(0x1000);
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  EXPECT_TRUE(log.contains("int_kbdOnNewScancode: cannot put new scancode Stop: buffer g_KeyToSent not empty (Play)"));
  // Held state and publication still follow the dropped key.
  EXPECT_EQ(kbd_held_key(), eScanStop);
  EXPECT_EQ(hub.take(), (std::vector<int>{0x0001, 0x1000}));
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
