// The internet radio's MP3 encoder takes blocks of any length and a buffer of any size: what
// it makes depends on the samples alone, and its flush ends the stream on a whole frame.
#include "radio/mp3rec/shine_buffered.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kFrame = 1152;  // samples per channel of an MPEG-1 frame

// A 440 Hz tone on the left, 660 Hz on the right, `frames` stereo frames.
std::vector<int16_t> tone(size_t frames)
{
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    pcm[i * 2] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / kRate)));
    pcm[i * 2 + 1] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 660.0 * i / kRate)));
  }
  return pcm;
}

// The frames of an MPEG-1 Layer III stream walked by their headers; -1 when a header is not
// where the previous frame ends.
int countFrames(const std::vector<uint8_t>& bytes, int bitrateKbps)
{
  const size_t base = static_cast<size_t>(144 * 1000 * bitrateKbps / kRate);
  size_t position = 0;
  int frames = 0;
  while (position < bytes.size()) {
    if (position + 3 > bytes.size() || bytes[position] != 0xFF || (bytes[position + 1] & 0xE0) != 0xE0) return -1;
    position += base + ((bytes[position + 2] >> 1) & 1);
    ++frames;
  }
  return position == bytes.size() ? frames : -1;
}

// Encodes `pcm` in blocks of the given frame counts (cycled), into buffers of `capacity`,
// setting the encoder up again before each block when `resetup`; the whole flushed stream.
std::vector<uint8_t> encodeInBlocks(const std::vector<int16_t>& pcm, const std::vector<int>& blocks, int capacity,
                                    bool resetup)
{
  EXPECT_TRUE(shine_buffered_setup(kRate, 2, false, 128));
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  const int total = static_cast<int>(pcm.size() / 2);
  for (int done = 0, i = 0; done < total; ++i) {
    const int count = std::min(blocks[static_cast<size_t>(i) % blocks.size()], total - done);
    if (resetup) {
      EXPECT_TRUE(shine_buffered_setup(kRate, 1, true, 128));
    }
    const int n = shine_buffered_encode(pcm.data() + done * 2, count, buffer.data(), capacity);
    EXPECT_LE(n, capacity);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    done += count;
  }
  shine_buffered_flush(out);
  EXPECT_FALSE(shine_buffered_is_setup());
  return out;
}

TEST(ShineBuffered, TheStreamDoesNotDependOnBlocksBuffersOrRepeatedSetUp)
{
  const std::vector<int16_t> pcm = tone(kFrame * 20 + 333);
  const std::vector<uint8_t> whole = encodeInBlocks(pcm, {kFrame * 21}, 1 << 20, false);
  // 20 whole frames and the rest padded to one more.
  EXPECT_EQ(countFrames(whole, 128), 21);
  const struct {
    const char* name;
    std::vector<int> blocks;
    int capacity;
    bool resetup;
  } cases[] = {
      {"odd blocks", {1, 7, 1151, 3000, 2}, 1 << 16, false},
      {"a buffer smaller than a frame", {4096}, 100, false},
      {"single frames into a tiny buffer", {1}, 3, false},
      {"a new stream of the same format before each block", {500, 2000}, 1 << 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeInBlocks(pcm, c.blocks, c.capacity, c.resetup), whole);
  }
}

TEST(ShineBuffered, FlushEndsOnAWholeFrameAtEveryBitRate)
{
  for (int bitrate : {64, 128, 320}) {
    SCOPED_TRACE(bitrate);
    ASSERT_TRUE(shine_buffered_setup(kRate, 2, false, bitrate));
    EXPECT_TRUE(shine_buffered_matches(kRate, bitrate));
    EXPECT_FALSE(shine_buffered_matches(48000, bitrate));
    const std::vector<int16_t> pcm = tone(kFrame * 5 + 1);
    std::vector<uint8_t> out(1 << 16);
    out.resize(static_cast<size_t>(shine_buffered_encode(pcm.data(), kFrame * 5 + 1, out.data(), 1 << 16)));
    shine_buffered_flush(out);
    EXPECT_EQ(countFrames(out, bitrate), 6);
  }
}

TEST(ShineBuffered, NothingIsMadeWithoutASetUpOrForAnUnknownFormat)
{
  std::vector<uint8_t> flushed;
  shine_buffered_flush(flushed);
  EXPECT_TRUE(flushed.empty());
  const std::vector<int16_t> pcm = tone(kFrame * 3);
  uint8_t out[8192];
  EXPECT_EQ(shine_buffered_encode(pcm.data(), kFrame * 3, out, sizeof out), 0);
  EXPECT_FALSE(shine_buffered_setup(12345, 2, false, 128));
  EXPECT_FALSE(shine_buffered_is_setup());
  // A changed format starts afresh: nothing of the earlier stream's held samples comes out.
  ASSERT_TRUE(shine_buffered_setup(48000, 2, false, 128));
  EXPECT_EQ(shine_buffered_encode(pcm.data(), 100, out, sizeof out), 0);
  ASSERT_TRUE(shine_buffered_setup(kRate, 2, false, 128));
  std::vector<uint8_t> rest;
  shine_buffered_flush(rest);
  EXPECT_TRUE(rest.empty());
}

}  // namespace
