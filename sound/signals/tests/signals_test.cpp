// Signal sounds: which numbers sound, at what level, and how waiting, auto-free and a break
// event end a call.
#include "sound/signals/signals.h"

#include "app/settings/cSettingsRuntime.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "sound/signals/signal_gain.h"
#include "sound/signals/signal_images.h"
#include "sound/signals/tests/signal_test_support.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

// Runs each test with BASS open on a null output, and with the transcript in a directory of its
// own. Tests that examine the sound switch the output to a capture file with captureTo.
class SignalTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(5);
    setenv("VOCAMOR_AUDIO", "null", 1);
    m_transcript = m_root.root() + "/transcript.txt";
    setenv("VOCAMOR_TRANSCRIPT", m_transcript.c_str(), 1);
    // A failed assertion here makes the test framework skip the test body, so no test runs without
    // an open BASS.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  }
  void TearDown() override { BASS_Free(); }

  // Writes to the same settings object and key that PlaySignal reads on each call, so the next
  // signal already uses the new value.
  void setRelativeVolume(const std::string& value)
  {
    cSettingsRuntime::getInstance(true)->setString("rel_signals_vol", value);
  }

  // The data samples of a signal's image.
  static std::vector<std::int16_t> imageSamples(int signal)
  {
    const std::span<const std::uint16_t> image = signal_image(signal);
    // Takes the header and trailer off the file size: 15540 - 44 - 62 leaves 15434 bytes, or 7717
    // samples.
    const size_t dataWords = (image.size() * 2 - kWavHeaderBytes - kSignalTrailerBytes) / 2;
    std::vector<std::int16_t> samples;
    for (size_t i = 0; i < dataWords; ++i) samples.push_back(static_cast<std::int16_t>(image[kWavHeaderBytes / 2 + i]));
    return samples;
  }

  std::vector<std::string> transcript() const { return cTranscriptReader(m_transcript).allLines(); }

  cTempDeviceRoot m_root;
  std::string m_transcript;
};

}  // namespace

TEST(SignalImages, TheTableHasEightSoundsOfTheirSizes)
{
  struct sCase {
    int signal;
    size_t fileBytes;
  };
  // Each size is the recipe's data plus 44 header and 62 trailer bytes, so the click signal has
  // 2206 + 106 = 2312. Numbers without a recipe give an empty span, hence 0.
  const sCase cases[] = {{4, 22156}, {1, 2312}, {11, 26566}, {7, 26566}, {6, 15540},
                         {3, 15540}, {5, 17746}, {8, 17746}, {2, 0},     {0, 0},   {99, 0}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.signal);
    EXPECT_EQ(signal_image(c.signal).size() * 2, c.fileBytes);
  }
  EXPECT_EQ(key_click_image().size(), kClickImageBytes);
}

TEST(SignalGain, RelativeVolumeGivesTheGainWithinItsClamps)
{
  struct sCase {
    const char* setting;
    double gain;
  };
  // The gain is 0.5 x 10^(dB/20), so 3 dB gives 0.7063 and -2 dB gives 0.3972. Values beyond 6
  // either way stop at 0.9976 and 0.2506, and text without a leading number counts as 0 dB.
  const sCase cases[] = {{"0", 0.5},     {"6", 0.9976}, {"9", 0.9976},  {"-6", 0.2506}, {"-40", 0.2506},
                         {"abc", 0.5},   {"", 0.5},     {"3x", 0.7063}, {" -2", 0.3972}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_NEAR(beep_signal_gain(c.setting), c.gain, 0.0005);
  }
}

TEST(SignalGain, OnlyTheDataChunkIsScaledAndClamped)
{
  // A header, four samples, then a trailing chunk whose id and size must survive.
  std::vector<std::uint16_t> image(22 + 4 + 4, 0);
  auto* bytes = reinterpret_cast<unsigned char*>(image.data());
  std::memcpy(bytes + 36, "data", 4);
  // The low byte of the data size: 8 bytes are four samples, words 22 to 25.
  bytes[40] = 8;
  image[22] = static_cast<std::uint16_t>(1000);
  image[23] = static_cast<std::uint16_t>(-1000);
  image[24] = static_cast<std::uint16_t>(20000);
  image[25] = static_cast<std::uint16_t>(-20000);
  // Byte 52 is 44 + 8, the first one after the data and the start of word 26.
  std::memcpy(bytes + 52, "LIST", 4);
  // This is in the trailing chunk's size field. Doubled as a sample it would clamp to 32767, so
  // scaling that ran past the data would show in the last comparison.
  image[28] = 0x7000;
  const auto copy = beep_scaled_copy(image.data(), static_cast<DWORD>(image.size()), 2.0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(std::memcmp(copy.get(), image.data(), 44), 0);
  EXPECT_EQ(static_cast<std::int16_t>(copy[22]), 2000);
  EXPECT_EQ(static_cast<std::int16_t>(copy[23]), -2000);
  // 20000 doubled is 40000, beyond the 16-bit range, so the result stops at the limit instead of
  // wrapping to a negative value.
  EXPECT_EQ(static_cast<std::int16_t>(copy[24]), 32767);
  EXPECT_EQ(static_cast<std::int16_t>(copy[25]), -32768);
  EXPECT_EQ(std::memcmp(copy.get() + 26, image.data() + 26, 8), 0);
}

TEST_F(SignalTest, APlayedSignalSoundsAtTheUsersLevel)
{
  struct sCase {
    const char* setting;
    double gain;
  };
  const sCase cases[] = {{"0", 0.5}, {"9", 0.99763}, {"-6", 0.25059}, {"loud", 0.5}};
  const std::vector<std::int16_t> image = imageSamples(eSignalNext);
  int index = 0;
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.setting);
    // A new file for each case, so that the sample count below covers one playback only.
    const std::string capture = captureTo(m_root.root() + "/signal" + std::to_string(index++) + ".wav");
    setRelativeVolume(c.setting);
    // With flags 0 the call returns after the sound has ended and the output has settled, so the
    // capture can be read at once.
    EXPECT_EQ(PlaySignal(eSignalNext, 0, nullptr), 1);
    const std::vector<std::int16_t> played = capturedSamples(capture);
    ASSERT_EQ(played.size(), image.size());
    // The scaled copy cuts fractions off towards zero, so a sample may differ from the exact
    // product by just under one.
    for (size_t i = 0; i < image.size(); ++i)
      ASSERT_NEAR(played[i], image[i] * c.gain, 1.0) << i;
  }
}

TEST_F(SignalTest, SignalsWithoutSoundReturnZeroAndPlayNothing)
{
  const std::string capture = captureTo(m_root.root() + "/none.wav");
  // Signal 2 has a number but no recipe. Its empty image ends the call before a stream is made or
  // a transcript line is written.
  EXPECT_EQ(PlaySignal(eSignalLowBattery, 0, nullptr), 0);
  EXPECT_EQ(PlaySignal(42, BASS_STREAM_AUTOFREE, nullptr), 0);
  EXPECT_TRUE(capturedSamples(capture).empty());
  EXPECT_TRUE(transcript().empty());
}

TEST_F(SignalTest, AnAutoFreedSignalReturnsWhileItStillPlays)
{
  const std::string capture = captureTo(m_root.root() + "/auto.wav");
  const size_t full = imageSamples(eSignalJumpCancel).size();
  EXPECT_EQ(PlaySignal(eSignalJumpCancel, BASS_STREAM_AUTOFREE, nullptr), 1);
  // Has to be read straight after the call: the signal lasts 0.6 seconds, and the capture must
  // still be incomplete to show that the call did not wait.
  EXPECT_LT(capturedSamples(capture).size(), full);
  // The line is written as the sound starts, so it is already there while the signal plays.
  EXPECT_EQ(transcript(), std::vector<std::string>{"signal 11"});
  EXPECT_TRUE(waitFor([&] { return capturedSamples(capture).size() == full; }));
}

TEST_F(SignalTest, ASignalledBreakEventCutsTheSoundOff)
{
  const std::string capture = captureTo(m_root.root() + "/break.wav");
  // Manual reset and signalled from the start, so the first poll in the wait loop already ends the
  // playback.
  HANDLE breakEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  // An uninterrupted run first, to measure the full length in the same capture file.
  EXPECT_EQ(BeepSignal(eSignalError), 1);
  const size_t full = capturedSamples(capture).size();
  EXPECT_EQ(full, imageSamples(eSignalError).size());
  // A break is not a failure, so the result is still 1.
  EXPECT_EQ(PlaySignal(eSignalError, 0, breakEvent), 1);
  // The capture holds both runs, so a total below twice the full length means that the second was
  // cut short.
  EXPECT_LT(capturedSamples(capture).size(), 2 * full);
  CloseHandle(breakEvent);
}

TEST_F(SignalTest, AnImageBassCannotReadIsLoggedAndGivesZero)
{
  cLogCapture log;
  std::vector<std::uint16_t> garbage(200, 0);
  const std::string text = "This is a plain text, not a sound of any kind.";
  std::memcpy(garbage.data(), text.data(), text.size());
  // A gain other than 1 sends the garbage through the scaled copy first. It has no data tag at
  // byte 36, so everything after the first 44 bytes is treated as samples, and BASS then refuses
  // the result.
  EXPECT_EQ(beep_bass_play(garbage.data(), static_cast<DWORD>(garbage.size()), 0, nullptr, 0.5), 0);
  EXPECT_TRUE(log.contains("beeps\\beep_bass: BASS_StreamCreateFile failed with code"));
}
