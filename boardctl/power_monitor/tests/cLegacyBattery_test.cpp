#include "boardctl/power_monitor/cLegacyBattery.h"

#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/charger/cChargerModel.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

namespace {

DWORD percentOf(DWORD word)
{
  return (word >> 9) & 0x7F;
}

// The legacy battery reading LRADC samples of the simulated board, one per call.
class LegacyBattery : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    m_battery.open(LEGACY_ADC_HIGH, LEGACY_ADC_LOW);
  }
  void TearDown() override { m_battery.close(); }

  // Feeds `count` readings of the voltage, each handled as the monitor does.
  void readings(int millivolts, unsigned count)
  {
    for (unsigned i = 0; i < count; ++i) {
      m_charger.queueBatteryMillivolts(millivolts);
      m_battery.handle(m_word);
    }
  }

  cBoardLogCapture m_log;
  cBoardBus m_bus;
  cMcuPeer m_mcu;
  cChargerModel m_charger{m_mcu, m_bus.lradc()};
  cLegacyBattery m_battery;
  DWORD m_word = PWR_USB_KNOWN;
};

}  // namespace

TEST_F(LegacyBattery, ThreeReadingsBelow3300OnBatterySetTheCriticalFlag)
{
  readings(3200, 2);
  EXPECT_EQ(m_word & PWR_BATTERY_CRITICAL, 0u);
  EXPECT_EQ(m_word & PWR_CHARGE_VALID, PWR_CHARGE_VALID);
  readings(3200, 1);
  EXPECT_EQ(m_word & PWR_BATTERY_CRITICAL, PWR_BATTERY_CRITICAL);
  EXPECT_EQ(percentOf(m_word), 0u);
  EXPECT_NEAR(static_cast<int>(m_word >> 16), 3200, 2);

  // The same voltage with the USB supply is not critical: the supply carries the board.
  m_battery.resetFilter();
  m_word |= PWR_USB;
  readings(3200, 3);
  EXPECT_EQ(m_word & PWR_BATTERY_CRITICAL, 0u);
}

TEST_F(LegacyBattery, ChargeMovesInStepsOfTenAfterFourAgreeingReadings)
{
  readings(3900, 1);  // the first reading is published at once: 73 % rounds to 70
  EXPECT_EQ(percentOf(m_word), 70u);

  m_battery.resetFilter();
  readings(3750, 3);  // 53 % rounds to 50: not yet
  EXPECT_EQ(percentOf(m_word), 70u);
  readings(3750, 1);
  EXPECT_EQ(percentOf(m_word), 50u);

  // Never upwards on battery, however often it reads so.
  m_battery.resetFilter();
  readings(4100, 8);
  EXPECT_EQ(percentOf(m_word), 50u);

  // With a supply and no charging the charge reads full, after four readings.
  m_word |= PWR_USB;
  readings(4100, 4);
  EXPECT_EQ(percentOf(m_word), 100u);
}

TEST_F(LegacyBattery, LowFlagAfterThreeReadingsBelowTwentyPercent)
{
  readings(3450, 2);  // 12 %
  EXPECT_EQ(m_word & PWR_BATTERY_LOW, 0u);
  readings(3450, 1);
  EXPECT_EQ(m_word & (PWR_BATTERY_LOW | PWR_BATTERY_CRITICAL), PWR_BATTERY_LOW);
  m_battery.resetFilter();
  readings(3900, 1);
  EXPECT_EQ(m_word & PWR_BATTERY_LOW, 0u);
}

TEST_F(LegacyBattery, ImplausibleVoltagesAndMissingSamplesChangeNothing)
{
  readings(5200, 1);
  EXPECT_EQ(m_word, PWR_USB_KNOWN);
  EXPECT_TRUE(m_log.waitFor("HandleLegacyLradcBatteryState: bad LRADC value raw=0x"));

  m_battery.resetFilter();
  m_battery.handle(m_word);  // nothing queued: no new sample
  EXPECT_EQ(m_word, PWR_USB_KNOWN);

  cLegacyBattery uncalibrated;
  uncalibrated.open(1800, 2000);
  EXPECT_TRUE(m_log.waitFor("OpenLegacyLradcBattery: invalid legacy LRADC calibration uADCHigh=1800 uADCLow=2000"));
  m_charger.queueBatteryMillivolts(3900);
  uncalibrated.handle(m_word);
  EXPECT_EQ(m_word, PWR_USB_KNOWN);
}
