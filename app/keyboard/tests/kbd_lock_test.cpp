/*
 * Checks how kbd_handle_lock_key treats a key code: eScanLock toggles g_kbd_locked, and other keys
 * are swallowed or passed on according to that flag. Each test first feeds raw key words, then
 * calls the handler itself.
 */
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

namespace {

class LockKey : public ::testing::Test {
protected:
  void SetUp() override
  {
    kbd_init();
    g_kbd_locked.store(false);
  }
  // The lock flag is global and would outlive the fixture, so later tests would start locked.
  void TearDown() override { g_kbd_locked.store(false); }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cFakeBoard board{journal};
  cSoundHookRecorder sounds;
  cScriptedKeys keys;
};

TEST_F(LockKey, LockPausesTheStreamWaitsForReleaseAndResumesWithTheVolume)
{
  keys.press(0x9000);
  keys.press(0x8000);  // Stop released, Function still held: no key code is held
  EXPECT_TRUE(kbd_handle_lock_key(eScanLock, 77));
  EXPECT_TRUE(g_kbd_locked.load());
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  EXPECT_EQ(sounds.events(), (std::vector<std::string>{"say MSGID_KEYBOARD_BLOCKED"}));
  // The 77 handed to the handler comes back as the stream it pauses and resumes.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"pause 77", "volume registers", "resume 77"}));

  // Locked: no key passes; every key says so.
  sounds.clear();
  EXPECT_TRUE(kbd_handle_lock_key(eScanNone, 0));
  keys.press(0x0001);
  EXPECT_TRUE(kbd_handle_lock_key(eScanPlay, 0));
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  // False means the key is not swallowed: eScanForceStop gets through even while locked.
  EXPECT_FALSE(kbd_handle_lock_key(eScanForceStop, 0));
  keys.press(0x9000);
  EXPECT_TRUE(kbd_handle_lock_key(eScanLock, 0));
  EXPECT_FALSE(g_kbd_locked.load());
  EXPECT_EQ(sounds.events(), (std::vector<std::string>{"say MSGID_KEYBOARD_BLOCKED", "say MSGID_KEYBOARD_UNLOCKED"}));
}

TEST_F(LockKey, LockWaitsUntilTheLastKeyIsReleased)
{
  keys.press(0x9000);
  keys.press(0x1000);  // Stop still held alone
  std::thread releaser([this] {
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; }));
    keys.release();
  });
  // Emptying the mailbox lets the releaser thread go on, so the release may come before or during
  // the handler call.
  kbd_take_pending_key();
  EXPECT_TRUE(kbd_handle_lock_key(eScanLock, 0));
  releaser.join();
  EXPECT_EQ(kbd_held_key(), eScanNone);
  EXPECT_TRUE(g_kbd_locked.load());
}

TEST_F(LockKey, UnlockedKeysPassThrough)
{
  keys.press(0x0001);
  EXPECT_FALSE(kbd_handle_lock_key(eScanPlay, 0));
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  EXPECT_TRUE(sounds.events().empty());
}

}  // namespace
