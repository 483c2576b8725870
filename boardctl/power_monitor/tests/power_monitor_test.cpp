#include "boardctl/power_monitor/power_monitor.h"

#include "boardctl/boardctl/user_ini.h"
#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/clb/ClbThread.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/charger/cChargerModel.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/clock/clock.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// What the user callback received.
struct sCalls {
  std::mutex lock;
  std::vector<std::pair<int, int>> calls;
};

sCalls& calls()
{
  static sCalls instance;
  return instance;
}

void recordCall(int operation, int data)
{
  std::lock_guard<std::mutex> guard(calls().lock);
  calls().calls.emplace_back(operation, data);
}

// The monitor of a legacy board (no link: the kind reads 0) with its LRADC and supply.
class PowerMonitor : public testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(20);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
  }
  void TearDown() override
  {
    power_monitor_stop();
    clock_set_time_scale(1);
  }

  // Starts the monitor and waits until its thread listens.
  void start()
  {
    ASSERT_TRUE(power_monitor_init(nullptr, nullptr));
    ASSERT_TRUE(m_log.waitFor("MonThreadProc+ uADCHigh:", ++m_starts));
  }

  // The next MESSAGE_PWR posted to the event queue; fails the test when none comes.
  sQueuedMessage nextPowerMessage()
  {
    const uint64_t seen = m_taken;
    EXPECT_TRUE(scripted_wait_until([&] { return g_queue.posted() > seen; }, kBound));
    if (g_queue.posted() <= seen) return {};
    ++m_taken;
    return g_queue.get_message();
  }

  // Tells the monitor a new power byte arrived, as the callback thread does.
  static void powerByte(uint16_t value)
  {
    g_stm32PowerByte = value;
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, L"SOFTWARE/PMTestPrograms/PMMON/MAX8903");
    SetEvent(event);
    CloseHandle(event);
  }

  cTempDeviceRoot m_root;
  cBoardLogCapture m_log;
  cBoardBus m_bus;
  cMcuPeer m_mcu;
  cChargerModel m_charger{m_mcu, m_bus.lradc()};
  uint64_t m_taken = 0;
  size_t m_starts = 0;
};

}  // namespace

TEST_F(PowerMonitor, PluggingUsbPostsBit3AfterTheSettleTimeAndReachesTheCallback)
{
  ASSERT_TRUE(clb_start(&recordCall));
  start();
  EXPECT_EQ(GetPowerStatusWord(), PWR_USB_KNOWN);
  // A first battery reading: only the voltage and the charge change, which posts nothing.
  m_charger.queueBatteryMillivolts(3800);
  ASSERT_TRUE(scripted_wait_until([] { return (GetPowerStatusWord() & PWR_CHARGE_VALID) != 0; }, kBound));
  EXPECT_EQ(g_queue.posted(), 0u);

  const uint32_t plugged = GetTickCount();
  m_charger.setUsbSupply(true);
  ASSERT_TRUE(m_log.waitFor("MESSAGE_PWR wParam = ", 1, kBound));
  EXPECT_GE(GetTickCount() - plugged, 1000u);
  EXPECT_TRUE(m_log.waitFor(", lParam = 00000008"));
  ASSERT_TRUE(scripted_wait_until([] {
    std::lock_guard<std::mutex> guard(calls().lock);
    return !calls().calls.empty();
  }, kBound));
  std::lock_guard<std::mutex> guard(calls().lock);
  EXPECT_EQ(calls().calls[0].first, 4);
  const DWORD word = static_cast<DWORD>(calls().calls[0].second);
  EXPECT_EQ(word & PWR_USB, PWR_USB);
  EXPECT_NEAR(static_cast<int>(word >> 16), 3800, 2);
  clb_stop();
}

TEST_F(PowerMonitor, ChargingThatEndsOnTheChargerIsPublishedAfterFiveSeconds)
{
  start();
  // The first power byte only makes the charger state known: the USB supply plugged with it
  // is the one change reported.
  powerByte(0x03);
  m_charger.setUsbSupply(true);
  const sQueuedMessage plugged = nextPowerMessage();
  EXPECT_EQ(plugged.lParam, PWR_USB);
  EXPECT_EQ(plugged.wParam & (PWR_CHARGER | PWR_CHARGING), PWR_CHARGER | PWR_CHARGING);

  const uint32_t stopped = GetTickCount();
  powerByte(0x01);
  const sQueuedMessage message = nextPowerMessage();
  EXPECT_GE(GetTickCount() - stopped, 5000u);
  EXPECT_EQ(message.id, MESSAGE_PWR);
  EXPECT_EQ(message.lParam, PWR_CHARGING << 8);
  EXPECT_EQ(message.wParam & (PWR_CHARGER | PWR_CHARGING), PWR_CHARGER);
}

TEST_F(PowerMonitor, ThreeLowReadingsOnBatteryPostTheCriticalState)
{
  start();
  m_charger.queueBatteryMillivolts(3200, 3);
  const sQueuedMessage message = nextPowerMessage();
  EXPECT_EQ(message.lParam, PWR_BATTERY_CRITICAL);
  EXPECT_EQ(message.wParam & PWR_BATTERY_CRITICAL, PWR_BATTERY_CRITICAL);
  EXPECT_EQ((message.wParam >> 8) & 0xFF, 1u);  // charge 0, valid
}

// A start after the stop is not refused only when both threads ended and the terminate
// event was closed; a refused start in between leaves the running monitor's stop whole.
TEST_F(PowerMonitor, StopEndsBothThreadsSoTheNextStartRunsAfresh)
{
  size_t stops = 0;
  for (const bool refusedBetween : {false, true}) {
    SCOPED_TRACE(refusedBetween);
    start();
    if (refusedBetween) {
      EXPECT_FALSE(power_monitor_init(nullptr, nullptr));
    }
    power_monitor_stop();
    ++stops;
    EXPECT_TRUE(m_log.waitFor("MonThreadProc-", stops));
    EXPECT_TRUE(m_log.waitFor("DevThreadProc: termination event signaled", stops));
  }
  start();
  power_monitor_stop();
  power_monitor_stop();
  EXPECT_TRUE(m_log.waitFor("MonThreadProc-", stops + 1));
}

TEST_F(PowerMonitor, CalibrationOutOfRangeFallsBackAndASecondMonitorIsRefused)
{
  struct {
    int high, low;  // -1: no file
    unsigned wantHigh, wantLow;
  } const rows[] = {
      {-1, -1, 2815, 1991}, {2000, 1800, 2815, 1991}, {3000, 2000, 3000, 2000}, {3000, 3100, 3000, 1991},
      {2900, 1500, 2900, 1991},
  };
  bool first = true;
  for (const auto& row : rows) {
    if (row.high >= 0) {
      const char bytes[6] = {0, 0, static_cast<char>(row.high & 0xFF), static_cast<char>(row.high >> 8),
                             static_cast<char>(row.low & 0xFF), static_cast<char>(row.low >> 8)};
      m_root.writeFile("/Internal Card/bin/user_ini.bin", std::string(bytes, sizeof bytes));
    }
    user_ini_read();
    // Only the first start runs a monitor; every later one finds it and is refused.
    EXPECT_EQ(power_monitor_init(nullptr, nullptr), first) << row.high;
    first = false;
    EXPECT_EQ(power_monitor_adc_high(), row.wantHigh) << row.high;
    EXPECT_EQ(power_monitor_adc_low(), row.wantLow) << row.high;
  }
  EXPECT_TRUE(m_log.waitFor("power_monitor_init: Signaling termination event"));
}
