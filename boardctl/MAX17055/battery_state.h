// The battery state record that getBatteryState hands to the application: 56 bytes,
// little-endian, laid out as the application reads it.
#pragma once

#include <cstddef>
#include <cstdint>

struct BatteryState {
  int16_t maskNotReady;   // filled by the caller: 1 = FStat bit 0, data not ready
  int16_t maskFull;       // filled by the caller: 128 = FStat bit 7, fully charged
  uint16_t maskEmpty;     // filled by the caller: 256 = FStat bit 8, empty detected
  uint16_t padding6;
  int32_t stateOfCharge;  // %
  uint32_t cellVoltage;   // mV
  uint32_t cycles;        // raw
  uint32_t designCapacity;     // mAh
  uint32_t fullCapacity;       // mAh
  uint32_t remainingCapacity;  // mAh
  uint32_t voltageSoc;    // %
  uint32_t emptyVoltage;  // raw VEmpty register
  int32_t current;        // mA
  int32_t averageCurrent; // mA
  int32_t temperature;    // degrees C
  uint16_t fstat;         // raw
  uint16_t padding54;
};

static_assert(sizeof(BatteryState) == 56);
static_assert(offsetof(BatteryState, stateOfCharge) == 8);
static_assert(offsetof(BatteryState, emptyVoltage) == 36);
static_assert(offsetof(BatteryState, fstat) == 52);
