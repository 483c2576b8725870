/*
 * Resamples interleaved 16-bit PCM and scales it by a volume. For each output frame pcm_convert
 * finds a fixed-point source position, takes the two neighbouring frames through frame_channel and
 * blends them. pcm_apply_volume works in place on the buffer it is given.
 */
#include "platform/audio/pcm_convert.h"

#include <cstring>

namespace {

int16_t sample_at(const std::vector<uint8_t>& pcm, size_t index)
{
  int16_t value;
  std::memcpy(&value, pcm.data() + index * 2, 2);
  return value;
}

// One output channel's value at source frame `frame`, from the source's channels.
int32_t frame_channel(const std::vector<uint8_t>& pcm, size_t frame, unsigned fromChannels, unsigned toChannels,
                      unsigned channel)
{
  const size_t base = frame * fromChannels;
  if (toChannels == 1 && fromChannels > 1) {
    int32_t sum = 0;
    for (unsigned c = 0; c < fromChannels; ++c)
      sum += sample_at(pcm, base + c);
    return sum / static_cast<int32_t>(fromChannels);
  }
  // Wraps round when the target has more channels, so mono fills both sides of a stereo frame.
  return sample_at(pcm, base + channel % fromChannels);
}

}  // namespace

std::vector<int16_t> pcm_convert(const std::vector<uint8_t>& pcm, const WAVEFORMATEX& from, const WAVEFORMATEX& to)
{
  const size_t frames = pcm.size() / (2u * from.nChannels);
  std::vector<int16_t> out;
  if (frames == 0)
    return out;
  // 3000 frames from 44100 to 22050 Hz give 1500; a fractional frame is dropped.
  const uint64_t outFrames = frames * static_cast<uint64_t>(to.nSamplesPerSec) / from.nSamplesPerSec;
  out.reserve(outFrames * to.nChannels);
  for (uint64_t i = 0; i < outFrames; ++i) {
    // Source position of output frame i in 1/65536 frames.
    const auto position = static_cast<uint64_t>((static_cast<unsigned __int128>(i) * from.nSamplesPerSec << 16) / to.nSamplesPerSec);
    const size_t frame = static_cast<size_t>(position >> 16);
    const int64_t fraction = static_cast<int64_t>(position & 0xFFFF);
    // The last frame has no successor and is blended with itself.
    const size_t next = frame + 1 < frames ? frame + 1 : frame;
    for (unsigned c = 0; c < to.nChannels; ++c) {
      const int64_t a = frame_channel(pcm, frame, from.nChannels, to.nChannels, c);
      const int64_t b = frame_channel(pcm, next, from.nChannels, to.nChannels, c);
      // With a = 100, b = 200 and fraction 0x8000 the result is 150.
      out.push_back(static_cast<int16_t>(a + (((b - a) * fraction) >> 16)));
    }
  }
  return out;
}

void pcm_apply_volume(uint8_t* data, size_t bytes, uint16_t channels, DWORD volume)
{
  const uint32_t levels[2] = {volume & 0xFFFF, volume >> 16};
  const size_t count = bytes / 2;
  for (size_t i = 0; i < count; ++i) {
    int16_t sample;
    std::memcpy(&sample, data + i * 2, 2);
    const uint32_t level = levels[(i % channels) % 2];
    // Level 0xFFFF leaves a sample unchanged and 0 silences it. Even -32768 * 65535 fits in 32
    // bits.
    sample = static_cast<int16_t>(sample * static_cast<int32_t>(level) / 0xFFFF);
    std::memcpy(data + i * 2, &sample, 2);
  }
}
