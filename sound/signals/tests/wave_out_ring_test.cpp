// The wave-output ring: how writes are cut into queued buffers, what drain queues, and a
// device that refuses buffers.
#include "sound/signals/cWaveOutRing.h"

#include "platform/audio/wav_file.h"
#include "platform/clock/clock.h"
#include "sound/signals/signal_images.h"
#include "sound/signals/tests/signal_test_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <vector>

using namespace signal_test;

namespace {

// A ring that notes the size of every buffer it queues and can make the device refuse them.
class cWatchedRing : public cWaveOutRing {
public:
  cWatchedRing(unsigned count, DWORD bytes, bool refuse = false)
      : cWaveOutRing(wav_pcm16_format(22050, 1), count, bytes), m_refuse(refuse)
  {
  }
  std::vector<DWORD> queued;

protected:
  MMRESULT queueHeader(WAVEHDR& header) override
  {
    queued.push_back(header.dwBufferLength);
    return m_refuse ? MMSYSERR_INVALPARAM : cWaveOutRing::queueHeader(header);
  }

private:
  bool m_refuse;
};

constexpr DWORD kClickBytes = 658;

}  // namespace

TEST(WaveOutRing, AClickIsQueuedInPiecesOfTheBufferSize)
{
  cTempDeviceRoot root;
  clock_set_time_scale(10);
  const std::string capture = captureTo(root.root() + "/clicks.wav");
  const std::uint8_t* click = key_click_image().data();
  {
    cWatchedRing ring(1, 768);
    ASSERT_TRUE(ring.isOpen());
    EXPECT_EQ(ring.writeStretched(click, kClickBytes), 0u);
    EXPECT_EQ(ring.writeStretched(click, kClickBytes), 0u);
    ring.drain();
    EXPECT_EQ(ring.queued, (std::vector<DWORD>{768, 2 * kClickBytes - 768}));

    ring.queued.clear();
    ring.writeStretched(click, kClickBytes);
    ring.drain();
    EXPECT_EQ(ring.queued, (std::vector<DWORD>{kClickBytes}));
    ring.drain();  // nothing being filled: nothing more is queued
    EXPECT_EQ(ring.queued.size(), 1u);
  }
  // Unchanged speed passes the samples through: the click is the image's first 658 bytes.
  const std::vector<std::int16_t> played = capturedSamples(capture);
  ASSERT_EQ(played.size(), 3 * kClickBytes / 2);
  for (size_t i = 0; i < kClickBytes / 2; ++i) {
    const auto expected = static_cast<std::int16_t>(click[2 * i] | (click[2 * i + 1] << 8));
    ASSERT_EQ(played[2 * kClickBytes / 2 + i], expected) << i;
  }
}

TEST(WaveOutRing, OddBytesAreLeftOverAndRawWritesFillWholeBuffers)
{
  cTempDeviceRoot root;
  clock_set_time_scale(10);
  captureTo(root.root() + "/raw.wav");
  cWatchedRing ring(2, 100);
  const std::vector<char> bytes(250, 1);
  EXPECT_EQ(ring.writeStretched(bytes.data(), 7), 1u);
  ring.drain();
  ring.queued.clear();
  ring.writeBytes(bytes.data(), 250);
  EXPECT_EQ(ring.queued, (std::vector<DWORD>{100, 100}));
  ring.drain();
  EXPECT_EQ(ring.queued, (std::vector<DWORD>{100, 100, 50}));
}

TEST(WaveOutRing, ARefusedBufferNeverBlocksTheWriterOrTheDrain)
{
  cTempDeviceRoot root;
  captureTo(root.root() + "/refused.wav");
  cWatchedRing ring(1, 64, true);
  const std::vector<char> bytes(1000, 2);
  ring.writeBytes(bytes.data(), 1000);
  ring.drain();
  EXPECT_EQ(ring.queued.size(), 16u);
}
