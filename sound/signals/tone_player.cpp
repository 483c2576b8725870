#include "sound/signals/tone_player.h"

#include "platform/audio/wav_file.h"
#include "sound/signals/cWaveOutRing.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr unsigned kToneRate = 22050;
constexpr unsigned kNoteSamples = 4410;
constexpr unsigned kRingBuffers = 4;
constexpr DWORD kRingBufferBytes = 1048576;
constexpr double kTonePeak = 26200.0;

// One semitone from C4 to B4 (A4 = 440 Hz): whole periods over a sample count, so the table
// loops without a click.
struct sToneTable {
  unsigned periods;
  unsigned samples;
};

constexpr std::array<sToneTable, 12> kTones{{
    {26, 2190}, {27, 2147}, {28, 2103}, {31, 2196}, {32, 2140}, {34, 2146},
    {36, 2144}, {39, 2193}, {40, 2124}, {43, 2154}, {46, 2175}, {49, 2187},
}};

const std::vector<std::int16_t>& toneSamples(unsigned semitone)
{
  static const std::array<std::vector<std::int16_t>, 12> tables = [] {
    std::array<std::vector<std::int16_t>, 12> made;
    for (size_t t = 0; t < kTones.size(); ++t) {
      const sToneTable& tone = kTones[t];
      for (unsigned i = 0; i < tone.samples; ++i)
        made[t].push_back(static_cast<std::int16_t>(
            std::lround(kTonePeak * std::sin(2.0 * std::numbers::pi * tone.periods * i / tone.samples))));
    }
    return made;
  }();
  return tables[semitone];
}

}  // namespace

void PlayNoteTone(int note)
{
  if (note < 0) return;
  cWaveOutRing ring(wav_pcm16_format(kToneRate, 1), kRingBuffers, kRingBufferBytes);
  const std::vector<std::int16_t>& table = toneSamples(static_cast<unsigned>(note % 12));
  // Octaves above the first sound as the first: a step of two samples is one octave up.
  const size_t step = note / 12 == 0 ? 1 : 2;
  size_t at = 0;
  for (unsigned i = 0; i < kNoteSamples; ++i) {
    ring.writeBytes(&table[at], 2);
    at += step;
    if (at >= table.size()) at = 0;
  }
  ring.drain();
}
