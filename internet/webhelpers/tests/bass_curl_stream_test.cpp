// Internet radio through BASS_StreamCreateCURL: a throttled endless MP3 plays into the capture
// device, a server that falls silent ends the stream after the read's 30 s wait, freeing while
// a read waits returns at once, and every stream's state is released exactly once, also when
// BASS refuses the data or nothing answers.
#include "internet/webhelpers/bass_curl_stream.h"
#include "internet/webhelpers/curl_read_stream.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"

#include "platform/bass/tests/bass_test_support.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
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

TEST_F(cBassCurlStreamTest, RefusedSourcesReleaseTheirStateOnce)
{
  cFakeHttpServer server;
  server.serve("/page.html", "<html><body>not audio at all</body></html>", "text/html");
  int error = 0;
  EXPECT_EQ(BASS_StreamCreateCURL(server.url("/page.html").c_str(), 0, nullptr, nullptr, &error), 0u);
  EXPECT_EQ(error, BASS_ERROR_FILEFORM);
  EXPECT_EQ(bassCurlStreamsAlive(), 0);

  error = 0;
  const std::string dead = "http://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/radio";
  EXPECT_EQ(BASS_StreamCreateCURL(dead.c_str(), 0, nullptr, nullptr, &error), 0u);
  EXPECT_EQ(bassCurlStreamsAlive(), 0);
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
