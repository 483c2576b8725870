// The recordings' encoder ends its output on a frame boundary whatever the rate, so that a piece
// recorded for an edit can be joined in front of more frames.
#include "radio/mp3rec/cShineMp3Encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Walks the frames by their headers (Layer III, the rates of the encoder); the end of the last
// frame, or 0 when a header is missing where a frame should begin.
size_t framesEnd(const std::vector<uint8_t>& bytes, int sampleRate, int bitrateKbps, bool mpeg1)
{
  const size_t base = static_cast<size_t>((mpeg1 ? 144 : 72) * 1000 * bitrateKbps / sampleRate);
  size_t position = 0;
  while (position < bytes.size()) {
    if (position + 3 > bytes.size() || bytes[position] != 0xFF || (bytes[position + 1] & 0xE0) != 0xE0) return 0;
    position += base + ((bytes[position + 2] >> 1) & 1);
  }
  return position;
}

TEST(ShineEncoder, TheOutputEndsWithTheLastFrameComplete)
{
  const struct {
    int sampleRate;
    int bitrateKbps;
    bool mpeg1;
  } cases[] = {{44100, 128, true}, {48000, 64, true}, {48000, 320, true}, {22050, 32, false}, {11025, 24, false}};
  std::minstd_rand noise(7);
  for (const auto& c : cases) {
    cShineMp3Encoder encoder;
    ASSERT_TRUE(encoder.open(c.sampleRate, c.bitrateKbps)) << c.sampleRate;
    std::vector<uint8_t> output;
    std::vector<int16_t> samples(static_cast<size_t>(encoder.samplesPerFrame()) * 2);
    for (int frame = 0; frame < 37; ++frame) {
      for (int16_t& sample : samples) sample = static_cast<int16_t>(static_cast<int>(noise() % 4000) - 2000);
      size_t length = 0;
      const uint8_t* bytes = encoder.encode(samples.data(), length);
      output.insert(output.end(), bytes, bytes + length);
    }
    size_t length = 0;
    const uint8_t* rest = encoder.flush(length);
    output.insert(output.end(), rest, rest + length);
    EXPECT_EQ(framesEnd(output, c.sampleRate, c.bitrateKbps, c.mpeg1), output.size()) << c.sampleRate;
  }
}

}  // namespace
