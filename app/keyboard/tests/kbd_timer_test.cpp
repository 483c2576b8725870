/*
 * Checks what the key layer derives from how long a key is held: the keyboard-help key, rewinding
 * and repeated volume steps. The tests count time in calls of keys.ticks, so each threshold is an
 * exact tick number.
 */
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

namespace {

class HeldKeys : public ::testing::Test {
protected:
  void SetUp() override { kbd_init(); }

  // Ticks one at a time and returns the tick (1-based) at which the mailbox first holds
  // `key`, or 0 when it did not within `limit` ticks.
  int tickUntilKey(int key, int limit)
  {
    for (int tick = 1; tick <= limit; ++tick) {
      keys.ticks(1);
      if (kbd_pending_key() == key) return tick;
    }
    return 0;
  }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cSoundHookRecorder sounds;
  cScriptedKeys keys;
};

TEST_F(HeldKeys, KbdHelpComesAtThe50thTickOfFunctionHeldAloneAndOncePerHold)
{
  keys.press(0x8000);
  EXPECT_EQ(tickUntilKey(eScanKbdHelp, 200), 50);
  EXPECT_EQ(kbd_take_pending_key(), eScanKbdHelp);
  // The mailbox was just emptied, so a second help key within this hold would show up here.
  EXPECT_EQ(tickUntilKey(eScanKbdHelp, 100), 0);

  // Releasing earlier and pressing again restarts the count.
  keys.release();
  keys.press(0x8000);
  keys.ticks(30);
  keys.press(0x8001);
  keys.ticks(1);
  // The key from Function with Play must go, because a full mailbox would hold the help key back.
  kbd_take_pending_key();
  keys.press(0x8000);
  // Had the earlier 30 ticks been kept, the key would come at tick 20.
  EXPECT_EQ(tickUntilKey(eScanKbdHelp, 200), 50);
}

TEST_F(HeldKeys, KbdHelpWaitsForAFreeMailbox)
{
  kbd_replace_pending_key(eScanPlay);
  keys.press(0x8000);
  // The hold passes tick 50 while the mailbox is full; the help key stays due and arrives at the
  // first tick after the mailbox is emptied.
  keys.ticks(60);
  EXPECT_EQ(kbd_take_pending_key(), eScanPlay);
  EXPECT_EQ(tickUntilKey(eScanKbdHelp, 1), 1);
}

TEST_F(HeldKeys, DuringKeyboardHelpTheFunctionHoldIsAlsoPublished)
{
  // 0x10000 does not fit in a 16-bit key word, so it cannot be confused with one.
  cHubListener hub({0x10000, 0x8000});
  g_kbd_help_state.store(2);
  keys.press(0x8000);
  keys.ticks(50);
  EXPECT_EQ(kbd_pending_key(), eScanKbdHelp);
  EXPECT_EQ(hub.take(), (std::vector<int>{0x8000, 0x10000}));
  g_kbd_help_state.store(0);
}

TEST_F(HeldKeys, HoldRewindStartsAtTheFifthTickAndTheOtherSideEndsIt)
{
  keys.press(0x0040);
  keys.ticks(4);
  EXPECT_EQ(kbd_rewind_direction(), 0);
  keys.ticks(1);
  EXPECT_EQ(kbd_rewind_direction(), 1);
  EXPECT_GE(kbd_get_rewind_ms(), 0);

  keys.press(0x0004);
  keys.ticks(1);
  EXPECT_EQ(kbd_rewind_direction(), 0);
  EXPECT_EQ(kbd_take_rewind_ended(), 1);
  EXPECT_EQ(kbd_take_rewind_ended(), 0);
  // The tick that ended the old rewind already counted for the new side: 1 + 4 makes the fifth.
  keys.ticks(4);
  EXPECT_EQ(kbd_rewind_direction(), -1);
  EXPECT_LE(kbd_get_rewind_ms(), 0);

  keys.release();
  keys.ticks(1);
  EXPECT_EQ(kbd_rewind_direction(), 0);
  EXPECT_EQ(kbd_take_rewind_ended(), -1);
  EXPECT_EQ(kbd_get_rewind_ms(), 0);
}

TEST_F(HeldKeys, BlockedRewindingWaitsUntilAllKeysAreReleased)
{
  kbd_block_rewinding();
  keys.press(0x0040);
  // Twice the five ticks a rewind needs, so only the block can be holding it back.
  keys.ticks(10);
  EXPECT_EQ(kbd_rewind_direction(), 0);
  keys.release();
  keys.ticks(1);
  EXPECT_FALSE(g_block_rewinding.load());
  keys.press(0x0040);
  keys.ticks(5);
  EXPECT_EQ(kbd_rewind_direction(), 1);
  kbd_reset_rewind();
  EXPECT_EQ(kbd_rewind_direction(), 0);
}

TEST_F(HeldKeys, MinusRepeatsEveryFourTicks)
{
  hooks.volume.store(20);
  const auto stepsSoFar = [&] {
    // The steps run on the key worker; without draining it, the journal could be read too early.
    drain_key_worker();
    return journal.entries().size();
  };
  keys.press(0x0200);
  EXPECT_EQ(stepsSoFar(), 1u);
  keys.ticks(3);
  EXPECT_EQ(stepsSoFar(), 1u);
  keys.ticks(1);
  EXPECT_EQ(stepsSoFar(), 2u);
  keys.ticks(4);
  EXPECT_EQ(stepsSoFar(), 3u);
  keys.release();
  keys.ticks(8);
  EXPECT_EQ(stepsSoFar(), 3u);
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"volume 19", "volume 18", "volume 17"}));
}

TEST_F(HeldKeys, MinusAtVolumeZeroBeepsAtThePressAndEveryFourTicks)
{
  hooks.volume.store(0);
  keys.press(0x0200);
  EXPECT_EQ(sounds.events().size(), 1u);
  keys.ticks(3);
  EXPECT_EQ(sounds.events().size(), 1u);
  keys.ticks(1);
  EXPECT_EQ(sounds.events().size(), 2u);
  keys.ticks(8);
  // One signal at the press and one each at ticks 4, 8 and 12.
  EXPECT_EQ(sounds.events(), std::vector<std::string>(4, "signal 4"));
  EXPECT_TRUE(journal.entries().empty());
}

}  // namespace
