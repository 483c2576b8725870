// Helpers of the signal tests: the captured PCM of the capture device, its dominant frequency,
// and bounded waits for the state a test expects (the audio library tests' own).
#pragma once

#include "platform/audio/wav_file.h"
#include "platform/bass/tests/bass_test_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace signal_test {

// Sends everything played to a new capture file and returns its path.
inline std::string captureTo(const std::string& path)
{
  setenv("VOCAMOR_AUDIO", ("capture:" + path).c_str(), 1);
  return path;
}

// The samples captured in a file; empty when nothing was played.
inline std::vector<std::int16_t> capturedSamples(const std::string& path)
{
  sWavData wav;
  if (!wav_read_file(path, wav)) return {};
  std::vector<std::int16_t> samples(wav.pcm.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(wav.pcm[2 * i] | (wav.pcm[2 * i + 1] << 8));
  return samples;
}

// The frequency of a tone from its rising zero crossings.
inline double toneFrequency(const std::vector<std::int16_t>& samples, unsigned rate)
{
  int first = -1;
  int last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

using bass_test::waitFor;

}  // namespace signal_test
