/*
 * Checks the keys that act at once on volume, speed and Bluetooth audio. Volume changes and the
 * Bluetooth switch-off are carried out on the key worker, so the tests wait for their journal
 * entries, while signals, spoken messages and speed steps are checked straight after the key
 * words.
 */
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

#include <future>

namespace {

class VolumeKeys : public ::testing::Test {
protected:
  void SetUp() override { kbd_init(); }

  // Waits until the worker has applied `count` volume changes.
  bool volumeSetsReach(size_t count)
  {
    return scripted_wait_until([&] {
      size_t sets = 0;
      // A match at position 0 counts only entries that begin with the prefix, so "speed 1" is left
      // out.
      for (const auto& entry : journal.entries()) sets += entry.rfind("volume ", 0) == 0 ? 1 : 0;
      return sets >= count;
    });
  }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cSoundHookRecorder sounds;
  cScriptedKeys keys;
};

TEST_F(VolumeKeys, OneStepPerPressWithinLimitsAndTheErrorSignalAtThem)
{
  struct sCase {
    unsigned volume;
    uint16_t word;
    int expectedVolume;  // -1: refused
  };
  // The range is 0 to 23; a volume already above it, such as 24, is refused and not pulled back to
  // 23.
  const sCase cases[] = {
      {5, 0x0200, 4}, {1, 0x0200, 0}, {0, 0x0200, -1}, {22, 0x2000, 23}, {23, 0x2000, -1}, {24, 0x2000, -1},
  };
  for (const auto& c : cases) {
    // The previous case's step is done only once the worker has also forgotten it as pending.
    drain_key_worker();
    kbd_init();
    journal.clear();
    sounds.clear();
    hooks.volume.store(c.volume);
    keys.press(c.word);
    keys.release();
    if (c.expectedVolume < 0) {
      EXPECT_EQ(sounds.events(), (std::vector<std::string>{"signal 4"})) << c.volume;
    } else {
      ASSERT_TRUE(volumeSetsReach(1));
      EXPECT_EQ(journal.entries(), (std::vector<std::string>{"volume " + std::to_string(c.expectedVolume)}));
      EXPECT_TRUE(sounds.events().empty());
    }
    EXPECT_EQ(kbd_pending_key(), eScanNone);
  }
}

TEST_F(VolumeKeys, AKeySourceNeverWaitsForTheCodec)
{
  std::promise<void> codecFree;
  // The hook is copied and waits once per step, which a plain future would not allow.
  std::shared_future<void> codecFreed = codecFree.get_future().share();
  KeyboardHooks slow = keyboard_hooks();
  const auto record = slow.setVolume;
  slow.setVolume = [record, codecFreed](unsigned value) {
    codecFreed.wait();
    record(value);
  };
  // No restore is needed here: the destructor of hooks puts back the set that was installed before
  // the fixture.
  keyboard_hooks_install(slow);

  // With the codec busy, both presses return and the second step starts from the first.
  keys.press(0x0200);
  keys.release();
  keys.press(0x0200);
  keys.release();
  EXPECT_TRUE(journal.entries().empty());
  // This must come before the fixture ends, since the destructor of hooks waits for the worker,
  // which is blocked until now.
  codecFree.set_value();
  ASSERT_TRUE(volumeSetsReach(2));
  // From the default 10 the first press asks for 9; the second must give 8 although currentVolume
  // still returned 10 when it was pressed.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"volume 9", "volume 8"}));
}

TEST_F(VolumeKeys, BothVolumeKeysResetTo15AndBlockSingleStepsUntilAllAreReleased)
{
  hooks.volume.store(3);
  keys.press(0x0200);
  ASSERT_TRUE(volumeSetsReach(1));
  keys.press(0x2200);
  ASSERT_TRUE(volumeSetsReach(2));
  keys.press(0x0200);  // Plus released, Minus still held
  // Twelve ticks would be three repeats of a held Minus, taking 15 down to 12 if single steps were
  // not blocked.
  keys.ticks(12);
  keys.release();
  keys.ticks(1);
  const auto entries = journal.entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0], "volume 2");
  // The number of resets is left open; what matters is that no single step follows the first one.
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i], "volume 15");
  EXPECT_EQ(hooks.volume.load(), 15u);
}

TEST_F(VolumeKeys, SpeedCombinationsStepOncePerHold)
{
  keys.press(0x8000);
  keys.press(0x8200);
  // Unlike the volume, the speed does not repeat while the keys are held.
  keys.ticks(30);
  keys.press(0x8000);
  keys.press(0x8200);  // a new press of Minus under the same Function
  keys.ticks(5);
  keys.press(0xA200);
  keys.ticks(5);
  keys.press(0xA000);  // after the reset in this hold, no step
  keys.release();
  keys.press(0xA000);
  keys.ticks(10);
  keys.release();
  // The two presses of Minus under Function give -1 each, both volume keys together give 0, and
  // Plus counts again only after the full release.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"speed -1", "speed -1", "speed 0", "speed 1"}));
}

TEST_F(VolumeKeys, LockedKeyboardOnlySaysSoOncePerPress)
{
  g_kbd_locked.store(true);
  keys.press(0x0200);
  // Long enough for two volume repeats, yet the held key must not repeat the message.
  keys.ticks(10);
  keys.release();
  keys.press(0x2000);
  keys.release();
  keys.press(0x8200);
  EXPECT_EQ(sounds.events(), (std::vector<std::string>{"say MSGID_KEYBOARD_BLOCKED", "say MSGID_KEYBOARD_BLOCKED",
                                                       "say MSGID_KEYBOARD_BLOCKED"}));
  EXPECT_TRUE(journal.entries().empty());
  g_kbd_locked.store(false);
}

TEST_F(VolumeKeys, FuncJoystickDownSwitchesBluetoothAudioOffOnTheWorker)
{
  keys.press(0x8080);
  keys.release();
  EXPECT_FALSE(g_bBtDisconnectedTrigger.load());

  g_bt_off_key_enabled.store(true);
  hooks.btState.store(3);
  // Empties the mailbox of the first press, so that the key code checked below comes from the
  // second.
  kbd_get_key_nowait(0, false);
  keys.press(0x8080);
  EXPECT_TRUE(g_bBtDisconnectedTrigger.load());
  ASSERT_TRUE(scripted_wait_until([&] { return journal.count("bt audio off") == 1; }));
  // The key source must not be held up by the switch-off, so it has to run on another thread than
  // the press.
  EXPECT_NE(hooks.btOffThread.load(), std::this_thread::get_id());
  // The key code stays in the mailbox for the loops.
  EXPECT_EQ(kbd_pending_key(), eScanFuncJoystickDown);

  // Not powered but going to sleep: the connected device is forgotten.
  g_bBtDisconnectedTrigger.store(false);
  g_last_bt_device_connected.store(true);
  g_going_sleep.store(true);
  hooks.btState.store(0);
  keys.release();
  keys.press(0x8080);
  EXPECT_TRUE(g_bBtDisconnectedTrigger.load());
  EXPECT_FALSE(g_last_bt_device_connected.load());
  ASSERT_TRUE(scripted_wait_until([&] { return journal.count("bt audio off") == 2; }));
}

}  // namespace
