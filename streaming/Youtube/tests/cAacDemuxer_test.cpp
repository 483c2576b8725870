// The AAC demultiplexer against a throttled web server: playback positions while the resource
// still downloads, seeks, the two-second play range, a key that stops the transfer, saving as
// ADTS, and the errors a transfer can end with. Positions are checked, never times.
#include "streaming/Youtube/cAacDemuxer.h"

#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const wchar_t kTempPath[] = L"/Internal Card/RUNTIME/TMP/yt.aac";
const char kTempDevicePath[] = "/Internal Card/RUNTIME/TMP/yt.aac";

// ADTS frames as (offset, length) pairs; empty when a header is broken.
std::vector<std::pair<size_t, size_t>> adtsFrames(const Bytes& adts) {
  std::vector<std::pair<size_t, size_t>> frames;
  size_t at = 0;
  while (at < adts.size()) {
    if (adts.size() - at < 7 || adts[at] != 0xFF || (adts[at + 1] & 0xF6) != 0xF0) return {};
    size_t length = ((adts[at + 3] & 3u) << 11) | (adts[at + 4] << 3) | (adts[at + 5] >> 5);
    if (length < 7 || at + length > adts.size()) return {};
    frames.emplace_back(at, length);
    at += length;
  }
  return frames;
}

std::vector<Bytes> frameBytes(const Bytes& adts) {
  std::vector<Bytes> frames;
  for (auto [at, length] : adtsFrames(adts))
    frames.emplace_back(adts.begin() + static_cast<ptrdiff_t>(at), adts.begin() + static_cast<ptrdiff_t>(at + length));
  return frames;
}

bool waitForDemuxer(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What the owner's callbacks saw and answer.
struct sOwner {
  std::atomic<int> keyAfterBlocks{-1};  // the key function answers 1 from this call on; -1 never
  std::atomic<int> keyCalls{0};
  std::atomic<int> keyNice{-100};  // the nice value of the thread that last asked for a key
  std::atomic<int> breakNow{0};
  std::mutex mutex;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::string log;
};

void ownerLog(int level, int, const char* text, void* context) {
  auto* owner = static_cast<sOwner*>(context);
  std::lock_guard<std::mutex> lock(owner->mutex);
  owner->log += std::to_string(level) + " " + text + "\n";
}

void ownerProgress(uint64_t received, uint64_t total, void* context) {
  auto* owner = static_cast<sOwner*>(context);
  std::lock_guard<std::mutex> lock(owner->mutex);
  owner->progress.emplace_back(received, total);
}

int ownerBreak(void* context) { return static_cast<sOwner*>(context)->breakNow.load(); }

int ownerKey(void* context) {
  auto* owner = static_cast<sOwner*>(context);
  int call = owner->keyCalls++;
  owner->keyNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  int after = owner->keyAfterBlocks.load();
  return after >= 0 && call >= after ? 1 : 0;
}

// The fixtures are made once per test program: ffmpeg takes longer than most cases.
struct sFixtures {
  std::string dir;
  Bytes stereo30;    // 30 s, 44.1 kHz stereo, one index before the fragments
  Bytes stereo30Adts;
  Bytes mono12;      // 12 s, 48 kHz mono
  Bytes mono12Adts;
  Bytes plainAdts;   // not MP4 at all
};

const sFixtures& fixtures() {
  static sFixtures made = [] {
    sFixtures f;
    char pattern[] = "/tmp/aacdemux-XXXXXX";
    f.dir = mkdtemp(pattern);
    auto make = [&](const std::string& name, int seconds, int rate, int channels, Bytes& m4a, Bytes& adts) {
      std::string path = f.dir + "/" + name + ".m4a", copy = f.dir + "/" + name + ".aac";
      EXPECT_TRUE(makeFragmentedM4a(path, seconds, rate, channels));
      EXPECT_TRUE(makeAdtsCopy(path, copy));
      m4a = readHostFile(path);
      adts = readHostFile(copy);
    };
    make("stereo30", 30, 44100, 2, f.stereo30, f.stereo30Adts);
    make("mono12", 12, 48000, 1, f.mono12, f.mono12Adts);
    f.plainAdts = f.mono12Adts;
    std::filesystem::remove_all(f.dir);
    return f;
  }();
  return made;
}

class cAacDemuxerTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("VOCAMOR_AUDIO", "null", 1);
    // Playback runs five times faster than the host clock; positions are what is checked.
    clock_set_time_scale(5);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    ASSERT_FALSE(fixtures().stereo30.empty());
    m_demuxer = std::make_unique<cAacDemuxer>(&m_owner, "test demuxer");
    m_demuxer->setLogCallback(ownerLog, &m_owner);
  }

  void TearDown() override {
    m_demuxer.reset();
    BASS_Free();
  }

  // Serves the resource, throttled so that playback starts while it still downloads.
  std::string serve(const Bytes& bytes, size_t bytesPerSecond = 96 * 1024) {
    m_server.serve("/audio.m4a", std::string(bytes.begin(), bytes.end()), "audio/mp4");
    if (bytesPerSecond) m_server.throttle("/audio.m4a", bytesPerSecond);
    return m_server.url("/audio.m4a");
  }

  bool open(const std::string& url, uint64_t knownSize) {
    return m_demuxer->open_url(url.c_str(), kTempPath, nullptr, {}, 0, knownSize);
  }

  Bytes written() {
    std::string bytes = m_root.readFile(kTempDevicePath);
    return Bytes(bytes.begin(), bytes.end());
  }

  // The ADTS frame of the written file that holds the byte; (0, 0) when none does.
  std::pair<size_t, size_t> frameHolding(uint64_t byte) {
    for (auto frame : adtsFrames(written()))
      if (byte >= frame.first && byte < frame.first + frame.second) return frame;
    return {0, 0};
  }

  int64_t msToBytes(int64_t ms) { return static_cast<int64_t>(static_cast<double>(ms) * m_demuxer->bitrate() * 0.125); }

  // The stream starts at the frame that holds the byte of `ms`, and the play time counts from
  // there (it has moved on a little by the time it is read).
  void expectStartsAt(int64_t ms) {
    auto frame = frameHolding(static_cast<uint64_t>(msToBytes(ms)));
    ASSERT_NE(frame.second, 0u) << ms;
    EXPECT_EQ(m_demuxer->streamStartOffset(), frame.first) << ms;
    int64_t now = m_demuxer->playtime();
    EXPECT_GE(now, ms - 100) << ms;
    EXPECT_LT(now, ms + 3000) << ms;
  }

  bool playsBeyond(int64_t ms) {
    return waitForDemuxer([&] { return m_demuxer->isPlaying() && m_demuxer->playtime() > ms; });
  }

  std::string log() {
    std::lock_guard<std::mutex> lock(m_owner.mutex);
    return m_owner.log;
  }

  cTempDeviceRoot m_root;
  cFakeHttpServer m_server;
  sOwner m_owner;
  std::unique_ptr<cAacDemuxer> m_demuxer;
};

TEST_F(cAacDemuxerTest, PauseAndResumeKeepThePosition) {
  ASSERT_TRUE(open(serve(fixtures().stereo30), fixtures().stereo30.size()));
  EXPECT_TRUE(m_demuxer->isStarted());
  ASSERT_TRUE(m_demuxer->play(0));
  // The first play opens the file's start without the frame index.
  EXPECT_EQ(m_demuxer->streamStartOffset(), 0u);
  ASSERT_TRUE(playsBeyond(1000));

  int64_t paused = m_demuxer->pause();
  EXPECT_GT(paused, 1000);
  EXPECT_TRUE(m_demuxer->isPaused());
  EXPECT_FALSE(m_demuxer->isPlaying());
  EXPECT_EQ(m_demuxer->playtime(), paused);

  m_demuxer->resume();
  EXPECT_FALSE(m_demuxer->isPaused());
  EXPECT_GE(m_demuxer->playtime(), paused);
  ASSERT_TRUE(playsBeyond(paused + 500));

  // A pause after a seek tells the time from the track's start, so play resumes there.
  ASSERT_TRUE(m_demuxer->seekRelative(4000));
  int64_t afterSeek = m_demuxer->pause();
  EXPECT_GE(afterSeek, paused + 4000);
  m_demuxer->close_bass();
  ASSERT_TRUE(m_demuxer->play(afterSeek));
  expectStartsAt(afterSeek);
}

TEST_F(cAacDemuxerTest, PlayAtATimeStartsAtTheFrameHoldingItsByte) {
  ASSERT_TRUE(open(serve(fixtures().stereo30), fixtures().stereo30.size()));
  for (int64_t ms : {7000, 2500, 12000}) {
    ASSERT_TRUE(m_demuxer->play(ms)) << ms;
    ASSERT_GE(m_demuxer->bitrate(), 1.0f);
    expectStartsAt(ms);
    ASSERT_TRUE(playsBeyond(ms + 300)) << ms;
  }
}

TEST_F(cAacDemuxerTest, SeeksStopFifteenSecondsBeforeTheEstimatedEnd) {
  uint64_t size = fixtures().stereo30.size();
  ASSERT_TRUE(open(serve(fixtures().stereo30), size));
  EXPECT_FALSE(m_demuxer->seekRelative(1000));  // no stream yet
  ASSERT_TRUE(m_demuxer->play(0));
  ASSERT_TRUE(playsBeyond(200));

  ASSERT_TRUE(m_demuxer->seekRelative(10 * 60 * 1000));
  int64_t estimatedEnd = static_cast<int64_t>(size * 8) / static_cast<int64_t>(m_demuxer->bitrate());
  ASSERT_GT(estimatedEnd, 25000);
  expectStartsAt(estimatedEnd - 15000);
  // Backwards beyond the start lands at the start.
  ASSERT_TRUE(m_demuxer->seekRelative(-10 * 60 * 1000));
  EXPECT_EQ(m_demuxer->streamStartOffset(), 0u);
  EXPECT_TRUE(playsBeyond(200));
}

TEST_F(cAacDemuxerTest, ShortStreamsRefuseEverySeek) {
  ASSERT_TRUE(open(serve(fixtures().mono12), fixtures().mono12.size()));
  ASSERT_TRUE(m_demuxer->play(0));
  ASSERT_TRUE(playsBeyond(200));
  EXPECT_FALSE(m_demuxer->seekRelative(1000));
  EXPECT_FALSE(m_demuxer->seekRelative(-1000));
  EXPECT_TRUE(m_demuxer->isPlaying());
}

TEST_F(cAacDemuxerTest, PlayRangeStopsTwoSecondsOfPlaybackOn) {
  EXPECT_FALSE(m_demuxer->setPlayTime2Sec());  // no stream
  ASSERT_TRUE(open(serve(fixtures().stereo30), fixtures().stereo30.size()));
  ASSERT_TRUE(m_demuxer->play(3000));
  ASSERT_TRUE(playsBeyond(3300));

  int64_t armed = m_demuxer->playtime();
  ASSERT_TRUE(m_demuxer->setPlayTime2Sec());
  EXPECT_TRUE(m_demuxer->isPlayRangePending());
  ASSERT_TRUE(waitForDemuxer([&] { return !m_demuxer->isPlayRangePending(); }));
  ASSERT_TRUE(waitForDemuxer([&] { return !m_demuxer->isPlaying(); }));
  int64_t stopped = m_demuxer->playtime();
  EXPECT_GE(stopped, armed + 2000);
  EXPECT_LT(stopped, armed + 3000);

  // A removed range no longer stops playback.
  m_demuxer->resume();
  ASSERT_TRUE(m_demuxer->setPlayTime2Sec());
  m_demuxer->unsetPlayTime2Sec();
  EXPECT_FALSE(m_demuxer->isPlayRangePending());
  EXPECT_TRUE(playsBeyond(stopped + 2500));
}

TEST_F(cAacDemuxerTest, DownloadGivesFfmpegsAdtsFrames) {
  const Bytes& stereo = fixtures().stereo30;
  const Bytes& mono = fixtures().mono12;
  m_server.serve("/stereo.m4a", std::string(stereo.begin(), stereo.end()));
  m_server.serve("/mono.m4a", std::string(mono.begin(), mono.end()));
  m_server.serve("/nohead.m4a", std::string(mono.begin(), mono.end()));
  m_server.refuseHead("/nohead.m4a");
  const std::string monoRange = "bytes=0-" + std::to_string(mono.size() - 1);
  struct sCase {
    const char* name;
    std::string path;
    const Bytes& source;
    const Bytes& adts;
    uint64_t knownSize;
    std::vector<std::string> requests;  // method and Range of each request
    uint64_t progressTotal;             // the total the progress function is told
  };
  const sCase cases[] = {
      {"stereo, size known", "/stereo.m4a", stereo, fixtures().stereo30Adts, stereo.size(),
       {"GET bytes=0-" + std::to_string(stereo.size() - 1)}, stereo.size()},
      {"mono 48 kHz, size from HEAD", "/mono.m4a", mono, fixtures().mono12Adts, cAacDemuxer::kUnknownSize,
       {"HEAD ", "GET " + monoRange}, mono.size()},
      // A known size of 0 is not unknown: no HEAD, and the range stays open.
      {"size 0", "/mono.m4a", mono, fixtures().mono12Adts, 0, {"GET bytes=0-"}, 0},
      // A failed HEAD is no error; the range stays open.
      {"HEAD refused", "/nohead.m4a", mono, fixtures().mono12Adts, cAacDemuxer::kUnknownSize,
       {"HEAD ", "GET bytes=0-"}, 0},
  };
  for (const sCase& c : cases) {
    size_t before = m_server.requestCount();
    m_demuxer->setCallbacks(ownerProgress, nullptr, ownerKey);
    ASSERT_TRUE(open(m_server.url(c.path), c.knownSize)) << c.name;
    EXPECT_EQ(m_demuxer->download(), 1) << c.name << "\n" << log();
    std::vector<Bytes> expected = frameBytes(c.adts);
    std::vector<Bytes> got = frameBytes(written());
    ASSERT_GT(expected.size(), 100u);
    EXPECT_TRUE(got == expected) << c.name << ": " << got.size() << " frames of " << expected.size();
    m_demuxer->close();
    EXPECT_FALSE(m_demuxer->isStarted());

    std::vector<cFakeHttpServer::Request> requests = m_server.requests();
    std::vector<std::string> seen;
    for (size_t i = before; i < requests.size(); ++i) seen.push_back(requests[i].method + " " + requests[i].range);
    EXPECT_EQ(seen, c.requests) << c.name;
    std::lock_guard<std::mutex> lock(m_owner.mutex);
    if (c.progressTotal) {
      ASSERT_FALSE(m_owner.progress.empty()) << c.name;
      EXPECT_EQ(m_owner.progress.front(), std::make_pair(uint64_t{0}, c.progressTotal)) << c.name;
      EXPECT_EQ(m_owner.progress.back(), std::make_pair(uint64_t{c.source.size()}, c.progressTotal)) << c.name;
    }
    m_owner.progress.clear();
  }
}

TEST_F(cAacDemuxerTest, AReopenedDemuxerReadsTheIndexAgain) {
  // The second stream has another audio configuration, which only its own index tells.
  m_server.serve("/mono.m4a", std::string(fixtures().mono12.begin(), fixtures().mono12.end()));
  m_server.serve("/stereo.m4a", std::string(fixtures().stereo30.begin(), fixtures().stereo30.end()));
  struct sRound {
    std::string url;
    const Bytes& source;
    const Bytes& adts;
  };
  const sRound rounds[] = {{m_server.url("/mono.m4a"), fixtures().mono12, fixtures().mono12Adts},
                           {m_server.url("/stereo.m4a"), fixtures().stereo30, fixtures().stereo30Adts},
                           {m_server.url("/mono.m4a"), fixtures().mono12, fixtures().mono12Adts}};
  m_demuxer->setCallbacks(nullptr, nullptr, ownerKey);
  int round = 0;
  for (const sRound& r : rounds) {
    ASSERT_TRUE(open(r.url, r.source.size())) << round;
    EXPECT_FALSE(open(r.url, r.source.size())) << round;  // a worker exists
    EXPECT_EQ(m_demuxer->download(), 1) << round << "\n" << log();
    // The file holds this stream alone, also after a longer one.
    EXPECT_TRUE(frameBytes(written()) == frameBytes(r.adts)) << round;
    m_demuxer->close();
    ++round;
  }
}

TEST_F(cAacDemuxerTest, AKeyOrCloseStopsTheTransfer) {
  std::string url = serve(fixtures().stereo30, 32 * 1024);
  m_demuxer->setCallbacks(nullptr, nullptr, ownerKey);

  // A key after a few blocks, once the server has answered 206.
  m_owner.keyAfterBlocks = 5;
  ASSERT_TRUE(open(url, fixtures().stereo30.size()));
  EXPECT_EQ(m_demuxer->download(), 0) << log();
  EXPECT_EQ(m_demuxer->workerOutcome(), cAacDemuxer::eOutcomeStopped);
  EXPECT_LT(written().size(), fixtures().stereo30Adts.size());
  m_demuxer->close();

  // close during the transfer.
  m_owner.keyAfterBlocks = -1;
  m_server.serve("/other.m4a", std::string(fixtures().stereo30.begin(), fixtures().stereo30.end()));
  m_server.throttle("/other.m4a", 32 * 1024);
  ASSERT_TRUE(open(m_server.url("/other.m4a"), fixtures().stereo30.size()));
  ASSERT_TRUE(waitForDemuxer([&] { return m_demuxer->aacSize() > 0; }));
  m_demuxer->close();
  EXPECT_EQ(m_demuxer->workerOutcome(), cAacDemuxer::eOutcomeStopped);
  EXPECT_EQ(m_demuxer->download(), -1);  // no worker any more
}

TEST_F(cAacDemuxerTest, TheTransferRunsAtALowerPriorityThanItsStarter) {
  std::string url = serve(fixtures().stereo30, 32 * 1024);
  m_demuxer->setCallbacks(nullptr, nullptr, ownerKey);
  m_owner.keyAfterBlocks = 3;
  ASSERT_TRUE(open(url, fixtures().stereo30.size()));
  EXPECT_EQ(m_demuxer->download(), 0) << log();
  const int starter = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  EXPECT_EQ(m_owner.keyNice.load(), std::min(starter + 10, 19));
}

TEST_F(cAacDemuxerTest, TransfersThatCannotBePlayedEndInError) {
  m_server.fail("/missing.m4a", 404);
  m_server.serve("/plain.aac", std::string(fixtures().plainAdts.begin(), fixtures().plainAdts.end()));
  struct sCase {
    const char* name;
    std::string url;
    int outcome;
  };
  const sCase cases[] = {
      {"HTTP 404", m_server.url("/missing.m4a"), cAacDemuxer::eOutcomeHttpStatus},
      {"not fragmented MP4", m_server.url("/plain.aac"), cAacDemuxer::eOutcomeTransfer},
      {"no server", "http://127.0.0.1:1/none.m4a", cAacDemuxer::eOutcomeTransfer},
  };
  m_demuxer->setCallbacks(nullptr, nullptr, ownerKey);
  for (const sCase& c : cases) {
    ASSERT_TRUE(open(c.url, cAacDemuxer::kUnknownSize)) << c.name;
    EXPECT_EQ(m_demuxer->download(), -1) << c.name;
    EXPECT_EQ(m_demuxer->workerOutcome(), c.outcome) << c.name;
    m_demuxer->close();
    // Nothing to play: play gives up once the worker has ended.
    EXPECT_FALSE(m_demuxer->play(0)) << c.name;
  }
}

TEST_F(cAacDemuxerTest, TheBreakFunctionEndsWaitsAndPlayback) {
  ASSERT_TRUE(open(serve(fixtures().stereo30, 16 * 1024), fixtures().stereo30.size()));
  m_demuxer->setCallbacks(nullptr, ownerBreak, nullptr);
  ASSERT_TRUE(m_demuxer->play(0));
  ASSERT_TRUE(waitForDemuxer([&] { return m_demuxer->isPlaying(); }));
  m_owner.breakNow = 1;
  EXPECT_FALSE(m_demuxer->isPlaying());
  // play gives up its wait for data at once.
  EXPECT_FALSE(m_demuxer->play(25000));
  m_demuxer->close();
}

} // namespace
