/*
 * Checks that the power status follows the AC line set by the simulator, that the battery reads as
 * unknown, and that a null result pointer is refused.
 */
#include "platform/wince/power.h"

#include "platform/wince/lasterror.h"

#include <gtest/gtest.h>

TEST(WincePower, StatusReportsTheAcLineTheSimulatorSetAndAnUnknownBattery)
{
  SYSTEM_POWER_STATUS_EX status{};
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);

  wince_set_ac_line_status(AC_LINE_ONLINE);
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, FALSE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_UNKNOWN);
  EXPECT_EQ(status.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);

  // Returns the line to offline, the state the first check of this test starts from.
  wince_set_ac_line_status(AC_LINE_OFFLINE);
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);

  EXPECT_FALSE(GetSystemPowerStatusEx(nullptr, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
