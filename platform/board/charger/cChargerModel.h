// The board's supply side, simulated: the BQ24262 charger whose state the microcontroller
// reports as its power byte (bit 0 charger present, bit 1 charging), the USB supply the system
// reports as its AC line (with the driver's "SOFTWARE/PMTestPrograms/PMMON/USB5V" event), and
// the battery voltage the legacy boards read through the LRADC.
#pragma once

#include <cstdint>

class cMcuPeer;
class cLradcModel;

// LRADC calibration of a board without a calibration file: readings at 4.2 V and 3.0 V.
constexpr uint16_t LEGACY_ADC_HIGH = 2815;
constexpr uint16_t LEGACY_ADC_LOW = 1991;

// The raw LRADC reading that stands for the battery voltage under the calibration.
uint16_t lradc_raw_for_millivolts(int millivolts, uint16_t adcHigh = LEGACY_ADC_HIGH,
                                  uint16_t adcLow = LEGACY_ADC_LOW);

class cChargerModel {
public:
  // The supply side of a board whose microcontroller and LRADC are given; nothing plugged.
  cChargerModel(cMcuPeer& mcu, cLradcModel& lradc);
  cChargerModel(const cChargerModel&) = delete;
  cChargerModel& operator=(const cChargerModel&) = delete;

  // Plugs or unplugs the USB supply: the AC line state changes and the driver's event is set.
  void setUsbSupply(bool online);

  // The charger's state: the microcontroller's power byte changes and, when `announce`, the
  // microcontroller sends it at once (as it does on every change). False when the send failed.
  bool setCharger(bool present, bool charging, bool announce = true);

  // The power byte the microcontroller reports now.
  uint8_t powerByte() const;

  // Queues `count` LRADC readings of the battery voltage (channel 0) under the calibration.
  void queueBatteryMillivolts(int millivolts, unsigned count = 1, uint16_t adcHigh = LEGACY_ADC_HIGH,
                              uint16_t adcLow = LEGACY_ADC_LOW);

  // When the faults are on, the supply changes silently: the AC line moves, no event is set.
  void setEventFault(bool silent);

private:
  cMcuPeer& m_mcu;
  cLradcModel& m_lradc;
  uint8_t m_powerByte = 0;
  bool m_silent = false;
};
