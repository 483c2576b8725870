// The gain stages of a mono recording on known samples: the fixed gains, the automatic gain
// control's attack, release and clamping, and the widening to stereo.
#include "radio/mp3rec/ump_gain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kUnity = 0x10000000;
constexpr uint32_t kMax = 0xA0000000;

UmpAgcState agcAt(int rate)
{
  UmpAgcState state;
  EXPECT_TRUE(UMP_InitAgc(state, rate));
  return state;
}

}  // namespace

TEST(UmpFixedGain, EachLevelMultipliesByItsStepAndClamps)
{
  struct Case {
    int micGain;
    int16_t in;
    int16_t out;
  } cases[] = {
      {1, 1000, 1000},     {2, 1000, 1413},    {3, 1000, 2000},     {4, 1000, 2827},     {5, 1000, 4000},
      {6, 1000, 5656},     {7, 1000, 8000},    {8, 1000, 11313},    {9, 1000, 16000},    {9, -1000, -16000},
      {9, 3000, 32767},    {9, -3000, -32768}, {2, -1, -2},         {0, 1234, 1234},     {10, 1234, 1234},
  };
  for (const Case& c : cases) {
    int16_t sample = c.in;
    UMP_ApplyFixedGain(&sample, 1, ump_fixed_gain_multiplier(c.micGain));
    EXPECT_EQ(sample, c.out) << "mic_gain " << c.micGain << ", sample " << c.in;
  }
}

TEST(UmpAgc, OnlyTheTabledRatesHaveParameters)
{
  for (int rate : {8000, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
    UmpAgcState state;
    EXPECT_TRUE(UMP_InitAgc(state, rate)) << rate;
    EXPECT_EQ(state.gain, kUnity);
    EXPECT_EQ(state.maxGain, kMax);
  }
  for (int rate : {11025, 0, 47999}) {
    UmpAgcState state;
    EXPECT_FALSE(UMP_InitAgc(state, rate)) << rate;
  }
}

TEST(UmpAgc, QuietInputStartsAtUnityAndTheGainRisesSlowly)
{
  UmpAgcState state = agcAt(48000);
  std::vector<int16_t> samples(1000, 1000);
  UMP_ApplyAgc(state, samples.data(), samples.size());
  EXPECT_EQ(samples.front(), 1000);
  // Seven times 1024 per sample at 48000 Hz: about 1.3 times unity a second.
  EXPECT_EQ(state.gain, kUnity + 1000u * 7 * 1024);
  // The last sample had 999 steps of release before it; the multiplier keeps 16 bits of the gain.
  EXPECT_NEAR(samples.back(), 1000.0 * (kUnity + 999.0 * 7 * 1024) / kUnity, 1.0);
}

TEST(UmpAgc, ALoudSampleCutsTheGainByTheAttackFactor)
{
  UmpAgcState state = agcAt(22050);
  int16_t samples[] = {20000, 20000};
  UMP_ApplyAgc(state, samples, 2);
  EXPECT_EQ(samples[0], 20000);
  const uint64_t once = uint64_t{kUnity} * 30778 / 32768;
  const uint64_t twice = once * 30778 / 32768;
  EXPECT_NEAR(static_cast<double>(state.gain), static_cast<double>(twice), 4.0);
  // The multiplier keeps the gain's upper 16 bits only.
  EXPECT_NEAR(samples[1], 20000.0 * once / kUnity, 2.0);
}

TEST(UmpAgc, FullScaleAtTheMaximumClampsAndDrivesTheGainDown)
{
  for (int16_t loud : {int16_t{32767}, int16_t{-32768}}) {
    UmpAgcState state = agcAt(48000);
    state.gain = kMax;
    int16_t samples[] = {loud, 100};
    UMP_ApplyAgc(state, samples, 1);
    EXPECT_EQ(samples[0], loud);
    const uint64_t cut = uint64_t{kMax} * 31838 / 32768;
    EXPECT_NEAR(static_cast<double>(state.gain), static_cast<double>(cut), 4.0);
    // The next sample is amplified by the cut gain: ten times unity less the attack.
    UMP_ApplyAgc(state, samples + 1, 1);
    EXPECT_NEAR(samples[1], 100.0 * cut / kUnity, 1.0);
  }
}

TEST(UmpAgc, AGainAboveTheMaximumIsReleasedDownwards)
{
  UmpAgcState state = agcAt(8000);
  state.gain = kMax + 100u * 44 * 1024;
  std::vector<int16_t> samples(50, 10);
  UMP_ApplyAgc(state, samples.data(), samples.size());
  EXPECT_EQ(state.gain, kMax + 50u * 44 * 1024);
}

TEST(UmpWiden, MonoSamplesBecomeEqualPairs)
{
  std::vector<int16_t> samples = {1, -2, 3, 0, 0, 0};
  ump_widen_to_stereo(samples.data(), 3);
  EXPECT_EQ(samples, (std::vector<int16_t>{1, 1, -2, -2, 3, 3}));
}
