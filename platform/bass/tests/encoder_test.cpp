// User encoders: they get exactly the PCM their channel plays or decodes, nothing while
// paused, an end call when stopped or when the channel goes; an MP3 encoder (Shine) fed this
// way writes frames that ffprobe accepts.
#include "platform/bass/bass.h"
#include "platform/bass/bassenc.h"
#include "platform/bass/tests/bass_test_support.h"

extern "C" {
#include <shine/layer3.h>
}

#include <atomic>
#include <mutex>

using namespace bass_test;

namespace {

// Gathers what an encoder callback receives. The mutex guards pcm and endCalls is atomic, so the
// callback may run on another thread than the one checking the results.
struct sCollected {
  std::mutex mutex;
  std::string pcm;
  std::atomic<int> endCalls{0};
  // Returns a copy under the lock and leaves pcm in place, so a second call gives the same bytes
  // again.
  std::string take() {
    std::lock_guard<std::mutex> lock(mutex);
    return pcm;
  }
};

int CALLBACK collect(HENCODE, DWORD, const void* buffer, DWORD length, void* user) {
  auto* collected = static_cast<sCollected*>(user);
  // A length of -1 marks the end call and carries no data. It must be tested before the append,
  // which would otherwise take 0xFFFFFFFF as a byte count.
  if (length == static_cast<DWORD>(-1)) {
    ++collected->endCalls;
    return -1;
  }
  std::lock_guard<std::mutex> lock(collected->mutex);
  collected->pcm.append(static_cast<const char*>(buffer), length);
  return static_cast<int>(length);
}

class cBassEncoderTest : public cBassTest {
protected:
  // One second of sound: 8000 frames of 2 channels and 2 bytes make 32000 bytes after the 44-byte
  // header. m_pcm is built from m_wav, so it must stay declared after it.
  std::string m_wav = makeWav(8000, 2, 8000);
  std::string m_pcm = wavData(m_wav);
};

TEST_F(cBassEncoderTest, GetsExactlyWhatIsDecodedThenOneEndCall) {
  HSTREAM stream = BASS_StreamCreateFile(TRUE, m_wav.data(), 0, m_wav.size(), BASS_STREAM_DECODE);
  sCollected collected;
  HENCODE encoder = BASS_Encode_StartUser(stream, nullptr, BASS_ENCODE_AUTOFREE, collect, &collected);
  ASSERT_NE(encoder, 0u);
  // decodeAll reads at most 20000 bytes at a time, so the 32000 bytes reach the callback in
  // several pieces that must join without gap or repeat.
  EXPECT_EQ(decodeAll(stream), m_pcm);
  // Reaching the end of the data does not end the encoder: this stop must still succeed, and it
  // brings the single end call. The handle is invalid afterwards.
  ASSERT_TRUE(BASS_Encode_Stop(encoder));
  EXPECT_EQ(collected.take(), m_pcm);
  EXPECT_EQ(collected.endCalls, 1);
  EXPECT_FALSE(BASS_Encode_Stop(encoder));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(cBassEncoderTest, PausedEncoderMissesWhatIsDecodedMeanwhile) {
  HSTREAM stream = BASS_StreamCreateFile(TRUE, m_wav.data(), 0, m_wav.size(), BASS_STREAM_DECODE);
  sCollected collected;
  HENCODE encoder = BASS_Encode_StartUser(stream, nullptr, BASS_ENCODE_AUTOFREE, collect, &collected);
  char block[4000];
  ASSERT_EQ(BASS_ChannelGetData(stream, block, sizeof(block)), sizeof(block));
  ASSERT_TRUE(BASS_Encode_SetPaused(encoder, TRUE));
  ASSERT_EQ(BASS_ChannelGetData(stream, block, sizeof(block)), sizeof(block));
  ASSERT_TRUE(BASS_Encode_SetPaused(encoder, FALSE));
  decodeAll(stream);
  // Freeing the channel ends its encoders.
  ASSERT_TRUE(BASS_StreamFree(stream));
  EXPECT_EQ(collected.endCalls, 1);
  // Bytes 0 to 3999 came before the pause, 4000 to 7999 were decoded during it and are missing,
  // and 8000 to 31999 came after it: 28000 bytes in all.
  EXPECT_EQ(collected.take(), m_pcm.substr(0, 4000) + m_pcm.substr(8000));
}

TEST_F(cBassEncoderTest, StoppingByChannelEndsEveryEncoderOfIt) {
  HSTREAM stream = BASS_StreamCreateFile(TRUE, m_wav.data(), 0, m_wav.size(), BASS_STREAM_DECODE);
  sCollected first, second;
  ASSERT_NE(BASS_Encode_StartUser(stream, nullptr, 0, collect, &first), 0u);
  ASSERT_NE(BASS_Encode_StartUser(stream, nullptr, 0, collect, &second), 0u);
  // BASS_Encode_Stop takes a channel handle as well as an encoder handle; given the channel, it
  // ends both encoders.
  ASSERT_TRUE(BASS_Encode_Stop(stream));
  EXPECT_EQ(first.endCalls, 1);
  EXPECT_EQ(second.endCalls, 1);
  // Passing a command line instead of nullptr asks for an external encoder, which is not
  // available; only callback encoders are.
  EXPECT_EQ(BASS_Encode_StartUser(stream, "out.mp3", 0, collect, &first), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
  EXPECT_EQ(BASS_Encode_StartUser(99999, nullptr, 0, collect, &first), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// An MP3 encoder in the callback, as the internet-radio recorder has one: interleaved samples
// gathered into Shine's frames, the frames written to a file.
class cShineRecorder {
public:
  cShineRecorder(int rate, int chans, std::string path) : m_path(std::move(path)) {
    shine_config_t config{};
    config.wave.channels = chans == 2 ? PCM_STEREO : PCM_MONO;
    config.wave.samplerate = rate;
    // The defaults include a bitrate, so they must be filled in before the 64 kbit/s below, or
    // they would overwrite it.
    shine_set_config_mpeg_defaults(&config.mpeg);
    config.mpeg.mode = chans == 2 ? STEREO : MONO;
    config.mpeg.bitr = 64;
    m_shine = shine_initialise(&config);
    // Counted in interleaved 16-bit values, not frames: at 44100 Hz stereo a pass is 1152 samples
    // per channel, so m_perPass is 2304.
    m_perPass = static_cast<size_t>(shine_samples_per_pass(m_shine)) * chans;
  }

  static int CALLBACK proc(HENCODE, DWORD, const void* buffer, DWORD length, void* user) {
    return static_cast<cShineRecorder*>(user)->encode(buffer, length);
  }

  bool finished() const { return m_finished; }

private:
  int encode(const void* buffer, DWORD length) {
    int written = 0;
    // The end call flushes what Shine still holds and copies it before shine_close frees the
    // buffer. m_finished is set last, so finished() returning true means the file has been
    // written. m_shine is closed by then, so no further call may follow.
    if (length == static_cast<DWORD>(-1)) {
      unsigned char* data = shine_flush(m_shine, &written);
      m_mp3.append(reinterpret_cast<char*>(data), static_cast<size_t>(written));
      shine_close(m_shine);
      writeFile(m_path, m_mp3);
      m_finished = true;
      return -1;
    }
    const auto* samples = static_cast<const int16_t*>(buffer);
    m_pending.insert(m_pending.end(), samples, samples + length / 2);
    size_t before = m_mp3.size();
    size_t used = 0;
    // Encodes whole passes only and leaves the rest for the next call. With 5000 values pending
    // and m_perPass at 2304, two passes use 4608 and 392 remain. The subtraction cannot wrap,
    // because used grows only while a full pass is left.
    for (; m_pending.size() - used >= m_perPass; used += m_perPass) {
      unsigned char* data = shine_encode_buffer_interleaved(m_shine, m_pending.data() + used, &written);
      m_mp3.append(reinterpret_cast<char*>(data), static_cast<size_t>(written));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(used));
    return static_cast<int>(m_mp3.size() - before);
  }

  std::string m_path;
  shine_t m_shine;
  size_t m_perPass;
  std::vector<int16_t> m_pending;
  std::string m_mp3;
  std::atomic<bool> m_finished{false};
};

void CALLBACK noteEnd(HSYNC, DWORD, DWORD, void* user) { *static_cast<std::atomic<bool>*>(user) = true; }

TEST_F(cBassEncoderTest, Mp3EncoderOnAPlayedStreamWritesFramesFfprobeAccepts) {
  // The fixture's SetUp puts the scale back to 1, so this setting does not carry over into later
  // fixture tests.
  clock_set_time_scale(20);
  makeTone(fixture("station.wav"), 2.0, 44100, 2, "-c:a pcm_s16le");
  HSTREAM stream = BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/station.wav", 0, 0, 0);
  ASSERT_NE(stream, 0u);
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  std::string mp3 = fixture("record.mp3");
  cShineRecorder recorder(static_cast<int>(info.freq), static_cast<int>(info.chans), mp3);
  ASSERT_NE(BASS_Encode_StartUser(stream, nullptr, BASS_ENCODE_AUTOFREE, cShineRecorder::proc, &recorder), 0u);
  std::atomic<bool> ended{false};
  // Set before playback starts, so that the end cannot pass unnoticed.
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, noteEnd, &ended);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return ended.load(); }));
  // Freeing the stream makes the end call, and the recorder writes its file inside it. finished()
  // is therefore checked without waiting, and ffprobe runs only after that.
  ASSERT_TRUE(BASS_StreamFree(stream));
  ASSERT_TRUE(recorder.finished());

  std::string probe = run("ffprobe -v error -count_frames -show_entries "
                          "stream=codec_name,sample_rate,channels,nb_read_frames:format=duration "
                          "-of default=noprint_wrappers=1 '" + mp3 + "'");
  EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  // The added 9 and, below, 15 are the lengths of "duration=" and "nb_read_frames=", so parsing
  // starts at the number.
  double seconds = std::atof(probe.substr(probe.find("duration=") + 9).c_str());
  EXPECT_NEAR(seconds, 2.0, 0.1) << probe;
  int frames = std::atoi(probe.substr(probe.find("nb_read_frames=") + 15).c_str());
  // Two seconds are 88200 samples per channel, or 76.56 frames of 1152. Only 76 full passes fit
  // and 648 samples stay unencoded, while a flush may add to the count; the tolerance of 2 covers
  // both.
  EXPECT_NEAR(frames, 2.0 * 44100 / 1152, 2) << probe;
}

} // namespace
