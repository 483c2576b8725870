/*
 * Checks the sleep timer from its dialog to its end: choosing a length with the Function key held,
 * reopening the dialog, cancelling by another key, and the final stop. Scripted key words drive
 * the keyboard layer while the sound recorder shows what the listener hears. SetupSleepTimer
 * blocks while Function is held, so the tests that step through the choices run it on its own
 * thread and wait for an announcement before the next key. A raised clock scale keeps the real
 * running time short.
 */
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sleep_timer.h"
#include "app/keyboard/sys_tick.h"
#include "app/keyboard/tests/key_fakes.h"
#include "platform/clock/clock.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class SleepTimer : public ::testing::Test {
protected:
  void SetUp() override { kbd_init(); }

  // Waits until the message has been spoken at least the given number of times in total since the
  // recorder was last cleared, and returns false if the wait runs out.
  bool said(const std::string& msgid, size_t times)
  {
    return scripted_wait_until([&] {
      const auto events = sounds.events();
      return static_cast<size_t>(std::count(events.begin(), events.end(), "say " + msgid)) >= times;
    });
  }

  // Runs the FuncSleep dialog with no key held: it offers its first choice and starts.
  void setupWithoutKeys() { SetupSleepTimer(); }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cSoundHookRecorder sounds;
  cScriptedKeys keys;
};

TEST_F(SleepTimer, FuncSleepStepsThroughTheChoicesWhileFunctionIsHeld)
{
  clock_set_time_scale(50);  // the dialog's key waits pass quickly
  keys.press(0x8800);
  kbd_take_pending_key();  // the play loop took FuncSleep and opens the dialog
  std::thread dialog(SetupSleepTimer);

  ASSERT_TRUE(said("MSGID_AUTOSTOP_IN_15", 1));
  const char* next[] = {"MSGID_AUTOSTOP_IN_30", "MSGID_AUTOSTOP_IN_45", "MSGID_AUTOSTOP_IN_60", "MSGID_AUTOSTOP_IN_15"};
  size_t fifteen = 1;
  for (const char* msgid : next) {
    // Going back to 0x8000 lets go of the sleep key but keeps Function down, so the following
    // 0x8800 counts as a new press inside the same dialog.
    keys.press(0x8000);
    keys.press(0x8800);
    // The choices wrap from 60 back to 15. The first "15" is already recorded, so the wait has to
    // ask for the second one or it would succeed at once.
    const size_t times = std::string(msgid) == "MSGID_AUTOSTOP_IN_15" ? ++fifteen : 1;
    ASSERT_TRUE(said(msgid, times)) << msgid;
  }
  // Letting go of Function accepts the current choice and ends the dialog; without it the join
  // would never return.
  keys.release();
  dialog.join();
  EXPECT_EQ(sleep_timer_duration_ms(), 15u * 60000u);
  EXPECT_EQ(sounds.events(),
            (std::vector<std::string>{"say MSGID_AUTOSTOP_IN_15", "say MSGID_AUTOSTOP_IN_30", "say MSGID_AUTOSTOP_IN_45",
                                      "say MSGID_AUTOSTOP_IN_60", "say MSGID_AUTOSTOP_IN_15"}));
}

TEST_F(SleepTimer, OpeningTheDialogAgainOffersTheRunningTimersLengthAndNoCancellation)
{
  clock_set_time_scale(50);
  keys.press(0x8800);
  kbd_take_pending_key();
  std::thread dialog(SetupSleepTimer);
  ASSERT_TRUE(said("MSGID_AUTOSTOP_IN_15", 1));
  for (const char* msgid : {"MSGID_AUTOSTOP_IN_30", "MSGID_AUTOSTOP_IN_45"}) {
    keys.press(0x8000);
    keys.press(0x8800);
    ASSERT_TRUE(said(msgid, 1));
  }
  keys.release();
  dialog.join();
  ASSERT_EQ(sleep_timer_duration_ms(), 45u * 60000u);

  // Removes the key left over from the first dialog, so that the second one starts with none
  // pending.
  kbd_take_pending_key();
  sounds.clear();
  setupWithoutKeys();
  // The timer runs on with the offered length: the listener hears that one state only.
  EXPECT_EQ(sounds.events(), (std::vector<std::string>{"say MSGID_AUTOSTOP_IN_45"}));
  EXPECT_FALSE(g_bAutostopCancelTrigger.load());
  EXPECT_EQ(sleep_timer_duration_ms(), 45u * 60000u);

  // A timer another key cancelled, its report not yet given: the new timer makes it untrue.
  keys.press(0x0001);
  keys.release();
  ASSERT_EQ(sleep_timer_duration_ms(), 0u);
  // This proves the cancellation is still waiting to be reported. With no timer running the dialog
  // offers 15 again, and the stale report must not be heard.
  ASSERT_TRUE(g_bAutostopCancelTrigger.load());
  kbd_take_pending_key();
  sounds.clear();
  setupWithoutKeys();
  EXPECT_EQ(sounds.events(), (std::vector<std::string>{"say MSGID_AUTOSTOP_IN_15"}));
  EXPECT_EQ(sleep_timer_duration_ms(), 15u * 60000u);
}

TEST_F(SleepTimer, LastMinuteComesOnceAndStopEndsPlaybackAtTheEnd)
{
  // 15 minutes are 900000 ms, which at scale 2000 take 450 ms of real time.
  clock_set_time_scale(2000);  // 15 minutes pass in under half a second
  setupWithoutKeys();
  ASSERT_EQ(sleep_timer_duration_ms(), 15u * 60000u);
  EXPECT_FALSE(SleepTimerExpired());
  start_tick_thread();
  // The first true marks the last minute and is handed out once, so the call right after it
  // returns false. The stop key arrives later, when the duration has gone back to 0.
  EXPECT_TRUE(scripted_wait_until([] { return SleepTimerExpired(); }));
  EXPECT_FALSE(SleepTimerExpired());
  EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanStop; }));
  stop_tick_thread();
  EXPECT_EQ(sleep_timer_duration_ms(), 0u);
  EXPECT_FALSE(SleepTimerExpired());
}

TEST_F(SleepTimer, AnyKeyButFuncSleepCancelsItWithItsReport)
{
  clock_set_time_scale(50);
  setupWithoutKeys();
  ASSERT_NE(sleep_timer_duration_ms(), 0u);

  keys.press(0x8800);
  // Pressing the sleep key itself must leave the timer running, since it is the way back into the
  // dialog.
  keys.release();
  EXPECT_NE(sleep_timer_duration_ms(), 0u);
  EXPECT_EQ(kbd_get_key(0, false), eScanFuncSleep);

  sounds.clear();
  keys.press(0x0001);
  EXPECT_EQ(sleep_timer_duration_ms(), 0u);
  EXPECT_EQ(kbd_get_key(0, false), eScanPlay);
  EXPECT_EQ(kbd_get_key(0, false), eScanNone);  // no key: the waiter hears the report
  EXPECT_EQ(sounds.events(), (std::vector<std::string>{"say MSGID_AUTOSTOP_CANCELLED"}));
  EXPECT_FALSE(g_bAutostopCancelTrigger.load());
}

}  // namespace
