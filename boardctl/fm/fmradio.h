// The Si4705 FM tuner on the shared I2C bus: power-up with its fixed property set, tuning,
// seeking, the whole-band scan, antenna and seek sensitivity. Frequencies are in 10 kHz units
// (10150 = 101.50 MHz); every operation owns the bus for its whole run.
#pragma once

#include <cstdint>

// The band the operations accept, and the top programmed into the chip for seeks.
constexpr uint16_t FM_BAND_BOTTOM = 6400;
constexpr uint16_t FM_BAND_TOP = 10800;
constexpr uint16_t FM_SEEK_TOP = 10790;

// The FM_TUNE_STATUS answer of a tune: status, flags, frequency high and low, RSSI, SNR,
// multipath, antenna capacitor.
struct sFmTuneStatus {
  uint8_t bytes[8] = {};
};

// Powers the tuner up and programs it; true when it is ready.
bool FMRadioInit();

// Holds the tuner in reset; not ready afterwards.
void FMRadioDeinit();

// Whether a power-up succeeded and no deinit followed.
bool FMRadioIsReady();

// Tunes; the tuned frequency, or 0 (not ready, out of the band, no answer).
uint16_t FMRadioSetFreq(uint16_t frequency, sFmTuneStatus* status);

// Seeks once without wrap; the frequency found, or 0.
uint16_t FMRadioSeek(bool up);

// Scans the band upwards into out; the number of stations stored (at most maximum).
int FMRadioScan(uint16_t* out, int maximum);

// Selects the antenna input (nonzero: the second input).
void FMRadioSetAntenna(int flag);

// Seek thresholds by level 0..2; other levels change nothing.
void FMRadioSetSensitivity(int level);
