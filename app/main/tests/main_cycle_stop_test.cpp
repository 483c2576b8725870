#include "app/hooks/close_request.h"
#include "app/main/main_cycle.h"

#include "app/keyboard/kbd.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "platform/clock/clock.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// The Stop key's switch-off question on a quick clock, with the question and the power-off
// replaced by counters.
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
    main_cycle_set_confirm(nullptr);
    main_cycle_set_power_off(nullptr);
    keys.release();
    WiFiConnectorContextStack::getInstance().power_off("test end");
    WiFiConnectorContextStack::getInstance().shutdown();
  }

  cTempDeviceRoot root;
  cScriptedKeys keys;
  int questions = 0;
  int powerOffs = 0;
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
  // Real pace: the release must land between the last polls before the 4 s mark.
  clock_set_time_scale(1);
  keys.press(KBD_BIT_STOP);
  const uint32_t pressed = GetTickCount();
  std::thread releaser([&] {
    while (GetTickCount() - pressed < 3900) Sleep(5);
    keys.release();
  });
  main_cycle_stop_key();
  const uint32_t returned = GetTickCount();
  releaser.join();
  EXPECT_GE(returned - pressed, 3900u) << "waited for the release";
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);
}

TEST_F(StopKey, HeldStopConfirmedSwitchesOff)
{
  // Switching off ends every Wi-Fi user.
  WiFiConnectorContextStack::getInstance().push("nav_inet");
  keys.press(KBD_BIT_STOP);
  main_cycle_stop_key();
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 1);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdStsemSutdown);
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
}

TEST_F(StopKey, ConfirmedWithFunctionHeldRestartsWithoutPowerOff)
{
  WiFiConnectorContextStack::getInstance().push("nav_inet");
  answerWord = KBD_BIT_FUNCTION | KBD_BIT_PLAY;
  keys.press(KBD_BIT_STOP);
  main_cycle_stop_key();
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdRestart);
  // The way out of the cycle powers Wi-Fi off later, not the question.
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 1u);
}

TEST_F(StopKey, DeclinedChangesNothing)
{
  answer = false;
  keys.press(KBD_BIT_STOP);
  main_cycle_stop_key();
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);
}
