// The live HLS reader against the fake HLS server's segments: which segments it takes, in what
// order it hands their bytes on, what it does with failed segments, and BASS streams of ADTS and
// transport-stream stations. Where a test is about which segments are taken, the test sets
// each playlist the server answers itself, so that how late a busy host first asks does not
// change what is offered; the server's own sliding playlist is kept for what needs it to move.
// The queue rules without the network are fed from memory.
#include "streaming/hls/HlsLiveReader.h"

#include "platform/bass/tests/bass_test_support.h"
#include "platform/clock/clock.h"
#include "testsupport/cFakeHlsServer.h"
#include "testsupport/media_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The program's clock runs this much faster in the tests that wait for program time to pass (the
// playlist asked for again, playback, the open wait running out). The others keep the host's
// pace: there a busy host's slowness in fetching and cutting segments would otherwise eat the
// open wait, which is program time.
constexpr unsigned kScale = 8;

// Reads the reader on a thread of its own, as BASS does, and keeps what it delivered.
class cReaderPump {
public:
  explicit cReaderPump(HlsLiveReader& reader) : m_reader(reader), m_thread([this] { run(); }) {}
  ~cReaderPump() {
    m_reader.stop();
    m_thread.join();
  }
  std::string delivered() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
  }
  size_t deliveredSize() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes.size();
  }

private:
  void run() {
    char block[4000];
    for (;;) {
      DWORD got = m_reader.read(block, sizeof block);
      if (got == 0 || got == static_cast<DWORD>(-1)) return;
      std::lock_guard<std::mutex> guard(m_lock);
      m_bytes.append(block, got);
    }
  }

  HlsLiveReader& m_reader;
  std::mutex m_lock;
  std::string m_bytes;
  std::thread m_thread;
};

class HlsLiveReaderTest : public bass_test::cBassTest {
protected:
  void TearDown() override {
    clock_set_time_scale(1);
    bass_test::cBassTest::TearDown();
  }

  std::string bodies(int64_t from, int64_t to) {
    std::string all;
    for (int64_t sequence = from; sequence <= to; ++sequence) all += m_server.segmentBody(sequence);
    return all;
  }

  // Answers `path` with a live playlist of `window` of the server's segments from `head` on, as
  // the sliding playlist would at that moment; serving the path again moves it on. Its URL.
  std::string servePlaylist(const std::string& path, int64_t head, int window) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                       std::to_string(head) + "\n";
    for (int64_t sequence = head; sequence < head + window; ++sequence)
      text += "#EXTINF:1.000000,\n" + m_server.segmentPath(sequence).substr(1) + "\n";
    m_server.http().serve(path, text, "application/vnd.apple.mpegurl");
    return m_server.http().url(path);
  }
  size_t requests(const std::string& path) { return m_server.http().count("GET", path); }

  cFakeHlsServer m_server{kScale};
};

TEST_F(HlsLiveReaderTest, TheFirstPlaylistQueuesAllButItsFirstSegment) {
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 4, 0));
  const std::string url = servePlaylist("/still.m3u8", 0, 4);
  HlsLiveReader reader(url, "agent/1");
  ASSERT_TRUE(reader.startPlaylist());
  cReaderPump pump(reader);
  const std::string expected = bodies(1, 3);
  ASSERT_TRUE(bass_test::waitFor([&] { return pump.deliveredSize() >= expected.size(); }));
  EXPECT_TRUE(pump.delivered() == expected) << "segments 1 to 3 whole, in order, nothing else";
  EXPECT_EQ(m_server.segmentRequests(0), 0u);
  for (int64_t sequence = 1; sequence <= 3; ++sequence) EXPECT_EQ(m_server.segmentRequests(sequence), 1u);
  EXPECT_EQ(reader.baseUrl() + "/still.m3u8", url);
  EXPECT_EQ(m_server.http().requests().front().header("User-Agent"), "agent/1");
}

// Names sort "seg10" before "seg9": only sequence numbers tell the new segments. The playlist
// moves on once the reader has taken what it offered, seg9 last, so that seg10 comes in a later
// playlist than seg9.
TEST_F(HlsLiveReaderTest, PlaybackGoesOnFromSeg9ToSeg10) {
  clock_set_time_scale(kScale);
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 4, 7));
  ASSERT_EQ(m_server.segmentPath(10), "/seg10.aac");
  HlsLiveReader reader(servePlaylist("/moving.m3u8", 7, 3), "");
  ASSERT_TRUE(reader.startPlaylist());
  cReaderPump pump(reader);
  ASSERT_TRUE(bass_test::waitFor([&] { return reader.lastTakenSequence() == 9u; }));
  servePlaylist("/moving.m3u8", 8, 4);
  ASSERT_TRUE(bass_test::waitFor([&] { return reader.lastTakenSequence() == 11u; }));
  servePlaylist("/moving.m3u8", 9, 4);
  const std::string expected = bodies(8, 12);
  ASSERT_TRUE(bass_test::waitFor([&] { return pump.deliveredSize() >= expected.size(); }));
  EXPECT_TRUE(pump.delivered() == expected);
  EXPECT_EQ(m_server.segmentRequests(10), 1u);
  EXPECT_EQ(reader.lastTakenSequence(), 12u);
}

TEST_F(HlsLiveReaderTest, AnUnchangedPlaylistIsNotParsedAgain) {
  clock_set_time_scale(kScale);
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 4, 0));
  m_server.freeze(true);
  HlsLiveReader reader(m_server.playlistUrl(), "");
  ASSERT_TRUE(reader.startPlaylist());
  cReaderPump pump(reader);
  ASSERT_TRUE(bass_test::waitFor([&] { return m_server.playlistRequests() >= 3; }));
  EXPECT_EQ(reader.parseCount(), 1u);
  EXPECT_EQ(reader.targetDuration(), 1);
  m_server.freeze(false);
  EXPECT_TRUE(bass_test::waitFor([&] { return reader.parseCount() >= 2; }));
}

// Redirects are not followed: the segment fails and neither its answer nor its target's body
// reaches BASS in its place.
TEST_F(HlsLiveReaderTest, ARedirectFailsTheSegment) {
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 4, 0));
  m_server.redirectSegment(2);
  HlsLiveReader reader(servePlaylist("/still.m3u8", 0, 4), "");
  ASSERT_TRUE(reader.startPlaylist());
  cReaderPump pump(reader);
  const std::string expected = m_server.segmentBody(1) + m_server.segmentBody(3);
  ASSERT_TRUE(bass_test::waitFor([&] { return pump.deliveredSize() >= expected.size(); }));
  ASSERT_TRUE(bass_test::waitFor([&] { return reader.queuedCount() == 0; }));
  EXPECT_TRUE(pump.delivered() == expected);
  EXPECT_EQ(m_server.segmentRequests(2), 1u);
  EXPECT_EQ(m_server.segmentRequests(3), 1u);
}

TEST_F(HlsLiveReaderTest, ASegmentOverTheBoundFailsLikeAFailedTransfer) {
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 3, 0));
  m_server.http().serve("/big.aac", std::string(HlsLiveReader::kMaxSegmentBytes + 1, '\xff'));
  m_server.http().serve("/big.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\nseg0.aac\nbig.aac\nseg1.aac\n");
  HlsLiveReader reader(m_server.http().url("/big.m3u8"), "");
  ASSERT_TRUE(reader.startPlaylist());
  cReaderPump pump(reader);
  const std::string expected = m_server.segmentBody(1);
  ASSERT_TRUE(bass_test::waitFor([&] { return pump.deliveredSize() >= expected.size(); }));
  ASSERT_TRUE(bass_test::waitFor([&] { return reader.queuedCount() == 0; }));
  EXPECT_TRUE(pump.delivered() == expected);
}

// Freeing the stream while BASS's feeding thread waits in a read for a segment that does not
// come: the close procedure ends the wait.
TEST_F(HlsLiveReaderTest, StopWhileAReadWaitsFreesTheStream) {
  clock_set_time_scale(kScale);
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 3, 0));
  const std::string url = servePlaylist("/still.m3u8", 0, 3);
  int error = 0;
  HSTREAM stream = BASS_StreamCreateHLS(url.c_str(), 0, "agent", &error);
  ASSERT_NE(stream, 0u) << error;
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  // Two segments came; once most of them has played and the playlist was asked for again
  // twice, the feeding thread sits in a read that waits for a third.
  const QWORD played = BASS_ChannelSeconds2Bytes(stream, 1.5);
  ASSERT_TRUE(bass_test::waitFor([&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) >= played; }));
  const size_t asked = requests("/still.m3u8");
  ASSERT_TRUE(bass_test::waitFor([&] { return requests("/still.m3u8") >= asked + 2; }));
  EXPECT_EQ(m_server.segmentRequests(3), 0u);
  auto freed = std::async(std::launch::async, [stream] { return BASS_StreamFree(stream); });
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(freed.get());
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
}

// BASS reads while the stream is created, where nothing could stop a wait: a station that
// delivers nothing is given up after a bound and the caller gets BASS's error.
TEST_F(HlsLiveReaderTest, AStationThatDeliversNothingFailsToOpen) {
  clock_set_time_scale(kScale);
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 3, 0));
  m_server.http().fail("/gone.m3u8", 404);
  // One segment only: playback would start at the next one, which never comes.
  m_server.http().serve("/one.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\nseg0.aac\n");
  for (const char* path : {"/gone.m3u8", "/one.m3u8"}) {
    int error = 0;
    HSTREAM stream = BASS_StreamCreateHLS(m_server.http().url(path).c_str(), BASS_STREAM_DECODE, "", &error);
    if (stream != 0) BASS_StreamFree(stream);
    EXPECT_EQ(stream, 0u) << path;
    EXPECT_NE(error, 0) << path;
  }
}

// A transport-stream station decodes as ffmpeg decodes the same segments joined: the reader
// takes the first audio stream out of each segment and leaves nothing out at the joins.
TEST_F(HlsLiveReaderTest, ATransportStreamStationPlaysWithoutGapsAtTheJoins) {
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eTs, 14, 8, 2));
  int error = 0;
  HSTREAM stream = BASS_StreamCreateHLS(servePlaylist("/ts.m3u8", 2, 8).c_str(), BASS_STREAM_DECODE, "", &error);
  ASSERT_NE(stream, 0u) << error;
  bass_test::sFreeAtExit guard{stream};
  const std::string joined = fixture("joined.ts");
  bass_test::writeFile(joined, bodies(3, 7));
  std::vector<int16_t> reference = decodePcm(joined);
  ASSERT_GT(reference.size(), 4u * 44100);
  std::string pcm;
  std::vector<char> block(8192);
  while (pcm.size() < reference.size() * 2) {
    DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
    ASSERT_NE(got, static_cast<DWORD>(-1)) << "the stream ended after " << pcm.size() << " bytes";
    pcm.append(block.data(), got);
  }
  const int16_t* samples = reinterpret_cast<const int16_t*>(pcm.data());
  size_t differing = 0;
  for (size_t at = 0; at < reference.size(); ++at)
    if (std::abs(samples[at] - reference[at]) > 2) ++differing;
  EXPECT_EQ(differing, 0u);
}

// A playlist that is never valid costs the server one request a second at most, not one a
// read pass. Program time is counted by the clock, which runs fast here.
TEST_F(HlsLiveReaderTest, ARefusedPlaylistIsAskedForOnceASecond) {
  clock_set_time_scale(kScale);
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 4, 3, 0));
  HlsLiveReader reader(m_server.serveRefused(), "");
  const uint32_t started = GetTickCount();
  ASSERT_TRUE(reader.startPlaylist());
  cReaderPump pump(reader);
  ASSERT_TRUE(bass_test::waitFor([&] { return requests("/refused.m3u8") >= 4; }));
  const uint32_t elapsed = GetTickCount() - started;
  EXPECT_GE(elapsed, 3 * HlsLiveReader::kRetryRefusedMs) << requests("/refused.m3u8") << " requests";
  EXPECT_EQ(reader.parseCount(), 1u) << "the same body is not parsed again";
  EXPECT_EQ(pump.deliveredSize(), 0u);
}

// The open waits for a station that yields nothing; the caller's break check ends the wait
// wherever it stands: the playlist unanswered, refused, too short to start, or its segment slow.
TEST_F(HlsLiveReaderTest, TheBreakCheckEndsTheOpenWherever) {
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 3, 0));
  m_server.http().serve("/one.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\nseg0.aac\n");
  m_server.http().serve("/slow.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\nseg0.aac\nslow.aac\n");
  m_server.http().serve("/slow.aac", std::string(100000, '\xff'));
  m_server.http().throttle("/slow.aac", 100);
  m_server.holdPlaylist(true);
  const struct {
    const char* label;
    std::string url;
    std::function<bool()> reached;
  } cases[] = {
      {"playlist unanswered", m_server.playlistUrl(), [&] { return m_server.playlistRequests() >= 1; }},
      {"playlist refused", m_server.serveRefused(), [&] { return requests("/refused.m3u8") >= 2; }},
      {"one segment", m_server.http().url("/one.m3u8"), [&] { return requests("/one.m3u8") >= 2; }},
      {"slow segment", m_server.http().url("/slow.m3u8"), [&] { return requests("/slow.aac") >= 1; }},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.label);
    struct sBreak {
      std::atomic<bool> pressed{false};
      std::atomic<int> asked{0};
    } state;
    auto check = [](void* user) {
      auto* pressed = static_cast<sBreak*>(user);
      ++pressed->asked;
      return pressed->pressed.load();
    };
    auto opened = std::async(std::launch::async, [&] {
      int error = 0;
      bool broken = false;
      HSTREAM stream = BASS_StreamCreateHLS(entry.url.c_str(), BASS_STREAM_DECODE, "", &error, check, &state, &broken);
      if (stream != 0) BASS_StreamFree(stream);
      return std::make_pair(stream, broken);
    });
    ASSERT_TRUE(bass_test::waitFor(entry.reached));
    const int askedBefore = state.asked;
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "still opening";
    state.pressed = true;
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [stream, broken] = opened.get();
    EXPECT_EQ(stream, 0u);
    EXPECT_TRUE(broken);
    EXPECT_GT(askedBefore, 0) << "asked while waiting";
  }
  m_server.holdPlaylist(false);
}

// A master playlist on a server: its relative variant is fetched from beside it and plays.
TEST_F(HlsLiveReaderTest, AFetchedMasterWithRelativeVariantsPlays) {
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, 14, 4, 0));
  int error = 0;
  HSTREAM stream = BASS_StreamCreateHLS(m_server.serveMaster().c_str(), BASS_STREAM_DECODE, "", &error);
  ASSERT_NE(stream, 0u) << error;
  bass_test::sFreeAtExit guard{stream};
  // Seconds of the live variant decode without an end, the playlist asked for again meanwhile.
  clock_set_time_scale(kScale);
  std::vector<char> block(8192);
  size_t decoded = 0;
  const size_t wanted = 6 * 44100 * 2;
  while (decoded < wanted) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
    ASSERT_NE(got, static_cast<DWORD>(-1)) << "the stream ended after " << decoded << " bytes";
    decoded += got;
  }
  EXPECT_GE(requests("/master/lo/index.m3u8"), 2u);
  EXPECT_EQ(requests("/master/hi/index.m3u8"), 0u);
}

// A whole playlist longer than the queue: every segment reaches BASS, from the first, and the
// stream then ends.
TEST_F(HlsLiveReaderTest, AWholePlaylistPlaysToItsEnd) {
  const int count = static_cast<int>(HlsLiveReader::kMaxQueuedSegments) + 8;
  ASSERT_TRUE(m_server.start(cFakeHlsServer::eAdts, count, 4, 0));
  HlsLiveReader reader(m_server.serveVod(), "");
  ASSERT_TRUE(reader.startPlaylist());
  std::string delivered;
  char block[4000];
  for (DWORD got; (got = reader.read(block, sizeof block)) != 0;) delivered.append(block, got);
  EXPECT_TRUE(delivered == bodies(0, count - 1)) << delivered.size() << " bytes";
  EXPECT_EQ(requests("/vod.m3u8"), 1u);
  for (int64_t sequence = 0; sequence < count; ++sequence) EXPECT_EQ(m_server.segmentRequests(sequence), 1u);
}

// Without the network: the queue rules over playlists and segment bodies fed from memory.
std::string playlist(int64_t sequence, const std::vector<std::string>& names, const std::string& extra = "") {
  std::string text = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(sequence) + "\n" + extra;
  for (const std::string& name : names) text += "#EXTINF:1,\n" + name + "\n";
  return text;
}

size_t readAll(HlsLiveReader& reader, std::string& into, size_t piece = 7) {
  std::vector<char> block(piece);
  size_t total = 0;
  for (size_t got; (got = reader.readReady(block.data(), piece)) > 0; total += got) into.append(block.data(), got);
  return total;
}

TEST(HlsLiveReaderQueue, SegmentsAreTakenBySequenceNumber) {
  HlsLiveReader reader("http://host/live/index.m3u8", "", false);
  EXPECT_EQ(reader.baseUrl(), "http://host/live");
  EXPECT_TRUE(reader.feedPlaylist(playlist(9, {"seg9.ts"}, "#EXT-X-TARGETDURATION:4\n")));
  EXPECT_EQ(reader.queuedCount(), 0u) << "a single segment is where playback starts";
  EXPECT_EQ(reader.targetDuration(), 4);
  EXPECT_TRUE(reader.feedPlaylist(playlist(9, {"seg9.ts", "seg10.ts", "seg11.ts"})));
  EXPECT_EQ(reader.queuedCount(), 2u);
  EXPECT_EQ(reader.lastTakenSequence(), 11u);
  EXPECT_EQ(reader.targetDuration(), -1) << "asked again after ten seconds";
  // Older sequences are not taken again, whatever their names.
  EXPECT_TRUE(reader.feedPlaylist(playlist(8, {"zzz.ts", "seg9.ts"})));
  EXPECT_EQ(reader.queuedCount(), 2u);
  EXPECT_FALSE(reader.feedPlaylist(playlist(8, {"zzz.ts", "seg9.ts"}))) << "unchanged: not parsed";
  EXPECT_TRUE(reader.feedPlaylist("#EXTM3U\r\nseg99.ts\n"));
  EXPECT_EQ(reader.lastTakenSequence(), 11u) << "a refused playlist changes nothing";
  EXPECT_FALSE(reader.feedPlaylist("#EXTM3U\r\nseg99.ts\n"));
}

// Whatever the first sequence number, the second segment offered is queued and the next
// playlist goes on from it; a negative number refuses the playlist.
TEST(HlsLiveReaderQueue, EverySequenceNumberOf64BitsIsFollowed) {
  const struct {
    const char* text;
    std::optional<uint64_t> first;
  } cases[] = {
      {"0", 0u}, {"2147483648", 2147483648u}, {"3000000000", 3000000000u}, {"4294967301", 4294967301u},
      {"18446744073709551613", UINT64_MAX - 2}, {"-5", std::nullopt},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    HlsLiveReader reader("http://host/live.m3u8", "", false);
    const std::string header = std::string("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:") + entry.text + "\n";
    reader.feedPlaylist(header + "a\nb\n");
    if (!entry.first) {
      EXPECT_EQ(reader.lastTakenSequence(), std::nullopt);
      EXPECT_EQ(reader.queuedCount(), 0u);
      continue;
    }
    const uint64_t first = *entry.first;
    EXPECT_EQ(reader.lastTakenSequence(), first + 1);
    ASSERT_EQ(reader.queuedCount(), 1u);
    reader.feedPlaylist("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first + 1) + "\nb\nc\n");
    EXPECT_EQ(reader.lastTakenSequence(), first + 2);
    ASSERT_TRUE(reader.feedSegment(first + 1, "B"));
    ASSERT_TRUE(reader.feedSegment(first + 2, "C"));
    std::string out;
    readAll(reader, out);
    EXPECT_EQ(out, "BC");
  }
}

// The last number of all has no successor: segments after it are not taken.
TEST(HlsLiveReaderQueue, TheLastSequenceNumberEndsTheSegmentsTaken) {
  HlsLiveReader reader("http://host/live.m3u8", "", false);
  reader.feedPlaylist("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551614\na\nb\nc\n");
  EXPECT_EQ(reader.lastTakenSequence(), UINT64_MAX);
  EXPECT_EQ(reader.queuedCount(), 1u);
  reader.feedPlaylist("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\nb\nc\n");
  EXPECT_EQ(reader.lastTakenSequence(), UINT64_MAX);
  EXPECT_EQ(reader.queuedCount(), 1u);
  ASSERT_TRUE(reader.feedSegment(UINT64_MAX, "B"));
  std::string out;
  readAll(reader, out);
  EXPECT_EQ(out, "B");
}

TEST(HlsLiveReaderQueue, TheHeadSegmentIsDeliveredWholeBeforeTheNext) {
  HlsLiveReader reader("http://host/live.m3u8", "", false);
  reader.feedPlaylist(playlist(0, {"a", "b", "c", "d"}));
  ASSERT_TRUE(reader.feedSegment(3, std::string(20, 'C')));
  ASSERT_TRUE(reader.feedSegment(2, std::string(30, 'B')));
  std::string out;
  EXPECT_EQ(readAll(reader, out), 0u) << "the head is still downloading";
  EXPECT_EQ(reader.oldestDownloadingSequence(), 1u);
  ASSERT_TRUE(reader.feedSegment(1, std::string(25, 'A')));
  EXPECT_EQ(reader.oldestDownloadingSequence(), std::nullopt);
  EXPECT_FALSE(reader.feedSegment(1, "again")) << "an ended transfer does not end again";
  readAll(reader, out);
  EXPECT_EQ(out, std::string(25, 'A') + std::string(30, 'B') + std::string(20, 'C'));
  EXPECT_EQ(reader.queuedCount(), 0u);
}

TEST(HlsLiveReaderQueue, FailedSegments) {
  HlsLiveReader reader("http://host/live.m3u8", "", false);
  reader.feedPlaylist(playlist(0, {"a", "b", "c", "d", "e"}));
  // At the head a transfer error still hands on what came; an error answer's body is no audio;
  // a body over the bound fails as a transfer error does, with nothing kept.
  ASSERT_TRUE(reader.feedSegment(1, "part", 18 /* partial file */, 200));
  ASSERT_TRUE(reader.feedSegment(2, "Not Found", 0, 404));
  ASSERT_TRUE(reader.feedSegment(3, std::string(HlsLiveReader::kMaxSegmentBytes + 1, 'x')));
  ASSERT_TRUE(reader.feedSegment(4, "fine"));
  std::string out;
  readAll(reader, out);
  EXPECT_EQ(out, "partfine");
}

// Reads out every segment queued, each body its sequence number's text; the numbers delivered.
std::string readOutQueued(HlsLiveReader& reader) {
  std::string out;
  while (std::optional<uint64_t> oldest = reader.oldestDownloadingSequence()) {
    if (!reader.feedSegment(*oldest, "<" + std::to_string(*oldest) + ">")) break;
    readAll(reader, out);
  }
  return out;
}

std::string sequenceTexts(uint64_t from, uint64_t to) {
  std::string all;
  for (uint64_t sequence = from; sequence <= to; ++sequence) all += "<" + std::to_string(sequence) + ">";
  return all;
}

// A full queue waits for room: the segments beyond the bound are taken as the queued ones are
// read out, none skipped, whether the playlist is asked for again or not.
TEST(HlsLiveReaderQueue, SegmentsBeyondTheBoundAreTakenAsRoomFrees) {
  HlsLiveReader reader("http://host/live.m3u8", "", false);
  const size_t count = HlsLiveReader::kMaxQueuedSegments + 10;
  std::vector<std::string> names;
  for (size_t at = 0; at < count; ++at) names.push_back("s" + std::to_string(at));
  reader.feedPlaylist(playlist(100, names, "#EXT-X-TARGETDURATION:4\n"));
  EXPECT_EQ(reader.queuedCount(), HlsLiveReader::kMaxQueuedSegments);
  EXPECT_EQ(reader.lastTakenSequence(), 100u + HlsLiveReader::kMaxQueuedSegments) << "none taken past the bound";
  EXPECT_EQ(readOutQueued(reader), sequenceTexts(101, 100 + count - 1));
  EXPECT_FALSE(reader.finished()) << "a live playlist goes on";
  // The next playlist, slid on by two, brings only what is new.
  names.push_back("new1");
  names.push_back("new2");
  reader.feedPlaylist(playlist(100, names, "#EXT-X-TARGETDURATION:4\n"));
  EXPECT_EQ(readOutQueued(reader), sequenceTexts(100 + count, 100 + count + 1));
}

// A whole playlist (a recording) plays from its first segment to its last, then the stream ends;
// it is not asked for again.
TEST(HlsLiveReaderQueue, AWholePlaylistIsReadFromItsFirstSegmentToItsEnd) {
  HlsLiveReader reader("http://host/vod/index.m3u8", "", false);
  std::string text = "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:1\n";
  for (int at = 0; at < 600; ++at) text += "#EXTINF:1,\nseg" + std::to_string(at) + ".aac\n";
  text += "#EXT-X-ENDLIST\n";
  ASSERT_TRUE(reader.feedPlaylist(text));
  EXPECT_FALSE(reader.finished());
  EXPECT_FALSE(reader.playlistDue(UINT32_MAX / 2)) << "a whole playlist does not change";
  EXPECT_EQ(readOutQueued(reader), sequenceTexts(0, 599));
  EXPECT_EQ(reader.lastTakenSequence(), 599u);
  EXPECT_TRUE(reader.finished());
}

// How long after a request the next one is due (the fed reader's last request started at tick 0).
TEST(HlsLiveReaderQueue, ThePlaylistIsAskedForAgainAfterItsWait) {
  const struct {
    const char* label;
    std::vector<std::string> bodies;
    uint32_t waitMs;
  } cases[] = {
      {"nothing fetched yet", {}, HlsLiveReader::kRetryRefusedMs},
      {"refused", {"# banner\n#EXTM3U\nseg0.ts\n"}, HlsLiveReader::kRetryRefusedMs},
      {"refused after one accepted", {playlist(0, {"a"}, "#EXT-X-TARGETDURATION:6\n"), "#EXTM3U\r\na\n"},
       HlsLiveReader::kRetryRefusedMs},
      {"target duration", {playlist(0, {"a"}, "#EXT-X-TARGETDURATION:6\n")}, 6000},
      {"target duration 0", {playlist(0, {"a"}, "#EXT-X-TARGETDURATION:0\n")}, HlsLiveReader::kRetryRefusedMs},
      {"no target duration", {playlist(0, {"a"})}, HlsLiveReader::kRetryWithoutTargetMs},
      {"master without variants", {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nrtmp://x/y\n"},
       HlsLiveReader::kRetryRefusedMs},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.label);
    HlsLiveReader reader("http://host/live.m3u8", "", false);
    for (const std::string& body : entry.bodies) reader.feedPlaylist(body);
    EXPECT_FALSE(reader.playlistDue(entry.waitMs - 1));
    EXPECT_TRUE(reader.playlistDue(entry.waitMs));
  }
}

// A master playlist is followed to its variant of the lowest bandwidth, named relative to the
// master's own address; the variant's segments are named relative to the variant.
TEST(HlsLiveReaderQueue, AMasterPlaylistLeadsToItsLowestVariant) {
  HlsLiveReader reader("http://host/radio/master.m3u8?key=1", "", false);
  ASSERT_TRUE(reader.feedPlaylist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=256000\nhi/index.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=48000\n../low/index.m3u8\n"));
  EXPECT_EQ(reader.playlistUrl(), "http://host/low/index.m3u8");
  EXPECT_EQ(reader.baseUrl(), "http://host/low");
  EXPECT_TRUE(reader.playlistDue(0)) << "the variant is asked for at once";
  EXPECT_EQ(reader.queuedCount(), 0u);
  // The variant's playlist may repeat the master's body: a master behind a master is followed too.
  ASSERT_TRUE(reader.feedPlaylist(playlist(5, {"a.aac", "b.aac"}, "#EXT-X-TARGETDURATION:2\n")));
  EXPECT_EQ(reader.targetDuration(), 2);
  ASSERT_EQ(reader.queuedCount(), 1u);
  ASSERT_TRUE(reader.feedSegment(6, "B"));
  std::string out;
  readAll(reader, out);
  EXPECT_EQ(out, "B");
}

TEST(HlsLiveReaderQueue, MastersLeadingToMastersEndAfterABound) {
  HlsLiveReader reader("http://host/m0.m3u8", "", false);
  for (int hop = 1; hop <= HlsLiveReader::kMaxMasterHops + 1; ++hop)
    reader.feedPlaylist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nm" + std::to_string(hop) + ".m3u8\n");
  EXPECT_EQ(reader.playlistUrl(), "http://host/m" + std::to_string(HlsLiveReader::kMaxMasterHops) + ".m3u8");
  EXPECT_FALSE(reader.playlistDue(HlsLiveReader::kRetryRefusedMs - 1));
}

TEST(HlsLiveReaderQueue, TransportStreamSegmentsAreDemultiplexedOthersPassUnchanged) {
  HlsLiveReader reader("http://host/live.m3u8", "", false);
  reader.feedPlaylist(playlist(0, {"a", "b", "c"}));
  // A transport stream without any programme leaves no audio; ADTS passes as it came.
  std::string ts(188 * 3, '\xff');
  for (size_t at = 0; at < ts.size(); at += 188) ts[at] = 0x47;
  const std::string adts = "\xff\xf1garbage";
  ASSERT_TRUE(reader.feedSegment(1, ts));
  ASSERT_TRUE(reader.feedSegment(2, adts));
  std::string out;
  readAll(reader, out);
  EXPECT_EQ(out, adts);
}

}  // namespace
