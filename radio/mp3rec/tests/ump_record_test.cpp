// Recording the input into an MP3 file: the header, the gain of mono sources, stereo sources
// as they come, pause and resume with Play, the result codes of failed set-ups, and the
// output written in whole 128 KiB blocks.
#include "radio/mp3rec/ump_record.h"
#include "radio/mp3rec/ump_record_steps.h"
#include "radio/mp3rec/tests/recording_fixture.h"

#include "app/win32any/file_io.h"
#include "app/win32any/tests/sync_recorder.h"

#include <chrono>
#include <functional>

using namespace recording_test;

namespace {

const std::string kUmpPath = "/Internal Card/RUNTIME/RECORDS/REC.tmp";

using Continue = std::function<int(uint64_t)>;

int callThrough(void* context, uint64_t samples) { return (*static_cast<Continue*>(context))(samples); }

int record(const std::string& path, bool mono, int bitrate, int rate, Continue goOn)
{
  return UMP_RecordFromDefaultInput(path, mono, bitrate, rate, callThrough, &goOn);
}

// Goes on until `samples` are encoded, or gives up after a bound of host time.
Continue until(uint64_t samples)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  return [=](uint64_t encoded) { return encoded < samples && std::chrono::steady_clock::now() < deadline ? 1 : 0; };
}

class UmpRecord : public cRecordingTest {};

}  // namespace

TEST_F(UmpRecord, AStopAtTheFirstCallLeavesTheHeaderOnly)
{
  feedSine(48000, 1, 1.0, 1000);
  EXPECT_EQ(record(kUmpPath, true, 64, 48000, [](uint64_t) { return 0; }), eUmpRecordOk);
  EXPECT_EQ(m_root.readFile(kUmpPath), std::string(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end()));
  // The LED is left on.
  EXPECT_EQ(cBoardRequests::instance().take().back(), "led 1");
  EXPECT_TRUE(m_log.contains("Samples encoded (ok): 0"));
}

TEST_F(UmpRecord, TheWholeRecordingIsOnTheMediumWhenTheCallReturns)
{
  feedSine(48000, 1, 2.0, 1000);
  cSyncRecorder syncs;
  ASSERT_EQ(record(kUmpPath, true, 64, 48000, until(48000)), eUmpRecordOk);
  const cSyncRecorder::sSync* synced = syncs.find(m_root.hostPath(kUmpPath), false);
  ASSERT_NE(synced, nullptr) << "closed without a sync, the kernel may hold the recording for half a minute";
  EXPECT_EQ(static_cast<size_t>(synced->size), m_root.readFile(kUmpPath).size()) << "synced before its last write";
  EXPECT_GT(synced->size, static_cast<long long>(kDeviceRecordingHeader.size()));
}

bool fullAtUmpPath(const std::string& hostPath)
{
  return hostPath.size() >= 8 && hostPath.compare(hostPath.size() - 8, 8, "/REC.tmp") == 0;
}

TEST_F(UmpRecord, AFullMediumFailsTheRecordingEvenBeforeItsFirstFrame)
{
  feedSine(48000, 1, 1.0, 1000);
  const IoWriteFault before = io_set_write_fault(fullAtUmpPath);
  const int stoppedAtOnce = record(kUmpPath, true, 64, 48000, [](uint64_t) { return 0; });
  const int stoppedLater = record(kUmpPath, true, 64, 48000, until(24000));
  io_set_write_fault(before);
  EXPECT_EQ(stoppedAtOnce, eUmpRecordWriteError) << "an empty file is no recording";
  EXPECT_EQ(stoppedLater, eUmpRecordWriteError);
  EXPECT_TRUE(m_log.contains("Samples encoded (error)"));
}

TEST_F(UmpRecord, AMonoSourceGetsItsGainAndTwoEqualChannels)
{
  struct Case {
    int rate;
    int bitrate;
    int micGain;
    bool lineInPlug;
    double factor;
    const char* logged;
  } cases[] = {
      {48000, 64, 3, false, 2.0, "UMP_RecordFromDefaultInput: mic gain = 3"},
      {22050, 32, 5, false, 4.0, "UMP_RecordFromDefaultInput: mic gain = 5"},
      // A plug in the line-in jack records at unity whatever the level setting holds.
      {48000, 64, 9, true, 1.0, "UMP_RecordFromDefaultInput: linear gain = 1"},
      // No AGC parameters for this rate: unity.
      {11025, 32, 0, false, 1.0, "UMP_RecordFromDefaultInput: AGC enabled but not initialized!"},
  };
  // The level of each format at the fixed gain of 0 dB, as the encoder and decoder give it.
  const auto levelOf = [&](int rate, int bitrate, int micGain, bool plug) {
    settings().setInt("mic_gain", micGain, false);
    lineInPlugged() = plug;
    feedSine(rate, 1, 1.0, 2000);
    EXPECT_EQ(record(kUmpPath, true, bitrate, rate, until(static_cast<uint64_t>(rate * 0.8))), eUmpRecordOk);
    EXPECT_TRUE(startsWithHeader(kUmpPath));
    const sDecoded decoded = decode(kUmpPath);
    EXPECT_EQ(decoded.rate, static_cast<DWORD>(rate));
    EXPECT_EQ(decoded.channels, 2u);
    EXPECT_NEAR(decoded.rms(1, 0.2, 0.6), decoded.rms(0, 0.2, 0.6), decoded.rms(0, 0.2, 0.6) * 0.02);
    return decoded.rms(0, 0.2, 0.6);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    const double unity = levelOf(c.rate, c.bitrate, 1, false);
    ASSERT_GT(unity, 1000);
    m_log.clear();
    const double level = levelOf(c.rate, c.bitrate, c.micGain, c.lineInPlug);
    EXPECT_TRUE(m_log.contains(c.logged));
    EXPECT_NEAR(level / unity, c.factor, c.factor * 0.05);
  }
}

TEST_F(UmpRecord, TheAgcRaisesAQuietMicrophoneSlowly)
{
  settings().setInt("mic_gain", 0, false);
  // The input outlasts the recording: a busy machine that lets the record buffer overflow
  // drops some of it, and the gain grows with the samples taken, not with the input's time.
  feedSine(48000, 1, 10.0, 1000);
  ASSERT_EQ(record(kUmpPath, true, 64, 48000, until(48000 * 5 / 2)), eUmpRecordOk);
  EXPECT_TRUE(m_log.contains("UMP_RecordFromDefaultInput: mic AGC activated"));
  EXPECT_FALSE(m_log.contains("AGC enabled but not initialized"));
  const sDecoded decoded = decode(kUmpPath);
  // About 1.28 times unity more each second from unity at the start: near 1.26 times at
  // 0.2 s and near 3.8 times at 2.2 s.
  EXPECT_NEAR(decoded.rms(0, 2.0, 2.4) / decoded.rms(0, 0.1, 0.3), 3.8 / 1.26, 0.3);
}

TEST_F(UmpRecord, AStereoSourceIsEncodedAsItComes)
{
  // The level setting is for the microphone: a gain of 16 would clip this input.
  settings().setInt("mic_gain", 9, false);
  feedInput(48000, 2, 1.0, [](size_t i, int channel) {
    return channel == 0 ? static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / 48000))) : int16_t{0};
  });
  ASSERT_EQ(record(kUmpPath, false, 128, 48000, until(48000 * 8 / 10)), eUmpRecordOk);
  const sDecoded decoded = decode(kUmpPath);
  ASSERT_EQ(decoded.channels, 2u);
  const double input = 8000 / std::sqrt(2.0);
  EXPECT_GT(decoded.rms(0, 0.2, 0.6), input * 0.9);
  EXPECT_LT(decoded.rms(0, 0.2, 0.6), input * 1.2);
  EXPECT_LT(decoded.rms(1, 0.2, 0.6), 100);
}

TEST_F(UmpRecord, PlayPausesAndResumesOncePerPress)
{
  feedSine(48000, 1, 2.0, 1000);
  int phase = 0;
  int passes = 0;
  uint64_t whilePaused[2] = {0, 0};
  uint64_t resumedAt = 0;
  const Continue stopAtEnd = until(48000 * 3);
  const Continue script = [&](uint64_t samples) {
    switch (phase) {
      case 0:
        if (samples < 4 * 1152) break;
        m_keys.press(KBD_BIT_PLAY);
        phase = 1;
        break;
      case 1:
        // Held on: no second toggle.
        ++passes;
        if (passes == 50) whilePaused[0] = samples;
        if (passes < 150) break;
        whilePaused[1] = samples;
        m_keys.release();
        phase = 2;
        break;
      case 2:
        m_keys.press(KBD_BIT_PLAY);
        phase = 3;
        break;
      case 3:
        m_keys.release();
        resumedAt = samples;
        phase = 4;
        break;
      default:
        if (samples >= resumedAt + 8 * 1152) return 0;
        break;
    }
    return stopAtEnd(samples);
  };
  ASSERT_EQ(record(kUmpPath, true, 64, 48000, script), eUmpRecordOk);
  EXPECT_EQ(phase, 4);
  EXPECT_EQ(whilePaused[0], whilePaused[1]);
  EXPECT_EQ(spoken(), (spoken_test::Ids{"REC_PAUSED", "REC_RESUMED"}));
}

TEST_F(UmpRecord, FailedSetUpsGiveTheirResultCodes)
{
  m_root.writeFile("/Internal Card/RUNTIME/plain", "a file in place of a folder");
  struct Case {
    std::string path;
    int bitrate;
    int rate;
    int result;
  } cases[] = {
      {"/Internal Card/RUNTIME/plain/sub/REC.tmp", 64, 48000, eUmpRecordFileError},
      {"/USB Disk/REC.tmp", 64, 48000, eUmpRecordNoMedium},
      // No MPEG layer III bit rate of 100 kbit/s.
      {kUmpPath, 100, 48000, eUmpRecordSetupFailed},
  };
  feedSine(48000, 1, 1.0, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    cBoardRequests::instance().take();
    EXPECT_EQ(record(c.path, true, c.bitrate, c.rate, [](uint64_t) { return 1; }), c.result);
    EXPECT_EQ(cBoardRequests::instance().take().back(), "led 1");
  }
  EXPECT_FALSE(m_root.exists(kUmpPath));
}

TEST_F(UmpRecord, OutputIsWrittenInWhole128KiBBlocksAndTheRestAtTheEnd)
{
  UmpRecorderState state;
  ASSERT_TRUE(UMP_InitEncoder(state, true, 64, 48000));
  ASSERT_EQ(UMP_OpenOutputFile(state, kUmpPath), 1);
  const auto size = [&] { return m_root.readFile(kUmpPath).size(); };
  const size_t header = kDeviceRecordingHeader.size();
  EXPECT_EQ(size(), header);

  const std::vector<uint8_t> frames(kUmpOutputBufferSize + 1000, 0x5A);
  ASSERT_TRUE(UMP_BufferedWrite(state.file, state.output.get(), frames.data(), kUmpOutputBufferSize - 1, state.outputFill));
  EXPECT_EQ(size(), header);
  ASSERT_TRUE(UMP_BufferedWrite(state.file, state.output.get(), frames.data(), 1, state.outputFill));
  EXPECT_EQ(size(), header + kUmpOutputBufferSize);
  EXPECT_EQ(state.outputFill, 0u);
  ASSERT_TRUE(UMP_BufferedWrite(state.file, state.output.get(), frames.data(), 1000, state.outputFill));
  EXPECT_EQ(size(), header + kUmpOutputBufferSize);

  EXPECT_TRUE(ump_write_rest(state));
  EXPECT_EQ(size(), header + kUmpOutputBufferSize + 1000);
  EXPECT_EQ(f_close(state.file), 1);
}
