/*
 * Exercises recording through the public waveIn calls, from a WAV file and from an unreadable one.
 * The source is chosen by an environment variable and the pace by the clock's time scale; both
 * outlive a test, so each test sets them before it opens a device. start_recording queues the
 * buffers and starts the device, the test checks what came back, and stop_recording resets before
 * it unprepares, since a queued header cannot be unprepared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/tests/wave_test_support.h"
#include "platform/audio/wav_file.h"
#include "platform/clock/clock.h"

namespace {

void write_wav(const std::string& path, const WAVEFORMATEX& format, const std::vector<char>& pcm)
{
  // The header is built from the byte count of pcm, so the sizes it states match the data written
  // after it.
  const std::vector<uint8_t> header = wav_header(format, static_cast<uint32_t>(pcm.size()));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
}

int16_t sample(const std::vector<char>& pcm, size_t index)
{
  // Copied out byte by byte because a char buffer need not be aligned for int16_t. The index
  // counts samples, not frames.
  int16_t value;
  std::memcpy(&value, pcm.data() + index * 2, 2);
  return value;
}

// Opens the input device with a recorder, queues `buffers` and starts recording.
HWAVEIN start_recording(const WAVEFORMATEX& format, cNoticeRecorder& recorder, std::vector<sOwnedBuffer>& buffers)
{
  HWAVEIN device = nullptr;
  EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &format, recorder.callback(), recorder.instance(), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // The device keeps the address of each header, so the vector must not grow from here until the
  // headers are back.
  for (auto& buffer : buffers) {
    EXPECT_EQ(waveInPrepareHeader(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // An input device opens paused, so nothing is filled before this call.
  EXPECT_EQ(waveInStart(device), MMSYSERR_NOERROR);
  return device;
}

void stop_recording(HWAVEIN device, std::vector<sOwnedBuffer>& buffers)
{
  // Returns whatever is still queued; without it the unprepare and close calls below would report
  // WAVERR_STILLPLAYING.
  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  for (auto& buffer : buffers)
    EXPECT_EQ(waveInUnprepareHeader(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

}  // namespace

TEST(WaveIn, RecordingFromAWavFileGivesItsSamples)
{
  struct sCase {
    const char* name;
    WAVEFORMATEX file;
    WAVEFORMATEX device;
  };
  const sCase cases[] = {
      {"same format", wav_pcm16_format(22050, 1), wav_pcm16_format(22050, 1)},
      {"stereo to mono at half the rate", wav_pcm16_format(44100, 2), wav_pcm16_format(22050, 1)},
      {"mono to stereo", wav_pcm16_format(16000, 1), wav_pcm16_format(16000, 2)},
  };
  clock_set_time_scale(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cTempFolder folder;
    const std::string path = folder.file("in.wav");
    const size_t fileFrames = 3000;
    // Both channels of a stereo file carry the same signal, so every conversion is exact.
    std::vector<char> mono = pattern_pcm(fileFrames, 4);
    std::vector<char> pcm;
    for (size_t i = 0; i < fileFrames; ++i)
      for (unsigned ch = 0; ch < c.file.nChannels; ++ch)
        pcm.insert(pcm.end(), mono.begin() + i * 2, mono.begin() + i * 2 + 2);
    write_wav(path, c.file, pcm);
    setenv("VOCAMOR_AUDIO_IN", path.c_str(), 1);

    // Each case has a whole-number ratio, so an output frame falls exactly on a source frame. From
    // 44100 to 22050 Hz the step is 2, and 3000 file frames become 1500.
    const size_t step = c.file.nSamplesPerSec / c.device.nSamplesPerSec;
    const size_t deviceFrames = fileFrames / step;
    std::vector<sOwnedBuffer> buffers;
    // Four buffers of a third each reach past the end of the file: 1500 device frames give 4 * 500
    // = 2000, and the last 500 must be silence. The 0x55 fill exposes bytes the device did not
    // write.
    for (int i = 0; i < 4; ++i)
      buffers.emplace_back(std::vector<char>(deviceFrames / 3 * c.device.nBlockAlign, 0x55));
    cNoticeRecorder recorder;
    HWAVEIN device = start_recording(c.device, recorder, buffers);
    ASSERT_TRUE(recorder.waitDone(buffers.size()));

    std::vector<char> recorded;
    for (size_t i = 0; i < buffers.size(); ++i) {
      // Buffers must return in the order they were queued, or the joined recording would be
      // shuffled.
      EXPECT_EQ(recorder.done()[i], &buffers[i].header);
      ASSERT_EQ(buffers[i].header.dwBytesRecorded, buffers[i].bytes.size());
      recorded.insert(recorded.end(), buffers[i].bytes.begin(), buffers[i].bytes.end());
    }
    for (size_t frame = 0; frame < recorded.size() / c.device.nBlockAlign; ++frame) {
      // Device frame 10 at step 2 must equal file frame 20; frames beyond the file must be zero.
      const int16_t expected = frame < deviceFrames ? sample(mono, frame * step) : 0;
      for (unsigned ch = 0; ch < c.device.nChannels; ++ch)
        ASSERT_EQ(sample(recorded, frame * c.device.nChannels + ch), expected) << "frame " << frame;
    }
    stop_recording(device, buffers);
  }
}

TEST(WaveIn, StopReturnsThePartlyFilledBuffer)
{
  cTempFolder folder;
  const std::string path = folder.file("long.wav");
  const WAVEFORMATEX format = wav_pcm16_format(22050, 1);
  // Ten seconds of sound at normal speed, so the stop below lands well inside the first buffer.
  const std::vector<char> pcm = pattern_pcm(220500, 7);
  write_wav(path, format, pcm);
  setenv("VOCAMOR_AUDIO_IN", path.c_str(), 1);
  clock_set_time_scale(1);

  std::vector<sOwnedBuffer> buffers;
  buffers.emplace_back(std::vector<char>(pcm.size()));
  buffers.emplace_back(std::vector<char>(pcm.size()));
  cNoticeRecorder recorder;
  HWAVEIN device = start_recording(format, recorder, buffers);
  MMTIME time{};
  time.wType = TIME_BYTES;
  // Waits until at least one byte counts as recorded, otherwise the stop could return an empty
  // buffer.
  do {
    Sleep(5);
    ASSERT_EQ(waveInGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
  } while (time.u.cb == 0);

  ASSERT_EQ(waveInStop(device), MMSYSERR_NOERROR);
  // No waiting is needed, because the stop delivers its notice before it returns. The second
  // buffer stays queued.
  ASSERT_EQ(recorder.done().size(), 1u);
  const DWORD got = buffers[0].header.dwBytesRecorded;
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + got, buffers[0].bytes.begin()));
  ASSERT_EQ(waveInGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
  // After a stop the position rests where the cut buffer ended, not at that buffer's full length.
  EXPECT_EQ(time.u.cb, got);
  EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING);

  ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  ASSERT_EQ(recorder.done().size(), 2u);
  // Nothing was recorded into the second buffer, so the reset returns it with a count of 0.
  EXPECT_EQ(buffers[1].header.dwBytesRecorded, 0u);
  // Resets once more with nothing queued, which must also succeed.
  stop_recording(device, buffers);
}

TEST(WaveIn, OneDeviceAtATimeAndSilenceWithoutAFile)
{
  cTempFolder folder;
  const std::string path = folder.file("not-a-wav.wav");
  // The file exists but holds no WAV data, and the recording is expected to be silent instead of
  // the open failing.
  std::ofstream(path) << "plain text";
  setenv("VOCAMOR_AUDIO_IN", path.c_str(), 1);
  setenv("VOCAMOR_AUDIO", "null", 1);
  clock_set_time_scale(50);
  const WAVEFORMATEX format = wav_pcm16_format(8000, 1);

  std::vector<sOwnedBuffer> buffers;
  buffers.emplace_back(std::vector<char>(800, 0x55));
  cNoticeRecorder recorder;
  HWAVEIN device = start_recording(format, recorder, buffers);
  HWAVEIN second = nullptr;
  EXPECT_EQ(waveInOpen(&second, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  ASSERT_TRUE(recorder.waitDone(1));
  // The buffer began as 0x55, so the zeros must have been written by the device.
  EXPECT_EQ(buffers[0].bytes, std::vector<char>(800, 0));
  stop_recording(device, buffers);

  EXPECT_EQ(waveInOpen(&second, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);
}
