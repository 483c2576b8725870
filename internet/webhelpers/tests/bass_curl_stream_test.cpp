// Internet radio through BASS_StreamCreateCURL: a throttled endless MP3 plays into the capture
// device, a server that falls silent ends the stream after the read's 30 s wait, freeing while
// a read waits returns at once, and every stream's state is released exactly once, also when
// BASS refuses the data or nothing answers. Old servers' answers ("ICY 200 OK", no status line)
// play; a station address that answers with its playlist plays the playlist's first stream;
// an address that gives nothing to play is told from one that gives no audio.
#include "app/win32any/io_path.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "internet/webhelpers/curl_read_stream.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"

#include "platform/bass/tests/bass_test_support.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cFakeStationServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

using namespace bass_test;

namespace {

constexpr int kMp3BytesPerSecond = 16000;  // 128 kbit/s: one read of 32 KiB is 2 s

// Holds the server's generator back once the audio is used up, until the test ends.
struct sSilence {
  std::mutex lock;
  std::condition_variable wake;
  bool released = false;
  bool reached = false;

  void waitHere()
  {
    std::unique_lock guard(lock);
    reached = true;
    wake.wait_for(guard, std::chrono::seconds(120), [this] { return released; });
  }
  bool wasReached()
  {
    std::lock_guard guard(lock);
    return reached;
  }
  void release()
  {
    {
      std::lock_guard guard(lock);
      released = true;
    }
    wake.notify_all();
  }
};

// Releases the silence before the server that waits in it goes away.
struct sReleaseAtExit {
  sSilence& silence;
  ~sReleaseAtExit() { silence.release(); }
};

double rms(const std::string& pcm)
{
  const size_t samples = pcm.size() / 2;
  if (samples == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < samples; ++i) {
    int16_t sample;
    std::memcpy(&sample, pcm.data() + 2 * i, 2);
    sum += double(sample) * sample;
  }
  return std::sqrt(sum / double(samples));
}

class cBassCurlStreamTest : public cBassTest {
protected:
  void SetUp() override
  {
    cBassTest::SetUp();
    // MP3 frames only (no tag, no info frame), so that the file repeats as one endless stream.
    m_mp3 = readFile(makeTone(fixture("tone.mp3"), 5, 22050, 1, "-b:a 128k -write_xing 0 -id3v2_version 0 -f mp3"));
    ASSERT_GT(m_mp3.size(), size_t(4 * kMp3BytesPerSecond));
  }
  void TearDown() override
  {
    EXPECT_TRUE(waitFor([] { return bassCurlStreamsAlive() == 0; })) << "a stream's state was not released";
    cBassTest::TearDown();
  }

  // The MP3 repeated without end.
  cFakeHttpServer::Generator endless() const
  {
    return [mp3 = m_mp3](size_t offset) { return mp3.substr(offset % mp3.size(), 2000); };
  }

  // The MP3 repeated up to `bytes`, then silence until the test ends.
  cFakeHttpServer::Generator fallingSilent(size_t bytes, sSilence& silence) const
  {
    return [mp3 = m_mp3, bytes, &silence](size_t offset) {
      if (offset >= bytes) {
        silence.waitHere();
        return std::string();
      }
      return mp3.substr(offset % mp3.size(), std::min<size_t>(2000, bytes - offset));
    };
  }

  std::string m_mp3;
};

TEST_F(cBassCurlStreamTest, AThrottledEndlessMp3PlaysIntoTheCaptureDevice)
{
  clock_set_time_scale(2);
  const std::string capture = fixture("played.wav");
  setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
  cFakeHttpServer server;
  server.serveEndless("/radio", endless());
  server.throttle("/radio", 4 * kMp3BytesPerSecond);

  int error = -5;
  const HSTREAM stream = BASS_StreamCreateCURL(server.url("/radio").c_str(), 0, "RadioAgent/1", nullptr, &error);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(error, -5);
  EXPECT_EQ(server.requests().front().header("User-Agent"), "RadioAgent/1");
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  // Several reads' worth of seconds: the download went on while playing.
  EXPECT_TRUE(waitFor([&] {
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) > 8;
  }, std::chrono::seconds(30)));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
  EXPECT_TRUE(BASS_StreamFree(stream));
  EXPECT_TRUE(waitFor([] { return bassCurlStreamsAlive() == 0; }));

  const std::string played = wavFileData(capture);
  ASSERT_GT(played.size(), size_t(info.freq) * info.chans * 2 * 7);
  // The tone, not silence: a sine's level throughout the middle of what was heard.
  EXPECT_GT(rms(played.substr(played.size() / 4, played.size() / 2)), 1000.0);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(cBassCurlStreamTest, ASilentServerEndsTheStreamAfterTheReadsWait)
{
  clock_set_time_scale(20);
  sSilence silence;
  cFakeHttpServer server;
  sReleaseAtExit release{silence};
  const size_t sent = 5 * kMp3BytesPerSecond;
  server.serveEndless("/radio", fallingSilent(sent, silence));

  const HSTREAM stream = BASS_StreamCreateCURL(server.url("/radio").c_str(), 0, nullptr, nullptr, nullptr);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  sFreeAtExit guard{stream};
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }, std::chrono::seconds(30)));
  EXPECT_TRUE(silence.wasReached());
  const double heard = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
  EXPECT_GT(heard, 1.0);
  EXPECT_LE(heard, 5.5);
}

TEST_F(cBassCurlStreamTest, FreeingWhileAReadWaitsReturnsWithoutTheWait)
{
  // Host time: the read's own 30 s would outlast the bound below.
  clock_set_time_scale(1);
  sSilence silence;
  cFakeHttpServer server;
  sReleaseAtExit release{silence};
  server.serveEndless("/radio", fallingSilent(3 * kMp3BytesPerSecond, silence));

  const HSTREAM stream = BASS_StreamCreateCURL(server.url("/radio").c_str(), 0, nullptr, nullptr, nullptr);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return silence.wasReached() && curlStreamWaitingReads() == 1; }));
  auto freed = std::async(std::launch::async, [stream] { return BASS_StreamFree(stream); });
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(freed.get());
  EXPECT_TRUE(waitFor([] { return bassCurlStreamsAlive() == 0 && curlStreamWaitingReads() == 0; }));
}

TEST_F(cBassCurlStreamTest, SourcesWithNothingToPlayAreRefusedWithTheirReason)
{
  // The empty answer comes without a length on a kept connection: it ends with the read's
  // 30 s wait for data.
  clock_set_time_scale(20);
  cFakeHttpServer server;
  server.serve("/page.html", "<html><body>not audio at all</body></html>", "text/html");
  server.fail("/missing.mp3", 404);
  server.fail("/busy.mp3", 503);
  server.serve("/empty.mp3", "", "audio/mpeg");
  server.serve("/none.pls", "[playlist]\nNumberOfEntries=0\nVersion=2\n", "audio/x-scpls");
  server.serve("/files.m3u", "#EXTM3U\n#EXTINF:-1,Local\n/Internal Card/fixtures/tone.mp3\n", "audio/x-mpegurl");
  server.serve("/hls.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + server.url("/seg1.ts") + "\n",
               "application/vnd.apple.mpegurl");
  server.serve("/loop.m3u", server.url("/loop.m3u") + "\n", "audio/x-mpegurl");
  const std::string dead = "http://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/radio";
  const struct {
    std::string url;
    int error;
  } rows[] = {
      // Nothing to play at the address: unreachable for the user.
      {dead, BASS_ERROR_FILEOPEN},
      {"http://exa mple.invalid/live", BASS_ERROR_FILEOPEN},
      {server.url("/missing.mp3"), BASS_ERROR_FILEOPEN},
      {server.url("/busy.mp3"), BASS_ERROR_FILEOPEN},
      {server.url("/empty.mp3"), BASS_ERROR_FILEOPEN},
      // Something came, but no audio: BASS's word, or a playlist that names no web stream.
      {server.url("/page.html"), BASS_ERROR_FILEFORM},
      {server.url("/none.pls"), BASS_ERROR_FILEFORM},
      {server.url("/files.m3u"), BASS_ERROR_FILEFORM},
      {server.url("/hls.m3u8"), BASS_ERROR_FILEFORM},
      {server.url("/loop.m3u"), BASS_ERROR_FILEFORM},
  };
  for (const auto& row : rows) {
    int error = 0;
    EXPECT_EQ(BASS_StreamCreateCURL(row.url.c_str(), 0, nullptr, nullptr, &error), 0u) << row.url;
    EXPECT_EQ(error, row.error) << row.url;
    EXPECT_EQ(bassCurlStreamsAlive(), 0) << row.url;
  }
  // The playlist's local entry was never opened, and its loop ended.
  EXPECT_EQ(server.count("GET", "/seg1.ts"), 0u);
  EXPECT_LE(server.count("GET", "/loop.m3u"), 5u);
}

// The dominant frequency of 16-bit mono PCM at `rate`, by its zero crossings.
double toneHz(const std::string& pcm, int rate)
{
  const size_t samples = pcm.size() / 2;
  int crossings = 0;
  int16_t previous = 0;
  for (size_t i = 0; i < samples; ++i) {
    int16_t sample;
    std::memcpy(&sample, pcm.data() + 2 * i, 2);
    if (i > 0 && (previous < 0) != (sample < 0)) ++crossings;
    previous = sample;
  }
  return samples == 0 ? 0 : crossings / 2.0 / (double(samples) / rate);
}

// A second of the stream decoded from its middle's start (the first frames skipped).
std::string decodedSecond(HSTREAM stream)
{
  constexpr int kRate = 44100;
  std::string pcm(2 * kRate, '\0');
  std::string skip(kRate / 2 * 2, '\0');
  if (BASS_ChannelGetData(stream, skip.data(), static_cast<DWORD>(skip.size())) != skip.size()) return {};
  if (BASS_ChannelGetData(stream, pcm.data(), static_cast<DWORD>(pcm.size())) != pcm.size()) return {};
  return pcm;
}

TEST_F(cBassCurlStreamTest, OldStreamingServersAnswersPlay)
{
  clock_set_time_scale(4);
  cFakeStationServer stations(4);
  ASSERT_TRUE(stations.addIcyStation("/icy", cFakeStationServer::eMp3, 1, 660));
  ASSERT_TRUE(stations.addIcyStation("/bare", cFakeStationServer::eMp3, 1, 990, cFakeStationServer::eBareAnswer));
  const struct {
    const char* path;
    double hz;
  } rows[] = {{"/icy", 660}, {"/bare", 990}};
  for (const auto& row : rows) {
    int error = -5;
    const HSTREAM stream =
        BASS_StreamCreateCURL(stations.url(row.path).c_str(), BASS_STREAM_DECODE, "RadioAgent/2", nullptr, &error);
    ASSERT_NE(stream, 0u) << row.path << " error " << error;
    sFreeAtExit guard{stream};
    EXPECT_EQ(stations.lastUserAgent(row.path), "RadioAgent/2");
    const std::string pcm = decodedSecond(stream);
    ASSERT_FALSE(pcm.empty()) << row.path;
    EXPECT_GT(rms(pcm), 1000.0) << row.path;
    EXPECT_NEAR(toneHz(pcm, 44100), row.hz, row.hz * 0.03) << row.path;
  }
}

TEST_F(cBassCurlStreamTest, AnIcyAnswersHeadersStayOutOfTheStream)
{
  cFakeStationServer stations;
  ASSERT_TRUE(stations.addIcyStation("/icy", cFakeStationServer::eMp3, 1));
  ASSERT_TRUE(stations.addIcyStation("/bare", cFakeStationServer::eMp3, 1, 440, cFakeStationServer::eBareAnswer));
  const struct {
    const char* path;
    const char* type;
  } rows[] = {{"/icy", "audio/mpeg"}, {"/bare", ""}};
  for (const auto& row : rows) {
    CurlReadStream* stream = curlStreamOpen(stations.url(row.path).c_str(), "rb", nullptr);
    ASSERT_NE(stream, nullptr) << row.path;
    EXPECT_TRUE(curlStreamAnswered(stream, 4)) << row.path;
    EXPECT_EQ(curlStreamContentType(stream), row.type) << row.path;
    // The stream's first byte is its first MP3 frame's sync, not a header line.
    unsigned char head[2] = {};
    EXPECT_EQ(curlStreamRead(head, 1, 2, stream), 2u) << row.path;
    EXPECT_EQ(head[0], 0xFF) << row.path;
    EXPECT_EQ(head[1] & 0xE0, 0xE0) << row.path;
    EXPECT_EQ(curlStreamClose(stream), 0);
  }
}

TEST_F(cBassCurlStreamTest, AStationAddressThatIsItsPlaylistPlaysTheFirstStream)
{
  clock_set_time_scale(4);
  cFakeStationServer stations(4);
  ASSERT_TRUE(stations.addStation("/first.mp3", cFakeStationServer::eMp3, 1, 660));
  ASSERT_TRUE(stations.addStation("/second.mp3", cFakeStationServer::eMp3, 1, 990));
  ASSERT_TRUE(stations.addIcyStation("/icy", cFakeStationServer::eMp3, 1, 880));
  const std::vector<std::string> streams = {stations.url("/first.mp3"), stations.url("/second.mp3")};
  stations.addPlaylist("/station.pls", cFakeStationServer::ePls, streams);
  stations.addPlaylist("/station.m3u", cFakeStationServer::eM3u, streams);
  stations.addPlaylist("/plain.m3u", cFakeStationServer::eM3uPlain, streams);
  // A playlist that names another, which names an old server's stream.
  stations.addPlaylist("/outer.m3u", cFakeStationServer::eM3u, {stations.url("/inner.pls")});
  stations.addPlaylist("/inner.pls", cFakeStationServer::ePls, {stations.url("/icy")});
  const struct {
    const char* path;
    const char* stream;
    double hz;
  } rows[] = {{"/station.pls", "/first.mp3", 660},
              {"/station.m3u", "/first.mp3", 660},
              {"/plain.m3u", "/first.mp3", 660},
              {"/outer.m3u", "/icy", 880}};
  size_t firstAsked = 0;
  for (const auto& row : rows) {
    const size_t before = stations.requests(row.stream);
    int error = -5;
    const HSTREAM stream =
        BASS_StreamCreateCURL(stations.url(row.path).c_str(), BASS_STREAM_DECODE, "RadioAgent/3", nullptr, &error);
    ASSERT_NE(stream, 0u) << row.path << " error " << error;
    sFreeAtExit guard{stream};
    EXPECT_EQ(error, -5) << row.path;
    EXPECT_EQ(stations.requests(row.stream), before + 1) << row.path;
    EXPECT_EQ(stations.lastUserAgent(row.stream), "RadioAgent/3") << row.path;
    const std::string pcm = decodedSecond(stream);
    ASSERT_FALSE(pcm.empty()) << row.path;
    EXPECT_NEAR(toneHz(pcm, 44100), row.hz, row.hz * 0.03) << row.path;
    if (std::string(row.stream) == "/first.mp3") ++firstAsked;
  }
  EXPECT_EQ(stations.requests("/first.mp3"), firstAsked);
  EXPECT_EQ(stations.requests("/second.mp3"), 0u);
}

TEST_F(cBassCurlStreamTest, ALocalFileIsReadDirectly)
{
  const HSTREAM stream =
      BASS_StreamCreateCURL("/Internal Card/fixtures/tone.mp3", BASS_STREAM_DECODE, nullptr, nullptr, nullptr);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  const std::string pcm = decodeAll(stream);
  EXPECT_TRUE(BASS_StreamFree(stream));
  EXPECT_NEAR(double(pcm.size()) / (22050 * 2), 5.0, 0.2);
}

}  // namespace

// An address with a scheme is the server's even where a file of that name lies in reach: a
// station that the folders could shadow, or one of a scheme libcurl cannot fetch.
TEST(CurlStreamOpen, AnAddressWithASchemeIsNeverOpenedAsAFile)
{
  cTempDeviceRoot root;
  cFakeHttpServer server;
  server.serve("/radio.mp3", "from the server", "audio/mpeg");
  const std::string port = std::to_string(server.port());
  struct sCase {
    std::string address;
    bool fromServer;  // else no stream at all
  };
  const sCase cases[] = {
      {"http://127.0.0.1:" + port + "/radio.mp3", true},
      {"HTTP://127.0.0.1:" + port + "/radio.mp3", true},
      {"http:/127.0.0.1:" + port + "/radio.mp3", true},
      {"gopher+x://127.0.0.1:" + port + "/radio.mp3", false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.address);
    std::string shadow;
    if (io_host_path(c.address, shadow)) {
      std::filesystem::create_directories(std::filesystem::path(shadow).parent_path());
      std::ofstream(shadow) << "from a file";
    }
    CurlReadStream* stream = curlStreamOpen(c.address.c_str(), "rb", nullptr);
    if (!c.fromServer) {
      EXPECT_EQ(stream, nullptr);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind, eCurlStreamUrl);
    char bytes[64] = {};
    const size_t read = curlStreamRead(bytes, 1, sizeof bytes, stream);
    EXPECT_EQ(std::string(bytes, read), "from the server");
    curlStreamClose(stream);
  }
  // A device path is still a file.
  root.writeFile("/Internal Card/radio.mp3", "from a file");
  CurlReadStream* file = curlStreamOpen("/Internal Card/radio.mp3", "rb", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, eCurlStreamFile);
  curlStreamClose(file);
}
