/*
 * Scales 16-bit mono samples in place in fixed point, either by a constant multiplier over 1024 or
 * by a gain that follows the signal, and doubles them into stereo pairs. UMP_InitAgc has to
 * succeed on a state before UMP_ApplyAgc uses it; the gain then carries over between blocks. Both
 * gain paths saturate through clampSample.
 */
#include "radio/mp3rec/ump_gain.h"

#include <algorithm>
#include <array>

namespace {

struct sAgcRow {
  int rate;
  int16_t attack;
  int16_t release;
};

// The same time behaviour at every rate: about a quarter of the gain is left after 1 ms of
// loud input, and the release wins about 1.3 times unity per second.
constexpr std::array<sAgcRow, 8> kAgcRows{{
    {8000, 27571, 44},
    {12000, 29205, 29},
    {16000, 30057, 22},
    {22050, 30778, 16},
    {24000, 30935, 15},
    {32000, 31383, 11},
    {44100, 31757, 8},
    {48000, 31838, 7},
}};

// 0 dB to +24 dB in 3 dB steps, truncated.
constexpr std::array<int, 9> kFixedGains{1024, 1447, 2048, 2895, 4096, 5792, 8192, 11585, 16384};

constexpr uint32_t kUnityGain = 0x10000000;
constexpr uint32_t kMaxGain = 0xA0000000;
// Compared with a product still scaled by 1024, so it stands for an output level of 16384.
constexpr int32_t kThreshold = 0x01000000;
constexpr int16_t kShift = 4;

int16_t clampSample(int64_t value)
{
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

bool UMP_InitAgc(UmpAgcState& state, int sampleRate)
{
  const auto row = std::find_if(kAgcRows.begin(), kAgcRows.end(), [&](const sAgcRow& r) { return r.rate == sampleRate; });
  if (row == kAgcRows.end()) return false;
  state.gain = kUnityGain;
  state.maxGain = kMaxGain;
  state.threshold = kThreshold;
  state.attackFactor = row->attack;
  state.releaseStep = row->release;
  state.shift = kShift;
  return true;
}

void UMP_ApplyAgc(UmpAgcState& state, int16_t* samples, size_t count)
{
  uint32_t gain = state.gain;
  const uint32_t attack = static_cast<uint32_t>(state.attackFactor);
  const uint32_t release = static_cast<uint32_t>(state.releaseStep) * 1024;
  for (size_t i = 0; i < count; ++i) {
    const int32_t s = samples[i];
    const int64_t high = gain >> 16;
    // ((s << 10) * high) >> 16 without losing the low bits of s << 10.
    const int64_t low = static_cast<int64_t>((static_cast<uint32_t>(s) << 10) & 0xFFFF);
    const int64_t p = static_cast<int64_t>(s >> 6) * high + ((low * high) >> 16);
    const int64_t q = p * (int64_t{1} << state.shift);
    samples[i] = clampSample(q >> 10);
    // Tests the unclamped product, after the sample is stored: a new gain first acts on the next
    // sample.
    if (q > state.threshold || -q > state.threshold) {
      // Multiplies by attack / 32768 in two 16-bit halves, so that no product overflows 32 bits.
      gain = 2 * (attack * (gain >> 16)) + 2 * (((gain & 0xFFFF) * attack) >> 16);
    } else if (gain > state.maxGain) {
      // Stepping back down keeps a gain that has reached maxGain within one release step of it.
      gain -= release;
    } else {
      gain += release;
    }
  }
  state.gain = gain;
}

int ump_fixed_gain_multiplier(int micGain)
{
  if (micGain < 1 || micGain > 9) return kFixedGains[0];
  return kFixedGains[static_cast<size_t>(micGain - 1)];
}

void UMP_ApplyFixedGain(int16_t* samples, size_t count, int multiplier)
{
  // The shift rounds down: -1 at 1447 gives -2.
  for (size_t i = 0; i < count; ++i) samples[i] = clampSample((int64_t{samples[i]} * multiplier) >> 10);
}

void ump_widen_to_stereo(int16_t* samples, size_t count)
{
  // Runs from the end because a forward pass would overwrite samples[1] before reading it.
  for (size_t i = count; i-- > 0;) {
    samples[2 * i + 1] = samples[i];
    samples[2 * i] = samples[i];
  }
}
