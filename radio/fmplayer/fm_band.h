// The FM band as the tuner and every list and editor of the radio see it, in 10 kHz units.
#pragma once

constexpr int FM_BAND_LOW = 6400;    // 64.00 MHz
constexpr int FM_BAND_HIGH = 10800;  // 108.00 MHz
constexpr int SI4705_STEP_FREQ = 5;  // 50 kHz

// Whether the frequency lies in the band, both ends included.
constexpr bool fmFrequencyValid(int frequency)
{
  return frequency >= FM_BAND_LOW && frequency <= FM_BAND_HIGH;
}
