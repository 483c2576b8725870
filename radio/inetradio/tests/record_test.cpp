// Recording the playing internet station into an MP3: a stream of a local file stands in for
// the station, played to its end on the null device; what is filed is read back by ffprobe and
// ffmpeg.
#include "radio/inetradio/cInetRadio.h"

#include "app/win32any/plain_files.h"
#include "radio/mp3rec/tests/recording_fixture.h"
#include "storage/media/cMedia.h"
#include "testsupport/media_probe.h"
#include "testsupport/run_program.h"

#include <filesystem>

using namespace recording_test;
using spoken_test::Ids;

namespace {

const std::string kRecords = "/Internal Card/RUNTIME/RECORDS";
const std::string kTmp = kRecords + "/REC.tmp";

// Zero crossings per second of one channel of interleaved stereo frames [from, to).
double crossingsPerSecond(const std::vector<int16_t>& pcm, int channel, size_t from, size_t to)
{
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((pcm[(i - 1) * 2 + channel] < 0) != (pcm[i * 2 + channel] < 0)) ++crossings;
  return to > from ? crossings * 44100.0 / static_cast<double>(to - from) : 0;
}

class InetRecord : public cRecordingTest {
protected:
  InetRecord()
  {
    known({"RECFOLDER_FM"});
    radio()._recState = eInetRecNone;
    radio()._encoder = 0;
  }
  ~InetRecord() override
  {
    if (radio()._recState != eInetRecNone) radio().stopRecording();
    freeStream();
    internal_card_free_bytes_override(std::nullopt);
  }

  static cInetRadio& radio() { return cInetRadio::getInstance(); }

  // Makes "/<name>" with ffmpeg: `seconds` of a 440 Hz tone, in stereo with 880 Hz on the right.
  std::string makeInput(const std::string& name, int channels, double seconds)
  {
    const std::string length = std::to_string(seconds);
    const std::string graph = channels == 1 ? "sine=f=440:r=44100:d=" + length
                                            : "sine=f=440:r=44100:d=" + length + "[l];sine=f=880:r=44100:d=" +
                                                  length + "[r];[l][r]join=inputs=2:channel_layout=stereo";
    EXPECT_TRUE(runProgram({"ffmpeg", "-v", "error", "-y", "-filter_complex", graph, "-b:a", "192k",
                            m_root.hostPath("/" + name)}))
        << name;
    return "/" + name;
  }

  // The station's stream: the file at the device path, as the radio's current stream.
  void attach(const std::string& devicePath)
  {
    m_stream = BASS_StreamCreateFile(FALSE, devicePath.c_str(), 0, 0, 0);
    ASSERT_NE(m_stream, 0u) << devicePath;
    radio()._stream = m_stream;
  }
  // Plays the stream from its start to its end.
  void playThrough()
  {
    ASSERT_TRUE(BASS_ChannelPlay(m_stream, TRUE));
    EXPECT_TRUE(scripted_wait_until([this] { return BASS_ChannelIsActive(m_stream) == BASS_ACTIVE_STOPPED; },
                                    std::chrono::seconds(30)));
  }
  // Frees the stream as the keep-alive does before a reconnect.
  void freeStream()
  {
    if (m_stream != 0) BASS_StreamFree(m_stream);
    m_stream = 0;
    radio()._stream = 0;
  }

  // The radio recordings filed so far, by name.
  std::vector<std::string> filed() const
  {
    const std::string folder = kRecords + "/" + cMedia(eMediaTypeIntCard, eRecFolderFm, kRecords).getRecFolderNameUtf8();
    std::vector<std::string> out;
    if (!m_root.exists(folder)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath(folder)))
      out.push_back(folder + "/" + entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  double duration(const std::string& devicePath) const
  {
    const auto info = probe(m_root.hostPath(devicePath));
    return info.count("duration") ? std::stod(info.at("duration")) : -1;
  }

  DWORD m_stream = 0;
};

TEST_F(InetRecord, StopFilesWhatPlayedAtTheQualitysBitRate)
{
  const std::string input = makeInput("tone.wav", 2, 2.0);
  const struct {
    int quality;
    const char* bitRate;
  } cases[] = {{-1, "64000"}, {1, "128000"}, {5, "320000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    settings().setInt("fm_quality", c.quality, false);
    attach(input);
    radio().startRecording();
    EXPECT_EQ(spoken(), Ids{"RECORD_START"});
    EXPECT_TRUE(m_root.exists(kTmp));
    EXPECT_EQ(radio()._recState, eInetRecRecording);
    // FuncPlay again while recording starts nothing.
    radio().startRecording();
    playThrough();
    radio().stopRecording();
    EXPECT_EQ(radio()._recState, eInetRecNone);
    EXPECT_EQ(heardUntil("REC_FINISHED"), (Ids{"REC_FINISHED", "INTERNAL_MEMORY", "silence", "RECFOLDER_FM"}));
    EXPECT_FALSE(m_root.exists(kTmp));
    const std::vector<std::string> files = filed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].rfind('/') + 1), "Запись 00001.mp3");
    auto info = probe(m_root.hostPath(files[0]));
    EXPECT_EQ(info["bit_rate"], c.bitRate);
    EXPECT_EQ(info["channels"], "2");
    EXPECT_EQ(info["sample_rate"], "44100");
    EXPECT_NEAR(duration(files[0]), 2.0, 0.1);
    m_root.remove(files[0]);
    freeStream();
  }
}

TEST_F(InetRecord, AMonoStationIsRecordedAsTwoEqualChannels)
{
  const struct {
    const char* name;
    int channels;
  } cases[] = {{"mono.mp3", 1}, {"stereo.mp3", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    attach(makeInput(c.name, c.channels, 2.0));
    radio().startRecording();
    playThrough();
    radio().stopRecording();
    const std::vector<std::string> files = filed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(probe(m_root.hostPath(files[0]))["channels"], "2");
    const std::vector<int16_t> pcm = decodePcm(m_root.hostPath(files[0]));
    const size_t frames = pcm.size() / 2;
    ASSERT_GT(frames, 44100u);
    const double left = crossingsPerSecond(pcm, 0, 4410, frames - 4410);
    const double right = crossingsPerSecond(pcm, 1, 4410, frames - 4410);
    // 440 Hz crosses zero 880 times a second, 880 Hz twice as often.
    EXPECT_NEAR(left, 880, 20);
    if (c.channels == 1) {
      // Channels made alike are encoded alike but for the quantization of the odd sample.
      double difference = 0;
      double signal = 0;
      for (size_t i = 0; i < frames; ++i) {
        difference += (pcm[i * 2] - pcm[i * 2 + 1]) * double(pcm[i * 2] - pcm[i * 2 + 1]);
        signal += pcm[i * 2] * double(pcm[i * 2]);
      }
      EXPECT_LT(difference, signal * 1e-6);
    } else {
      EXPECT_NEAR(right, 1760, 40);
    }
    m_root.remove(files[0]);
    freeStream();
  }
}

TEST_F(InetRecord, NothingIsEncodedWhilePaused)
{
  attach(makeInput("tone.wav", 2, 2.0));
  radio().startRecording();
  radio().pauseRecording(false);  // not paused: nothing to resume
  radio().pauseRecording(true);
  radio().pauseRecording(true);
  EXPECT_EQ(spoken(), (Ids{"RECORD_START", "REC_PAUSED"}));
  EXPECT_EQ(radio()._recState, eInetRecPaused);
  // The station plays on, unrecorded.
  playThrough();
  radio().pauseRecording(false);
  EXPECT_EQ(spoken(), Ids{"REC_RESUMED"});
  EXPECT_EQ(radio()._recState, eInetRecRecording);
  playThrough();
  radio().stopRecording();
  const std::vector<std::string> files = filed();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NEAR(duration(files[0]), 2.0, 0.1);
}

TEST_F(InetRecord, AReconnectGoesOnWritingIntoTheSameFile)
{
  const std::string first = makeInput("first.wav", 1, 2.0);
  attach(first);
  radio().startRecording();
  playThrough();
  // The keep-alive frees the stalled stream: its encoder ends, the recording does not.
  freeStream();
  EXPECT_EQ(radio()._recState, eInetRecRecording);
  EXPECT_NE(radio()._recFile, nullptr);
  attach(makeInput("second.wav", 2, 1.0));
  radio()._init_encoder();
  playThrough();
  // A reconnect while paused stays paused.
  radio().pauseRecording(true);
  freeStream();
  attach(first);
  radio()._init_encoder();
  playThrough();
  radio().stopRecording();
  const std::vector<std::string> files = filed();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NEAR(duration(files[0]), 3.0, 0.1);
  const std::vector<int16_t> pcm = decodePcm(m_root.hostPath(files[0]));
  ASSERT_GT(pcm.size() / 2, 44100u * 29 / 10);
  // The first stream is mono (equal channels), the second has 880 Hz on the right.
  EXPECT_NEAR(crossingsPerSecond(pcm, 1, 4410, 44100 * 19 / 10), 880, 20);
  EXPECT_NEAR(crossingsPerSecond(pcm, 1, 44100 * 21 / 10, 44100 * 29 / 10), 1760, 40);
}

TEST_F(InetRecord, LowSpaceIsSaidBeforeRecErrorAndStartsNothing)
{
  internal_card_free_bytes_override(uint64_t{50} << 20);
  attach(makeInput("tone.wav", 2, 1.0));
  radio().startRecording();
  EXPECT_EQ(heardUntil("REC_ERROR"), (Ids{"LOW_SPACE", "REC_ERROR"}));
  EXPECT_EQ(radio()._recState, eInetRecNone);
  EXPECT_EQ(radio()._encoder, 0u);
  EXPECT_FALSE(m_root.exists(kTmp));
}

TEST_F(InetRecord, AnInterruptedRecordingIsFiledBeforeANewOne)
{
  const std::string input = makeInput("tone.wav", 2, 1.0);
  const std::string leftover = m_root.readFile(input);
  m_root.writeFile(kTmp, leftover);
  attach(input);
  radio().startRecording();
  EXPECT_EQ(heardUntil("RECORD_START"),
            (Ids{"REC_FINISHED", "INTERNAL_MEMORY", "silence", "RECFOLDER_FM", "RECORD_START"}));
  playThrough();
  radio().stopRecording();
  std::vector<std::string> files = filed();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(m_root.readFile(files[0]), leftover);
  EXPECT_NEAR(duration(files[1]), 1.0, 0.1);

  // An empty leftover holds nothing to file.
  m_root.writeFile(kTmp, "");
  radio().startRecording();
  radio().stopRecording();
  EXPECT_EQ(filed().size(), 3u);
}

}  // namespace
