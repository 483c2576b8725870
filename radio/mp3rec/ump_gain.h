// The gain applied to a mono recording before it is encoded: a fixed gain of 0 to +24 dB in
// 3 dB steps, or an automatic gain control that attacks loud input fast and releases slowly
// towards ten times unity. Fixed point only; the state carries over from frame to frame.
#pragma once

#include <cstddef>
#include <cstdint>

struct UmpAgcState {
  uint32_t gain = 0;         // multiplier (gain >> 16) * 2^shift / 65536; 0x10000000 is unity
  uint32_t maxGain = 0;      // ten times unity
  int32_t threshold = 0;     // level above which the gain is cut
  int16_t attackFactor = 0;  // gain * attack / 32768 per loud sample
  int16_t releaseStep = 0;   // gain +- release * 1024 per quiet sample
  int16_t shift = 0;
};

// Sets the AGC up for the sample rate; false when the rate has no AGC parameters.
bool UMP_InitAgc(UmpAgcState& state, int sampleRate);

// Applies the AGC to `count` samples in place, updating the gain sample by sample.
void UMP_ApplyAgc(UmpAgcState& state, int16_t* samples, size_t count);

// The multiplier over 1024 of a fixed `mic_gain` 1..9; 1024 (unity) for any other value.
int ump_fixed_gain_multiplier(int micGain);

// Multiplies `count` samples by multiplier / 1024, clamped to 16 bits.
void UMP_ApplyFixedGain(int16_t* samples, size_t count, int multiplier);

// Widens `count` mono samples in place to interleaved stereo; the buffer holds 2 * count.
void ump_widen_to_stereo(int16_t* samples, size_t count);
