// The step procedures that run without the radio and the Bluetooth module: the alarm step (woken
// by the alarm or not) with what it asks of the board, the Wi-Fi step through the internet
// mode, the Bluetooth step on a board without the module, and the recording steps when the
// operator declines.
#include "connectivity/otk/otk_steps.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "app/keyboard/cPlayerEvents.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

using namespace otk_test;
using service_test::cBoardJournal;

namespace {

enum eAlarmNotice {
  eNoticeNone,
  eNoticeInSleep,
  eNoticeAfterWake,  // the board's callback thread runs after the wake
};

struct sAlarmCase {
  const char* name;
  eAlarmNotice notice;
  int result;
  const char* said;
};

class OtkSleepStep : public cOtkTest, public ::testing::WithParamInterface<sAlarmCase> {
protected:
  OtkSleepStep()
  {
    m_calls.user_pushtime = [] {
      cBoardJournal::instance().add("user_pushtime");
      return 1;
    };
    m_calls.user_setalarm = [](int hour, int minute, int set) {
      cBoardJournal::instance().add("user_setalarm " + std::to_string(hour) + ":" + std::to_string(minute) + " " +
                                    std::to_string(set));
      return 1;
    };
    m_calls.usb_host = [](int on) { cBoardJournal::instance().add("usb_host " + std::to_string(on)); };
    // The board's alarm notification arrives while the device sleeps, when the case says so.
    m_calls.power_sleep = [] {
      cBoardJournal::instance().add("power_sleep");
      if (GetParam().notice == eNoticeInSleep) cPlayerEvents::getInstance().triggerAlarm();
      if (GetParam().notice == eNoticeAfterWake)
        s_lateNotice = std::thread([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          cPlayerEvents::getInstance().triggerAlarm();
        });
      return 1;
    };
    // The internal disk is back at once after wake.
    m_calls.user_GetIntDisk = [](char* buffer, int size) {
      std::strncpy(buffer, "Internal Card", size_t(size));
      return 1;
    };
  }
  ~OtkSleepStep() override
  {
    if (s_lateNotice.joinable()) s_lateNotice.join();
  }

  static inline std::thread s_lateNotice;
};

}  // namespace

TEST_P(OtkSleepStep, PassesOnlyWhenTheAlarmWokeTheDevice)
{
  EXPECT_EQ(OtkTestSleep(), GetParam().result);
  // The step took the trigger: the main cycle does not report the alarm again.
  EXPECT_FALSE(cPlayerEvents::getInstance().takeAlarmTrigger());

  EXPECT_EQ(spoken(), Ids{GetParam().said});
  const std::vector<std::string> calls = cBoardJournal::instance().take();
  const std::vector<std::string> expected = {"user_pushtime", "user_setalarm 19:11 1", "usb_host 0", "power_sleep",
                                             "usb_host 1"};
  EXPECT_EQ(calls, expected);
  // The clock keeps the test's date, a little after 19:10:53 (on a busy machine the minute may
  // have turned).
  const std::time_t now = clock_local_time();
  std::tm local{};
  gmtime_r(&now, &local);
  EXPECT_EQ(local.tm_year, 2023 - 1900);
  EXPECT_EQ(local.tm_yday, 0);
  const int minutes = local.tm_hour * 60 + local.tm_min;
  EXPECT_GE(minutes, 19 * 60 + 10);
  EXPECT_LT(minutes, 19 * 60 + 15);
}

INSTANTIATE_TEST_SUITE_P(OtkWake, OtkSleepStep,
                         ::testing::Values(sAlarmCase{"WokenByTheAlarm", eNoticeInSleep, 1, "DONE"},
                                           sAlarmCase{"AlarmToldAfterTheWake", eNoticeAfterWake, 1, "DONE"},
                                           sAlarmCase{"WokenOtherwise", eNoticeNone, 0, "ERROR"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class OtkSteps : public cOtkTest {};

class OtkStepsOtherBoard : public cOtkTest {
protected:
  // A board of the kind without Bluetooth and NFC.
  OtkStepsOtherBoard() : cOtkTest(300) {}
};

}  // namespace

TEST_F(OtkSteps, WifiStepPassesOnceTheInternetModeIsLeft)
{
  int runs = 0;
  OtkHooks hooks;
  hooks.runInternetMode = [&runs] { ++runs; };
  otk_hooks().install(hooks);
  EXPECT_EQ(OtkTestWifi(), 1);
  EXPECT_EQ(runs, 1);
}

TEST_F(OtkSteps, WifiStepWithoutTheInternetModeFails) { EXPECT_EQ(OtkTestWifi(), 0); }

TEST_F(OtkStepsOtherBoard, BluetoothStepFailsWithTheErrorSignal)
{
  ASSERT_NE(board_bridge().boardKind(), 2);
  EXPECT_EQ(OtkTestBt(), 0);
  EXPECT_EQ(spoken(), Ids{"signal 4"});
}

TEST_F(OtkSteps, RecordingStepsEndWhenTheOperatorDeclines)
{
  for (int (*step)() : {&OtkTestFm, &OtkTestMic}) {
    auto result = run([step] { return step(); });
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(KBD_BIT_STOP);
    EXPECT_EQ(finished(result), 0);
  }
}
