// Recording from the input device (a WAV file here): polled or handed to a callback, with the
// samples of the input, and the recording functions' preconditions.
#include "platform/bass/bass.h"
#include "platform/bass/tests/bass_test_support.h"

#include <mutex>

using namespace bass_test;

namespace {

// Feeds a known WAV to the recording device and checks that the same samples come out, by polling
// or through a callback. The fixture writes one second of mono 16-bit PCM, names it as the input
// and initialises recording, with the clock running at ten times speed. Each fixture test then
// starts a recording and gathers bytes until it has enough to compare with the PCM. A last test
// works without the fixture, because it needs recording to be uninitialised at first.
constexpr int kRecordRate = 16000;

class cBassRecordTest : public cBassTest {
protected:
  void SetUp() override {
    cBassTest::SetUp();
    clock_set_time_scale(10);
    m_wav = makeWav(kRecordRate, 1, kRecordRate);
    writeFile(fixture("input.wav"), m_wav);
    setenv("VOCAMOR_AUDIO_IN", fixture("input.wav").c_str(), 1);
    ASSERT_TRUE(BASS_RecordInit(-1));
  }
  void TearDown() override {
    // The result is ignored because a test may already have freed recording itself, as the
    // callback test does.
    BASS_RecordFree();
    cBassTest::TearDown();
  }
  std::string m_wav;
};

TEST_F(cBassRecordTest, PolledRecordingGivesTheInputsSamples) {
  // The buffer length is in milliseconds: 5000 holds five times the one-second input, so a late
  // poll loses none of it.
  ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_REC_BUFFER, 5000));
  ASSERT_TRUE(BASS_RecordSetInput(0, BASS_INPUT_ON, 1.0f));
  HRECORD record = BASS_RecordStart(kRecordRate, 1, 0, nullptr, nullptr);
  ASSERT_NE(record, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelIsActive(record), BASS_ACTIVE_PLAYING);
  std::string expected = wavData(m_wav);
  std::string recorded;
  ASSERT_TRUE(waitFor([&] {
    char block[3000];
    DWORD got = BASS_ChannelGetData(record, block, sizeof(block));
    // An error comes back as -1, which as a DWORD is a huge length and must not reach append.
    if (got != static_cast<DWORD>(-1)) recorded.append(block, got);
    return recorded.size() >= expected.size();
  }));
  // Recording may run on past the input's 32000 bytes, so only that much is compared.
  EXPECT_EQ(recorded.substr(0, expected.size()), expected);
  ASSERT_TRUE(BASS_ChannelPause(record));
  EXPECT_EQ(BASS_ChannelIsActive(record), BASS_ACTIVE_PAUSED);
}

struct sRecorded {
  std::mutex mutex;
  std::string bytes;
  size_t stopAfter = 0;
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.size();
  }
};

BOOL CALLBACK collect(HRECORD, const void* buffer, DWORD length, void* user) {
  auto* recorded = static_cast<sRecorded*>(user);
  std::lock_guard<std::mutex> lock(recorded->mutex);
  recorded->bytes.append(static_cast<const char*>(buffer), length);
  // Returning FALSE ends the recording. With stopAfter at 32000, the block that brings the total
  // to 32000 or more is kept and then refused; 0 means no limit.
  return recorded->stopAfter == 0 || recorded->bytes.size() < recorded->stopAfter;
}

TEST_F(cBassRecordTest, CallbackGetsTheInputsSamplesUntilItRefuses) {
  sRecorded recorded;
  std::string expected = wavData(m_wav);
  recorded.stopAfter = expected.size();
  HRECORD record = BASS_RecordStart(kRecordRate, 1, 0, collect, &recorded);
  ASSERT_NE(record, 0u);
  ASSERT_TRUE(waitFor([&] { return BASS_ChannelIsActive(record) == BASS_ACTIVE_STOPPED; }));
  ASSERT_TRUE(BASS_RecordFree());
  // The bytes are read here without the mutex, so this must come after the recording has stopped
  // and been freed.
  ASSERT_GE(recorded.bytes.size(), expected.size());
  EXPECT_EQ(recorded.bytes.substr(0, expected.size()), expected);
}

TEST_F(cBassRecordTest, HalfVolumeHalvesTheSamples) {
  ASSERT_TRUE(BASS_RecordSetInput(-1, BASS_INPUT_ON, 0.5f));
  HRECORD record = BASS_RecordStart(kRecordRate, 1, 0, nullptr, nullptr);
  ASSERT_NE(record, 0u);
  std::string recorded;
  ASSERT_TRUE(waitFor([&] {
    char block[2000];
    DWORD got = BASS_ChannelGetData(record, block, sizeof(block));
    if (got != static_cast<DWORD>(-1)) recorded.append(block, got);
    return recorded.size() >= 2000;
  }));
  std::string input = wavData(m_wav);
  const auto* in = reinterpret_cast<const int16_t*>(input.data());
  const auto* out = reinterpret_cast<const int16_t*>(recorded.data());
  // The tolerance of 1 allows either rounding: an input of 5 gives 2.5, and both 2 and 3 pass.
  for (int i = 0; i < 1000; ++i) EXPECT_NEAR(out[i], in[i] / 2.0, 1.0) << i;
}

TEST(cBassRecordInitTest, RecordingNeedsItsInitialisation) {
  EXPECT_EQ(BASS_RecordStart(8000, 1, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  EXPECT_FALSE(BASS_RecordSetInput(0, BASS_INPUT_ON, 1.0f));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  ASSERT_TRUE(BASS_RecordInit(-1));
  EXPECT_FALSE(BASS_RecordInit(-1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_EQ(BASS_RecordStart(8000, 3, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
  EXPECT_TRUE(BASS_RecordFree());
}

} // namespace
