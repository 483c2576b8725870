/*
 * Exercises playback through the public waveOut calls: position, notices, reset, capture files,
 * volume and refusals. The environment variable picks the back end and the time scale sets the
 * pace, and both must be set before the device opens. Most tests open a device with a
 * cNoticeRecorder, queue buffers with play, wait for the done notices, and unprepare and close
 * with finish. Capture tests then read the WAV file back and compare it with the bytes sent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/cPortAudioPort.h"
#include "platform/audio/tests/wave_test_support.h"
#include "platform/audio/wav_file.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"

namespace {

// One second is 22050 samples or 44100 bytes, which the expected positions below are built on.
const WAVEFORMATEX kSpeech = wav_pcm16_format(22050, 1);

DWORD position_in(HWAVEOUT device, UINT kind)
{
  MMTIME time{};
  time.wType = kind;
  EXPECT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
  // Samples, milliseconds and bytes share the storage of one union, so reading cb gives the value
  // in whichever unit was asked for.
  return time.u.cb;
}

// A device of `format` whose notices go to `recorder`; null when it does not open.
HWAVEOUT open_with(const WAVEFORMATEX& format, cNoticeRecorder& recorder)
{
  HWAVEOUT device = nullptr;
  // The recorder's address goes along as the instance value, so the recorder must outlive the
  // device, including its close notice.
  const MMRESULT result =
      waveOutOpen(&device, WAVE_MAPPER, &format, recorder.callback(), recorder.instance(), CALLBACK_FUNCTION);
  EXPECT_EQ(result, MMSYSERR_NOERROR);
  return result == MMSYSERR_NOERROR ? device : nullptr;
}

// Sends played PCM to `name` in `folder` and runs program time 50 times faster.
std::string capture_to(const cTempFolder& folder, const std::string& name)
{
  const std::string path = folder.file(name);
  setenv("VOCAMOR_AUDIO", ("capture:" + path).c_str(), 1);
  clock_set_time_scale(50);
  return path;
}

void play(HWAVEOUT device, sOwnedBuffer& buffer)
{
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the buffer
  // unqueued.
  ASSERT_EQ(waveOutPrepareHeader(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
}

void finish(HWAVEOUT device, std::vector<sOwnedBuffer>& buffers)
{
  // Callers wait for the done notices or reset first; a header still queued would be refused here,
  // and so would the close.
  for (auto& buffer : buffers)
    EXPECT_EQ(waveOutUnprepareHeader(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// Plays `buffers` to completion on a new device of `format` and closes it.
void play_all(const WAVEFORMATEX& format, std::vector<sOwnedBuffer>& buffers)
{
  // Declared before the device is opened and destroyed after finish, so the close notice still
  // finds it.
  cNoticeRecorder recorder;
  HWAVEOUT device = open_with(format, recorder);
  ASSERT_NE(device, nullptr);
  for (auto& buffer : buffers)
    play(device, buffer);
  ASSERT_TRUE(recorder.waitDone(buffers.size()));
  finish(device, buffers);
}

std::vector<char> concatenated(const std::vector<sOwnedBuffer>& buffers)
{
  std::vector<char> all;
  for (const auto& buffer : buffers)
    all.insert(all.end(), buffer.bytes.begin(), buffer.bytes.end());
  return all;
}

std::vector<char> captured(const std::string& path, const WAVEFORMATEX& expectedFormat)
{
  sWavData wav;
  EXPECT_TRUE(wav_read_file(path, wav)) << path;
  // A capture with the right bytes under the wrong channel count or rate would play wrongly, so
  // the format is checked along with the data.
  EXPECT_EQ(wav.format.nChannels, expectedFormat.nChannels);
  EXPECT_EQ(wav.format.nSamplesPerSec, expectedFormat.nSamplesPerSec);
  return std::vector<char>(wav.pcm.begin(), wav.pcm.end());
}

}  // namespace

TEST(WaveOut, NullDevicePositionFollowsProgramTime)
{
  setenv("VOCAMOR_AUDIO", "null", 1);
  clock_set_time_scale(20);
  ASSERT_EQ(audio_output_backend(), "null");
  cNoticeRecorder recorder;
  HWAVEOUT device = open_with(kSpeech, recorder);
  ASSERT_NE(device, nullptr);
  std::vector<sOwnedBuffer> buffers;
  buffers.emplace_back(pattern_pcm(44100, 1));  // two seconds
  // Taken before the write, so the measured time cannot be shorter than the time the device has
  // been playing.
  const uint32_t start = GetTickCount();
  play(device, buffers[0]);

  // Never ahead of program time, never backwards, and done only once two seconds have passed.
  DWORD last = 0;
  while (recorder.done().empty()) {
    // The position is read before the clock. In the other order, time passing between the two
    // reads could make a correct position look ahead.
    const DWORD ms = position_in(device, TIME_MS);
    const uint32_t elapsed = GetTickCount() - start;
    // One millisecond of slack allows for the rounding of tick counts, as does 1999 instead of
    // 2000 below.
    EXPECT_LE(ms, elapsed + 1);
    EXPECT_GE(ms, last);
    last = ms;
    Sleep(20);
  }
  EXPECT_GE(GetTickCount() - start, 1999u);
  // The position stays at the end of the data once the queue is empty: 44100 samples, 88200 bytes
  // and 2000 ms are the same point.
  EXPECT_EQ(position_in(device, TIME_SAMPLES), 44100u);
  EXPECT_EQ(position_in(device, TIME_BYTES), 88200u);
  EXPECT_EQ(position_in(device, TIME_MS), 2000u);

  // Paused, the position holds while program time goes on; after restart it plays out.
  buffers.emplace_back(pattern_pcm(44100, 2));
  // Growing the vector may move the first header, which the device no longer holds because its
  // done notice has arrived.
  play(device, buffers[1]);
  // Waits until the second buffer is really playing, so the pause falls inside it and not on the
  // boundary.
  while (position_in(device, TIME_SAMPLES) <= 44100u)
    Sleep(5);
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  const DWORD held = position_in(device, TIME_SAMPLES);
  Sleep(500);
  EXPECT_EQ(position_in(device, TIME_SAMPLES), held);
  EXPECT_LT(held, 88200u);
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder.waitDone(2));
  // The position counts on across buffers: 44100 samples from the first and 44100 from the second.
  EXPECT_EQ(position_in(device, TIME_SAMPLES), 88200u);
  finish(device, buffers);
}

TEST(WaveOut, DoneNoticesComeInQueueOrder)
{
  setenv("VOCAMOR_AUDIO", "null", 1);
  clock_set_time_scale(50);
  cNoticeRecorder recorder;
  HWAVEOUT device = open_with(kSpeech, recorder);
  ASSERT_NE(device, nullptr);
  std::vector<sOwnedBuffer> buffers;
  // Very short buffers next to longer ones can fall due in the same pass of the worker and must
  // still come back in order. The empty one has nothing to play but must give its notice too.
  for (size_t samples : {384, 1, 2205, 0, 4410, 100})
    buffers.emplace_back(pattern_pcm(samples, static_cast<int>(samples)));
  for (auto& buffer : buffers)
    play(device, buffer);
  ASSERT_TRUE(recorder.waitDone(buffers.size()));
  const auto done = recorder.done();
  ASSERT_EQ(done.size(), buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    EXPECT_EQ(done[i], &buffers[i].header) << i;
    // Masking both flags checks at once that the done flag is set and the queued flag is cleared.
    EXPECT_EQ(buffers[i].header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE) << i;
  }
  finish(device, buffers);
  // Read after finish, because the close notice is sent during waveOutClose.
  const auto messages = recorder.messages();
  EXPECT_EQ(messages.front(), WOM_OPEN);
  EXPECT_EQ(messages.back(), WOM_CLOSE);
}

TEST(WaveOut, EventNoticeIsSetWhenABufferHasPlayed)
{
  setenv("VOCAMOR_AUDIO", "null", 1);
  clock_set_time_scale(50);
  // Auto-reset, so a successful wait clears the event again.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device = nullptr;
  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &kSpeech, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
            MMSYSERR_NOERROR);
  // The open notice has already been sent when waveOutOpen returns, so a zero timeout is enough.
  // It must be consumed here, or the later wait would end before the buffer had played.
  ASSERT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the open notice
  std::vector<sOwnedBuffer> buffers;
  buffers.emplace_back(pattern_pcm(2205, 3));
  play(device, buffers[0]);
  ASSERT_EQ(WaitForSingleObject(event, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(buffers[0].header.dwFlags & WHDR_DONE);
  finish(device, buffers);
  // Closing the device signals the event once more, so the event has to be closed after the
  // device.
  CloseHandle(event);
}

TEST(WaveOut, ResetReturnsEveryQueuedBufferAtOnce)
{
  cTempFolder folder;
  const std::string wav = folder.file("reset.wav");
  setenv("VOCAMOR_AUDIO", ("capture:" + wav).c_str(), 1);
  // At normal speed the thirty seconds queued below cannot play out before the reset.
  clock_set_time_scale(1);
  cNoticeRecorder recorder;
  HWAVEOUT device = open_with(kSpeech, recorder);
  ASSERT_NE(device, nullptr);
  std::vector<sOwnedBuffer> buffers;
  for (int i = 0; i < 3; ++i)
    buffers.emplace_back(pattern_pcm(220500, i));  // ten seconds each
  for (auto& buffer : buffers)
    play(device, buffer);
  // Part of the first buffer must have played, or the capture checked at the end would be empty.
  while (position_in(device, TIME_SAMPLES) == 0)
    Sleep(5);

  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  // The second buffer has not begun to play, but being queued is enough for the refusal.
  EXPECT_EQ(waveOutUnprepareHeader(device, &buffers[1].header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  // Read without waiting: the reset delivers all three notices before it returns.
  const auto done = recorder.done();
  ASSERT_EQ(done.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i], &buffers[i].header);
    EXPECT_EQ(buffers[i].header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  }
  // The reset also clears the position, though part of the first buffer was played.
  EXPECT_EQ(position_in(device, TIME_BYTES), 0u);
  finish(device, buffers);

  // What was heard before the reset is in the capture: a start of the first buffer.
  const std::vector<char> heard = captured(wav, kSpeech);
  ASSERT_GT(heard.size(), 0u);
  // The reset writes out just the played part of the current buffer; the two behind it come back
  // with nothing transferred.
  ASSERT_LT(heard.size(), buffers[0].bytes.size());
  EXPECT_EQ(heard.size() % 2, 0u);
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), buffers[0].bytes.begin()));
}

TEST(WaveOut, CaptureHoldsExactlyThePcmPlayed)
{
  cTempFolder folder;
  const std::string wav = capture_to(folder, "out.wav");
  ASSERT_EQ(audio_output_backend(), "capture");
  std::vector<sOwnedBuffer> first;
  // Lengths of 1000, 1333 and 1666 samples, each with its own pattern, make a lost, repeated or
  // swapped piece at a boundary show up in the comparison.
  for (int i = 0; i < 3; ++i)
    first.emplace_back(pattern_pcm(1000 + 333 * i, i));
  play_all(kSpeech, first);
  EXPECT_EQ(captured(wav, kSpeech), concatenated(first));

  // A later device of the same format appends.
  std::vector<sOwnedBuffer> second;
  second.emplace_back(pattern_pcm(777, 9));
  play_all(kSpeech, second);
  // The expected file is the first run's bytes followed by the second's, so reopening must not cut
  // the file short.
  std::vector<char> both = concatenated(first);
  const std::vector<char> tail = concatenated(second);
  both.insert(both.end(), tail.begin(), tail.end());
  EXPECT_EQ(captured(wav, kSpeech), both);
}

TEST(WaveOut, CaptureGivesEachFormatAndEachConcurrentDeviceItsOwnFile)
{
  cTempFolder folder;
  const std::string wav = capture_to(folder, "mix.wav");
  const WAVEFORMATEX music = wav_pcm16_format(44100, 2);

  cNoticeRecorder speechNotices;
  // Opened first and kept open without playing, which is enough to hold the file name.
  HWAVEOUT speech = open_with(kSpeech, speechNotices);
  ASSERT_NE(speech, nullptr);
  std::vector<sOwnedBuffer> spoken;
  spoken.emplace_back(pattern_pcm(2205, 1));
  // While the speech device holds mix.wav, a click device of the same format writes mix.1.wav.
  std::vector<sOwnedBuffer> click;
  click.emplace_back(pattern_pcm(384, 2));
  play_all(kSpeech, click);
  // Played after the click has finished, to show that the speech still goes to the file its device
  // took when it was opened.
  play(speech, spoken[0]);
  ASSERT_TRUE(speechNotices.waitDone(1));
  finish(speech, spoken);
  // Stereo music finds both files mono and takes mix.2.wav.
  std::vector<sOwnedBuffer> song;
  // 4410 stereo frames need 8820 samples, a tenth of a second at 44100 Hz.
  song.emplace_back(pattern_pcm(4410 * 2, 3));
  play_all(music, song);

  EXPECT_EQ(captured(wav, kSpeech), concatenated(spoken));
  EXPECT_EQ(captured(folder.file("mix.1.wav"), kSpeech), concatenated(click));
  EXPECT_EQ(captured(folder.file("mix.2.wav"), music), concatenated(song));
}

TEST(WaveOut, VolumeScalesWhatIsPlayed)
{
  cTempFolder folder;
  const std::string wav = capture_to(folder, "volume.wav");
  const WAVEFORMATEX stereo = wav_pcm16_format(22050, 2);
  cNoticeRecorder recorder;
  HWAVEOUT device = open_with(stereo, recorder);
  ASSERT_NE(device, nullptr);
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
  // A new device starts with both channels at full level.
  EXPECT_EQ(volume, 0xFFFFFFFFu);
  ASSERT_EQ(waveOutSetVolume(device, 0x0000FFFFu), MMSYSERR_NOERROR);  // left full, right silent
  std::vector<sOwnedBuffer> buffers;
  // Two stereo frames in little-endian bytes: both channels hold 0x2010 in the first and -2 in the
  // second.
  buffers.emplace_back(std::vector<char>{0x10, 0x20, 0x10, 0x20, -2, -1, -2, -1});
  play(device, buffers[0]);
  ASSERT_TRUE(recorder.waitDone(1));
  finish(device, buffers);
  // The left samples pass unchanged at level 0xFFFF, negative ones included, and the right ones
  // become 0.
  EXPECT_EQ(captured(wav, stereo), (std::vector<char>{0x10, 0x20, 0, 0, -2, -1, 0, 0}));
}

TEST(WaveOut, RefusesWhatItCannotDo)
{
  setenv("VOCAMOR_AUDIO", "null", 1);
  HWAVEOUT device = nullptr;
  WAVEFORMATEX eightBit = kSpeech;
  // The block size and byte rate are changed to fit 8 bits, so the sample size is what gets this
  // format refused.
  eightBit.wBitsPerSample = 8;
  eightBit.nBlockAlign = 1;
  eightBit.nAvgBytesPerSec = 22050;
  WAVEFORMATEX inconsistent = kSpeech;
  // 22050 frames of 2 bytes need 44100 bytes per second, so this format contradicts itself.
  inconsistent.nAvgBytesPerSec = 1;
  struct sCase {
    const char* name;
    UINT deviceId;
    const WAVEFORMATEX* format;
    MMRESULT expected;
  };
  const sCase cases[] = {
      {"8-bit", WAVE_MAPPER, &eightBit, WAVERR_BADFORMAT},
      {"inconsistent rate", WAVE_MAPPER, &inconsistent, WAVERR_BADFORMAT},
      {"no format", WAVE_MAPPER, nullptr, MMSYSERR_INVALPARAM},
      {"second device", 1, &kSpeech, MMSYSERR_BADDEVICEID},
  };
  // No device comes from these opens, so there is nothing to close after the loop.
  for (const auto& c : cases)
    EXPECT_EQ(waveOutOpen(&device, c.deviceId, c.format, 0, 0, CALLBACK_NULL), c.expected) << c.name;

  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &kSpeech, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  sOwnedBuffer buffer(pattern_pcm(10, 0));
  // The refused write leaves the header out of the queue, which is why the close below succeeds
  // without a reset.
  EXPECT_EQ(waveOutWrite(device, &buffer.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  // A size of 4 is smaller than WAVEHDR, so the header is rejected before its fields are used.
  EXPECT_EQ(waveOutPrepareHeader(device, &buffer.header, 4), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  // The handle still holds the old address, but closing took it out of the registry, so the lookup
  // refuses it without reading the freed device.
  EXPECT_EQ(waveOutWrite(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, SoundCardChoiceWithoutACardPlaysToNull)
{
  // With a real card the request would be met, and the path tested here would not run.
  if (cPortAudioPort::hostHasSoundCard())
    GTEST_SKIP() << "this host has a sound card; the fallback is not reachable";
  setenv("VOCAMOR_AUDIO", "portaudio", 1);
  clock_set_time_scale(50);
  std::vector<sOwnedBuffer> buffers;
  buffers.emplace_back(pattern_pcm(2205, 1));
  // Passes only if the open succeeds and the buffer comes back, so the missing card must not
  // surface as an error.
  play_all(kSpeech, buffers);
  EXPECT_TRUE(buffers[0].header.dwFlags & WHDR_DONE);
}
