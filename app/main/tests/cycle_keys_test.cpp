// Passes of the main cycle with a key: the keyboard lock, keys without an action, the error
// signal, and the player event that ends the cycle on a low battery.
#include "app/main/idle_sleep.h"
#include "app/main/main_cycle.h"
#include "app/main/tests/cycle_fixture.h"
#include "testsupport/cTranscriptReader.h"

#include <future>

using namespace cycle_test;

namespace {

class CycleKeys : public cCycleTest {
protected:
  // Presses and releases a word, then runs one pass.
  void pass(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
    main_cycle_pass();
  }
};

}  // namespace

TEST_F(CycleKeys, KeysWithoutActionAreSilentOthersGiveTheErrorSignal)
{
  const struct {
    const char* name;
    uint16_t word;
    Ids heard;
  } cases[] = {
      {"FuncJoystickLeft", KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT, {}},
      {"Forward", KBD_BIT_FORWARD, {"signal 4"}},
      {"JumpCancel", KBD_BIT_JUMP_CANCEL, {"signal 4"}},
      {"FuncJoystickDown", KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_DOWN, {"signal 4"}},
  };
  for (const auto& c : cases) {
    pass(c.word);
    EXPECT_EQ(spoken(), c.heard) << c.name;
  }
}

TEST_F(CycleKeys, LockedKeyboardAnswersEveryKeyWithBlocked)
{
  g_kbd_locked = true;
  for (uint16_t word : {KBD_BIT_SLEEP, KBD_BIT_PLAY, uint16_t(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT)}) {
    pass(word);
    EXPECT_EQ(spoken(), Ids{"KEYBOARD_BLOCKED"}) << word;
    EXPECT_TRUE(g_kbd_locked.load());
  }
}

TEST_F(CycleKeys, LockTogglesAndIsSetOnlyOnceEveryKeyIsUp)
{
  m_keys.press(KBD_BIT_FUNCTION | KBD_BIT_STOP);
  auto passed = std::async(std::launch::async, [] { main_cycle_pass(); });
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("MSGID_KEYBOARD_BLOCKED "));
  EXPECT_FALSE(g_kbd_locked.load()) << "still held";
  m_keys.release();
  ASSERT_EQ(passed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(g_kbd_locked.load());
  EXPECT_EQ(spoken(), Ids{"KEYBOARD_BLOCKED"});

  pass(KBD_BIT_FUNCTION | KBD_BIT_STOP);
  EXPECT_FALSE(g_kbd_locked.load());
  EXPECT_EQ(spoken(), Ids{"KEYBOARD_UNLOCKED"});
}

TEST_F(CycleKeys, CriticalBatteryEventClearsTheLockAndEndsWithSwitchOff)
{
  g_kbd_locked = true;
  cPlayerEvents::getInstance().irq_OnOperationPwr(0x01);
  main_cycle_pass();
  EXPECT_FALSE(g_kbd_locked.load());
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdStsemSutdown);
}

TEST_F(CycleKeys, KeyRestartsTheIdleTime)
{
  m_keys.ticks(50);
  pass(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(idle_ticks(), 0u);
}
