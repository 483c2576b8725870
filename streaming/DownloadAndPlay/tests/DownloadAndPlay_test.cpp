// The file-form download-and-play object over the throttled fake web server: a download of
// known size resumes its temporary file with a range request (also against a server that
// answers the range with the whole body), a stream has no length and ends after its last
// byte, playback after the end starts again at the beginning, an MP4 episode plays through
// the repacking reader, and the owner's break ends playback.
#include "streaming/DownloadAndPlay/DownloadAndPlay.h"

#include "app/text/cp1251_convert.h"
#include "streaming/DownloadAndPlay/tests/dap2_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dap2_test;

namespace {

constexpr const char* kTmp = "/Internal Card/RUNTIME/TMP/episode.tmp";

struct sBreak {
  std::atomic<int> code{0};
};

int breakOf(void* owner)
{
  return static_cast<sBreak*>(owner)->code.load();
}

class cDapfTest : public spoken_test::cSpokenTest {
protected:
  cDapfTest()
  {
    clock_set_time_scale(10);
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    m_player = std::make_unique<DownloadAndPlay>(&m_break);
    m_player->setLogCallback(logLine);
    m_player->setCallbacks(nullptr, nullptr, breakOf, nullptr);
  }
  ~cDapfTest() override
  {
    m_player.reset();
    setenv("VOCAMOR_AUDIO", "null", 1);
  }

  static void logLine(int level, int, const char* text, void*)
  {
    std::lock_guard<std::mutex> guard(s_log_mutex);
    s_log += std::to_string(level) + " " + text + "\n";
  }

  std::string serve(const sEpisode& episode, size_t bytesPerSecond)
  {
    const std::string path = std::string("/episode-") + episode.label;
    m_server.serve(path, episode.body, episode.contentType);
    if (bytesPerSecond != 0) m_server.throttle(path, bytesPerSecond);
    return m_server.url(path);
  }

  bool open(const std::string& url, uint32_t size, bool mp4, bool defer, bool streaming)
  {
    return m_player->open(url, cp1251_to_wstring(kTmp), "", nullptr, 0, size, mp4, defer, streaming);
  }

  std::string tmpFile() { return readHost(m_root.hostPath(kTmp)); }

  void startCapture()
  {
    m_capture = m_root.root() + "/played.wav";
    std::filesystem::remove(m_capture);
    setenv("VOCAMOR_AUDIO", ("capture:" + m_capture).c_str(), 1);
  }

  // What the device played since startCapture; the stream is closed first.
  std::vector<int16_t> captured()
  {
    m_player->_close();
    setenv("VOCAMOR_AUDIO", "null", 1);
    const std::string wav = readHost(m_capture);
    const size_t data = wav.find("data");
    return data == std::string::npos ? std::vector<int16_t>() : pcmOf(wav.substr(data + 8));
  }

  // Whether the played audio is ffmpeg's decoding from the episode's first frames on.
  static void expectPlayedFromStart(const sEpisode& episode, const std::vector<int16_t>& played, size_t settle)
  {
    const sMatch match = bestMatch(episode.reference, played, settle, kRate / 2, 0, static_cast<long>(settle) + kRate);
    ASSERT_GE(match.frame, 0) << "played " << played.size() / 2 << " frames";
    EXPECT_LT(match.relativeError, 1e-4) << "at frame " << match.frame;
    EXPECT_EQ(match.frame, static_cast<long>(settle)) << "the first decoded frame";
  }

  static std::mutex s_log_mutex;
  static std::string s_log;
  cFakeHttpServer m_server;
  sBreak m_break;
  std::string m_capture;
  std::unique_ptr<DownloadAndPlay> m_player;
};

std::mutex cDapfTest::s_log_mutex;
std::string cDapfTest::s_log;

TEST_F(cDapfTest, ADownloadOfSizeZeroIsRefusedWithoutCreatingAnything)
{
  const sEpisode& episode = episodes().at(eMp3);
  EXPECT_FALSE(open(serve(episode, 0), 0, false, false, false));
  EXPECT_FALSE(std::filesystem::exists(m_root.hostPath(kTmp)));
  EXPECT_EQ(m_server.requestCount(), 0u);
}

// An earlier run left 5000 bytes: the request asks for the rest, and those bytes are there at
// once while the rest trickles in; against a server that ignores ranges the repeated bytes are
// skipped, so that either way the file ends equal to the episode.
class cDapfResumeTest : public cDapfTest, public ::testing::WithParamInterface<bool> {};

TEST_P(cDapfResumeTest, AsksForTheRestAndReadsThePresentBytesAtOnce)
{
  const bool ignoreRanges = GetParam();
  const sEpisode& episode = episodes().at(eMp3);
  m_root.writeFile(kTmp, episode.body.substr(0, 5000));
  m_server.ignoreRanges(ignoreRanges);
  const std::string url = serve(episode, 256 * 1024);
  ASSERT_TRUE(open(url, static_cast<uint32_t>(episode.body.size()), false, true, false)) << s_log;
  EXPECT_EQ(m_player->rangeStart(), 5000u);

  std::string head(5000, '\0');
  EXPECT_EQ(m_player->read(head.data(), 5000), 5000u);
  EXPECT_EQ(head, episode.body.substr(0, 5000));

  ASSERT_TRUE(waitFor([&] { return m_player->downloadFinished(); }, std::chrono::seconds(60)));
  const std::vector<cFakeHttpServer::Request> requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=5000-");
  EXPECT_EQ(m_player->httpStatus(), ignoreRanges ? 200 : 206);
  m_player->_close();
  EXPECT_TRUE(tmpFile() == episode.body) << "file " << tmpFile().size() << " bytes of " << episode.body.size();
}

INSTANTIATE_TEST_SUITE_P(Servers, cDapfResumeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "IgnoringRanges" : "HonouringRanges");
                         });

// A file that already holds the whole episode plays from the file alone: a range from its end
// would only be refused.
TEST_F(cDapfTest, ACompleteFileIsPlayedWithoutAnyTransfer)
{
  const sEpisode& episode = episodes().at(eMp3);
  m_root.writeFile(kTmp, episode.body);
  const std::string url = serve(episode, 0);
  const size_t before = m_server.requestCount();
  ASSERT_TRUE(open(url, static_cast<uint32_t>(episode.body.size()), false, false, false)) << s_log;
  EXPECT_TRUE(m_player->downloadFinished());
  ASSERT_TRUE(m_player->play(true));
  ASSERT_TRUE(waitFor([&] { return !m_player->isPlaying(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(m_player->endReached());
  EXPECT_EQ(m_player->readPosition(), episode.body.size());
  EXPECT_EQ(m_server.requestCount(), before);
  m_player->_close();
  EXPECT_TRUE(tmpFile() == episode.body);
}

TEST_F(cDapfTest, AStreamHasNoLengthEndsAfterItsLastByteAndPlaysAgainFromTheStart)
{
  const sEpisode& episode = episodes().at(eMp3);
  m_root.writeFile(kTmp, "left over from an earlier stream");
  m_server.serveWithoutLength("/live", episode.body, cFakeHttpServer::eLengthChunked, "audio/mpeg");
  m_server.throttle("/live", 256 * 1024);
  ASSERT_TRUE(open(m_server.url("/live"), 0, false, false, true)) << s_log;
  ASSERT_NE(m_player->stream(), 0u);
  EXPECT_EQ(BASS_StreamGetFilePosition(m_player->stream(), BASS_FILEPOS_END), 0u);
  EXPECT_TRUE(m_server.requests().at(0).range.empty());

  ASSERT_TRUE(m_player->play(false));
  ASSERT_TRUE(waitFor([&] { return !m_player->isPlaying(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(m_player->endReached());
  EXPECT_TRUE(m_player->downloadFinished());
  EXPECT_EQ(m_player->readPosition(), episode.body.size());
  EXPECT_TRUE(tmpFile() == episode.body) << "the old file is replaced";

  // After the end, play starts again at the first frame whatever the argument says.
  startCapture();
  ASSERT_TRUE(m_player->play(false)) << s_log;
  EXPECT_TRUE(m_player->isPlaying());
  ASSERT_TRUE(waitFor([&] { return m_player->currentTimeMs() > 1000; }));
  expectPlayedFromStart(episode, captured(), 0);
}

struct sPlayCase {
  eKind kind;
  bool mp4;
  size_t settle;  // frames an AAC decoder spends on building its overlap
  // A movie at the end of a plain M4A is read only once the whole file is there.
  bool beforeTheDownloadEnds = true;
};

class cDapfPlayTest : public cDapfTest, public ::testing::WithParamInterface<sPlayCase> {};

TEST_P(cDapfPlayTest, PlaysWhileItDownloadsWhatFfmpegDecodes)
{
  const sEpisode& episode = episodes().at(GetParam().kind);
  startCapture();
  // Slow enough that playback, however late a busy host starts it, comes well before the download's
  // end; a movie at the end is waited for whole, so that download goes faster.
  const size_t bytesPerSecond = GetParam().beforeTheDownloadEnds ? 40 * 1024 : 128 * 1024;
  ASSERT_TRUE(open(serve(episode, bytesPerSecond), static_cast<uint32_t>(episode.body.size()), GetParam().mp4, false,
                   false))
      << s_log;
  ASSERT_TRUE(m_player->play(true));
  ASSERT_TRUE(waitFor([&] { return m_player->currentTimeMs() > 1500; }));
  if (GetParam().beforeTheDownloadEnds) {
    EXPECT_FALSE(m_player->downloadFinished()) << "the throttled download still runs";
  }
  expectPlayedFromStart(episode, captured(), GetParam().settle);
}

std::string playName(const ::testing::TestParamInfo<sPlayCase>& info)
{
  switch (info.param.kind) {
  case eMp3: return "Mp3";
  case eM4aPlain: return "PlainMp4";
  case eM4aPlainMovieLast: return "MovieLast";
  default: return "Mp4";
  }
}

// Plain M4A files, flagged MP4 as every "audio/mp4" episode is, go to the decoder as they are.
INSTANTIATE_TEST_SUITE_P(Episodes, cDapfPlayTest,
                         ::testing::Values(sPlayCase{eMp3, false, 0}, sPlayCase{eM4a, true, 4096},
                                           sPlayCase{eM4aPlain, true, 4096},
                                           sPlayCase{eM4aPlainMovieLast, true, 4096, false}),
                         playName);

// A download that ends short of its size (a transfer error) leaves the repacking reader a box
// cut off: the reader gets what there is and playback ends, instead of waiting for bytes that
// never come.
TEST_F(cDapfTest, AnMp4DownloadEndingShortEndsPlayback)
{
  const sEpisode& episode = episodes().at(eM4a);
  const std::string url = serve(episode, 0);
  m_server.truncate("/episode-m4a", episode.body.size() / 4);
  ASSERT_TRUE(open(url, static_cast<uint32_t>(episode.body.size()), true, false, false)) << s_log;
  ASSERT_TRUE(m_player->play(false));
  ASSERT_TRUE(waitFor([&] { return !m_player->isPlaying(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(m_player->downloadFinished());
  EXPECT_EQ(m_player->bytesWritten(), episode.body.size() / 4);
  EXPECT_EQ(m_player->takeBreakCode(), 0);
  uint64_t position = 0;
  EXPECT_FALSE(m_player->seek(episode.body.size() / 2)) << "beyond what a finished download holds";
  EXPECT_TRUE(m_player->tell(&position));
}

TEST_F(cDapfTest, TheOwnersBreakStopsPlaybackAndTheDownload)
{
  const sEpisode& episode = episodes().at(eMp3);
  ASSERT_TRUE(open(serve(episode, 32 * 1024), static_cast<uint32_t>(episode.body.size()), false, false, false));
  ASSERT_TRUE(m_player->play(false));
  m_break.code = 42;
  EXPECT_FALSE(m_player->isPlaying());
  EXPECT_EQ(m_player->takeBreakCode(), 42);
  EXPECT_EQ(m_player->takeBreakCode(), 0);
  ASSERT_TRUE(waitFor([&] { return m_player->downloadFinished(); }));
  // Aborted by the write or the progress callback, whichever ran first.
  EXPECT_THAT(m_player->lastCurlResult(), ::testing::AnyOf(CURLE_WRITE_ERROR, CURLE_ABORTED_BY_CALLBACK));
  char byte = 0;
  EXPECT_EQ(m_player->read(&byte, 1), 0u);
}

}  // namespace
