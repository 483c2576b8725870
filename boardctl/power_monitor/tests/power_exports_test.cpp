/*
 * Runs the exported power calls (status, sleep, power-off, Bluetooth power) against a simulated
 * board and checks their results, their log lines and what reached the microcontroller and the
 * buses. SetUp starts the board and opens GPIO and I2C; a test that needs the callback thread and
 * the serial link calls bringUp as well, so a test without it sees the calls refuse. The board
 * kind is the test parameter, 320 for one suite and 300 for the other. A sleep blocks its caller,
 * so the sleep tests run it on a second thread and play the board from their own.
 */
#include "boardctl/boardctl/boardctl.h"

#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/clb/ClbThread.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "boardctl/power_monitor/radio_power.h"
#include "boardctl/stm32/stm32.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/board/storage/cSimStorage.h"
#include "platform/clock/clock.h"
#include "platform/wince/power.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cDevicePace.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t kPeerBoundMs = 20000;
// Given to both the clock and cDevicePace, so the pace used in bringUp matches the scale set in
// SetUp.
constexpr unsigned kTimeScale = 20;
constexpr DWORD kRadioPin320 = 46;

void ignoreCall(int, int) {}

// The power exports on a simulated board whose link is up, as after the bring-up.
class PowerExports : public testing::TestWithParam<int> {
protected:
  void SetUp() override
  {
    clock_set_time_scale(kTimeScale);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    // The sleep tests need the battery state: with the line online power_sleep returns 0 at once.
    wince_set_ac_line_status(AC_LINE_OFFLINE);
    ASSERT_TRUE(m_board.start());
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_TRUE(I2CBusLockInit());
  }

  void TearDown() override
  {
    // Undoes bringUp in reverse order: flag, link, callback thread. A test that never called
    // bringUp passes through too, since stm32Deinit returns at once on a closed link.
    g_bInitialized = false;
    stm32Deinit();
    clb_stop();
    gpio_handle_close();
    clock_set_time_scale(1);
  }

  // What user_init leaves: the callback thread, the link, the initialised flag. The link opens
  // at the device's pace, so that the microcontroller has its own time to answer.
  void bringUp()
  {
    ASSERT_TRUE(clb_start(&ignoreCall));
    {
      const cDevicePace pace(kTimeScale);
      ASSERT_TRUE(stm32Init(&OnStm32Event));
    }
    g_bInitialized = true;
  }

  cTempDeviceRoot m_root;
  cBoardLogCapture m_log;
  cBoardSimulator m_board{GetParam()};
};

// Two names for one fixture, so that each suite can be instantiated with its own board kind.
class PowerExports320 : public PowerExports {};
class PowerExports300 : public PowerExports {};

}  // namespace

TEST_P(PowerExports320, RefusedBeforeInit)
{
  // A value that cannot be mistaken for a result: if it were still there, power_getstatus would
  // have written nothing.
  int status = 12345;
  EXPECT_EQ(power_getstatus(&status), &status);
  EXPECT_EQ(status, 0);  // no monitor yet
  EXPECT_EQ(power_sleep(), 0);
  EXPECT_EQ(power_off(), 0);
  EXPECT_TRUE(m_log.waitFor("power_sleep- boardctl not init return false"));
  EXPECT_TRUE(m_log.waitFor("power_off- boardctl not init return false"));
  for (const cBoardLogCapture::Line& line : m_log.lines()) {
    if (line.text.find("not init") != std::string::npos) {
      EXPECT_EQ(line.level, LOG_LEVEL_ERROR) << line.text;
    }
  }
  EXPECT_EQ(m_board.mcu().countOf(cMcuPeer::eSleep) + m_board.mcu().countOf(cMcuPeer::ePowerOff), 0u);
}

TEST_P(PowerExports320, SleepOnUsbSupplyReturnsFalseWithoutTouchingAnyDevice)
{
  bringUp();
  // The counts are taken after bringUp, whose own traffic would otherwise be counted against
  // power_sleep.
  const size_t commands = m_board.mcu().commands().size();
  const size_t gpioCalls = m_board.bus().gpio().calls().size();
  const size_t packets = m_board.bus().i2c().packets().size();
  wince_set_ac_line_status(AC_LINE_ONLINE);
  EXPECT_EQ(power_sleep(), 0);
  EXPECT_TRUE(m_log.waitFor("power_sleep- status.ACLineStatus == AC_LINE_ONLINE"));
  EXPECT_EQ(m_board.mcu().commands().size(), commands);
  EXPECT_EQ(m_board.bus().gpio().calls().size(), gpioCalls);
  EXPECT_EQ(m_board.bus().i2c().packets().size(), packets);
  EXPECT_FALSE(g_bSleep);
}

TEST_P(PowerExports320, SleepLastsUntilTheFirstMessageAfterTheWakeUp)
{
  cSimStorage storage(&m_board.bus().gpio());
  // The wake log is opened in append mode, which creates a missing file but not a missing
  // directory; without this one each line would be dropped.
  m_root.makeDir("/Internal Card/RUNTIME/LOGS");
  bringUp();
  std::future<int> slept = std::async(std::launch::async, [] { return power_sleep(); });
  // The sleep command marks the point where the call is inside its sleep, so both flags checked
  // next must be set before the command goes out.
  ASSERT_TRUE(m_board.mcu().waitForCount(cMcuPeer::eSleep, 1, kPeerBoundMs));
  EXPECT_TRUE(g_bSleep);
  EXPECT_TRUE(IsPowerMonitorSleeping());
  // The USB host supply went off before the board slept.
  EXPECT_EQ(m_board.bus().gpio().level(61), 0);
  ASSERT_TRUE(m_board.sendKeys(0x0004));
  ASSERT_EQ(slept.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(slept.get(), 1);
  EXPECT_FALSE(g_bSleep);
  EXPECT_FALSE(IsPowerMonitorSleeping());
  EXPECT_TRUE(m_log.waitFor("power_sleep- true"));
  const std::string wakeLog = m_root.readFile("/Internal Card/RUNTIME/LOGS/wake.log");
  // The space before the name and the parenthesis after it match the "tid function(line)" layout
  // of a wake-log line.
  EXPECT_NE(wakeLog.find(" power_sleep("), std::string::npos);
  EXPECT_NE(wakeLog.find("power_sleep- true\r\n"), std::string::npos);
}

TEST_P(PowerExports320, SleepGivesUpWaitingForAMissingInternalCard)
{
  cSimStorage storage(&m_board.bus().gpio());
  storage.setInternalCardPresent(false);
  bringUp();
  std::future<int> slept = std::async(std::launch::async, [] { return power_sleep(); });
  ASSERT_TRUE(m_board.mcu().waitForCount(cMcuPeer::eSleep, 1, kPeerBoundMs));
  ASSERT_TRUE(m_board.sendKeys(0x0004));
  ASSERT_EQ(slept.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // A card that stays away only ends the wait; the sleep itself still counts as successful.
  EXPECT_EQ(slept.get(), 1);
  EXPECT_TRUE(m_log.waitFor("power_sleep: internal card not back after 10000 ms"));
}

TEST_P(PowerExports320, PowerOffSendsTheCommandAndNeverReturns)
{
  // SetUp has already started threads, and a plain fork would carry over only the calling one. The
  // threadsafe style runs the test afresh in the child process, SetUp included.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bringUp();
        // The board removes the power once the microcontroller has the command.
        std::thread board([this] {
          // The exit code tells the outcomes apart: 3 when the command arrived, 4 when it did not
          // come within the bound, 5 when power_off returned. _exit skips the static destructors,
          // which could otherwise run while other threads are still active.
          if (m_board.mcu().waitForCount(cMcuPeer::ePowerOff, 1, kPeerBoundMs)) _exit(3);
          _exit(4);
        });
        board.detach();
        power_off();
        _exit(5);
      },
      testing::ExitedWithCode(3), "");
}

TEST_P(PowerExports320, RadioPinStaysHighWhileEitherRequestHoldsIt)
{
  bringUp();
  cGpioModel& gpio = m_board.bus().gpio();
  EXPECT_EQ(bt_PowerOn(), 1);
  EXPECT_EQ(gpio.level(kRadioPin320), 1);
  EXPECT_TRUE(IsBtPowerRequested320());
  radio_power_request_wifi(true);
  UpdateWiFiAndBtPwrPinState();
  bt_PowerOff();
  EXPECT_EQ(gpio.level(kRadioPin320), 1);  // Wi-Fi still holds it
  EXPECT_EQ(gpio.direction(kRadioPin320), cGpioModel::eDirectionOutput);
  radio_power_request_wifi(false);
  UpdateWiFiAndBtPwrPinState();
  EXPECT_EQ(gpio.level(kRadioPin320), 0);
  // This line stems from the update made with Bluetooth already released: Wi-Fi alone holds the
  // pin, which is the case that includes the supply wait, hence btReq=0 and delay=1.
  EXPECT_TRUE(m_log.waitFor("UpdateWiFiAndBtPwrPinState: BT_WIFI POWER ON pin=46 output=1 set=1 wifiReq=1 btReq=0 delay=1"));
  EXPECT_TRUE(m_log.waitFor("UpdateWiFiAndBtPwrPinState: BT_WIFI POWER OFF pin=46 output=1 clear=1"));

  // Without the GPIO driver nothing is driven.
  gpio_handle_close();
  // With a request set the update has a reason to drive the pin high, so an unchanged call count
  // shows that the missing handle stopped it.
  radio_power_request_wifi(true);
  const size_t calls = gpio.calls().size();
  UpdateWiFiAndBtPwrPinState();
  EXPECT_EQ(gpio.calls().size(), calls);
  EXPECT_TRUE(m_log.waitFor("UpdateWiFiAndBtPwrPinState: GPIO API handle is invalid"));
  // The request is kept outside the fixture and would carry over into the next test.
  radio_power_request_wifi(false);
}

TEST_P(PowerExports300, BluetoothIsRefusedWithoutTouchingThePin)
{
  bringUp();
  const size_t calls = m_board.bus().gpio().calls().size();
  EXPECT_EQ(bt_PowerOn(), 0);
  bt_PowerOff();
  EXPECT_FALSE(IsBtPowerRequested320());
  EXPECT_EQ(m_board.bus().gpio().calls().size(), calls);
  EXPECT_TRUE(m_log.waitFor("bt_PowerOn- return false"));
}

// The name generator appends the kind, giving test names such as
// Kind320/PowerExports320.RefusedBeforeInit/320.
INSTANTIATE_TEST_SUITE_P(Kind320, PowerExports320, testing::Values(320),
                         testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Kind300, PowerExports300, testing::Values(300),
                         testing::PrintToStringParamName());
