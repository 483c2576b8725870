/*
 * Checks the simulated supply side from the reader's end. Battery readings are converted back to
 * millivolts and compared with the voltage asked for, while USB changes are observed through the
 * system power status and the named event, first with the event working and then with it silenced.
 * The charger state is checked through the power byte.
 */
#include "platform/board/charger/cChargerModel.h"

#include "platform/board/bus/cLradcModel.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/power.h"
#include "platform/wince/waits.h"

#include <gtest/gtest.h>

TEST(ChargerModel, RawReadingsGiveTheMillivoltsOfTheMonitorsScale)
{
  // The monitor's conversion: low reads as 3000 mV, high as 4200 mV.
  const auto millivolts = [](uint16_t raw) {
    const int step = 1200000 / (LEGACY_ADC_HIGH - LEGACY_ADC_LOW);
    return ((raw - LEGACY_ADC_LOW) * step + 3000000) / 1000;
  };
  // Whole steps rule out an exact match: 4200 mV becomes 825 steps of 1456 microvolts and reads
  // back as 4201.
  for (int wanted : {2600, 3000, 3200, 3299, 3300, 3850, 4200}) {
    const int got = millivolts(lradc_raw_for_millivolts(wanted));
    EXPECT_GE(got, wanted - 1) << wanted;
    EXPECT_LE(got, wanted + 2) << wanted;
  }
}

TEST(ChargerModel, UsbSupplySetsTheAcLineAndTheDriversEvent)
{
  cMcuPeer mcu;
  cLradcModel lradc;
  cChargerModel charger(mcu, lradc);
  // The event is auto-reset, so the first successful wait clears it and the later timeout shows
  // that the silent change did not set it.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, L"SOFTWARE/PMTestPrograms/PMMON/USB5V");
  ASSERT_NE(event, nullptr);

  charger.setUsbSupply(true);
  SYSTEM_POWER_STATUS_EX status{};
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  charger.setEventFault(true);
  charger.setUsbSupply(false);
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);

  // The charger's state is the microcontroller's power byte.
  EXPECT_TRUE(charger.setCharger(true, true, false));
  EXPECT_EQ(charger.powerByte(), 0x03);
}
