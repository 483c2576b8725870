#include "app/hooks/close_request.h"
#include "app/main/main_cycle.h"

#include "app/hooks/book_download.h"
#include "app/keyboard/kbd.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>

namespace {

// The switch-off hold in system ticks (4 s); the part of a hold that passes while the mode and
// the download's progress are spoken; and how many of the Stop key's 100 ms polls a hold just
// short of the switch-off is kept before its release.
constexpr int kHoldTicks = 40;
constexpr int kAnnouncementTicks = 10;
constexpr uint32_t kShortHoldPolls = 10;

// The Stop key's switch-off question on a quick clock, with the question and the power-off
// replaced by counters. Holds are stepped tick by tick (nothing runs the tick thread here), so
// that a busy host can neither stretch nor shorten them.
class StopKey : public ::testing::Test {
protected:
  StopKey()
  {
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(50);
    kbd_init();
    eCloseAppCmd = eCloseAppCmdNone;
    main_cycle_set_power_off([this] { ++powerOffs; });
    main_cycle_set_confirm([this] {
      ++questions;
      if (answerWord) keys.press(answerWord);
      return answer;
    });
  }
  ~StopKey() override
  {
    // A hold that never reached the question ends with its release.
    keys.release();
    if (m_work.valid()) m_work.wait();
    book_download_hooks().install(m_savedHooks);
    main_cycle_set_confirm(nullptr);
    main_cycle_set_power_off(nullptr);
    WiFiConnectorContextStack::getInstance().power_off("test end");
    WiFiConnectorContextStack::getInstance().shutdown();
  }

  // Presses Stop alone, starts the Stop key's work and holds the key for `ticks` system ticks
  // counted from the press: the first of them pass while the work speaks (the download's
  // progress is the last thing it says), the rest while it polls the key. The key stays held.
  void holdStop(int ticks)
  {
    BookDownloadHooks hooks;
    hooks.sayProgress = [this] {
      keys.ticks(kAnnouncementTicks);
      m_spoken.set_value();
    };
    m_savedHooks = book_download_hooks().install(hooks);
    keys.press(KBD_BIT_STOP);
    m_work = std::async(std::launch::async, [] { main_cycle_stop_key(); });
    ASSERT_EQ(m_spoken.get_future().wait_for(clock_host_bound(std::chrono::seconds(20))), std::future_status::ready);
    keys.ticks(ticks - kAnnouncementTicks);
  }

  // Whether the Stop key's work has returned, waiting with a bound.
  bool workEnded()
  {
    return m_work.wait_for(clock_host_bound(std::chrono::seconds(20))) == std::future_status::ready;
  }

  cTempDeviceRoot root;
  cScriptedKeys keys;
  std::future<void> m_work;
  std::promise<void> m_spoken;
  BookDownloadHooks m_savedHooks;
  std::atomic<int> questions{0};
  std::atomic<int> powerOffs{0};
  bool answer = true;
  uint16_t answerWord = 0;
};

}  // namespace

TEST_F(StopKey, StopReleasedOrHeldWithAnotherKeyAsksNothing)
{
  for (uint16_t word : {uint16_t{0}, uint16_t(KBD_BIT_STOP | KBD_BIT_PLAY), uint16_t(KBD_BIT_STOP | KBD_BIT_FUNCTION)}) {
    keys.press(word);
    main_cycle_stop_key();
    EXPECT_EQ(questions, 0) << word;
  }
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);
  EXPECT_EQ(powerOffs, 0);
}

TEST_F(StopKey, StopReleasedAfter3900MsAsksNothing)
{
  ASSERT_NO_FATAL_FAILURE(holdStop(kHoldTicks - 1));
  // Nothing may come of the hold however long it stays one tick short: the work polls it a
  // number of times on the program's clock (a busy host can only make that fewer, never ask).
  Sleep(kShortHoldPolls * 100);
  EXPECT_EQ(questions, 0) << "asked one tick early";
  keys.release();
  ASSERT_TRUE(workEnded()) << "the release ends the wait";
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);
}

TEST_F(StopKey, HeldStopConfirmedSwitchesOff)
{
  // Switching off ends every Wi-Fi user.
  WiFiConnectorContextStack::getInstance().push("nav_inet");
  ASSERT_NO_FATAL_FAILURE(holdStop(kHoldTicks));
  ASSERT_TRUE(workEnded()) << "no question at the 40th tick";
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 1);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdStsemSutdown);
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
}

TEST_F(StopKey, TheHoldCountsFromThePressThoughTheCycleTookTheKeyLate)
{
  BookDownloadHooks hooks;
  hooks.sayProgress = [this] { keys.ticks(kAnnouncementTicks); };
  m_savedHooks = book_download_hooks().install(hooks);
  // Stop goes down while the cycle is still busy; by the end of the announcement it has been
  // held the whole switch-off hold, so no further tick is needed for the question.
  keys.press(KBD_BIT_STOP);
  keys.ticks(kHoldTicks - kAnnouncementTicks);
  m_work = std::async(std::launch::async, [] { main_cycle_stop_key(); });
  ASSERT_TRUE(workEnded()) << "the hold was counted from the cycle's taking of the key";
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 1);
}

TEST_F(StopKey, ConfirmedWithFunctionHeldRestartsWithoutPowerOff)
{
  WiFiConnectorContextStack::getInstance().push("nav_inet");
  answerWord = KBD_BIT_FUNCTION | KBD_BIT_PLAY;
  ASSERT_NO_FATAL_FAILURE(holdStop(kHoldTicks));
  ASSERT_TRUE(workEnded());
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdRestart);
  // The way out of the cycle powers Wi-Fi off later, not the question.
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 1u);
}

TEST_F(StopKey, DeclinedChangesNothing)
{
  answer = false;
  ASSERT_NO_FATAL_FAILURE(holdStop(kHoldTicks));
  ASSERT_TRUE(workEnded());
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);
}
