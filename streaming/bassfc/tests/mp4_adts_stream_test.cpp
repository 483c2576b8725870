// Fragmented M4A files made by ffmpeg, repacked to ADTS over memory and over the download cache:
// the frames are ffmpeg's own ADTS copy, the BASS stream plays the source's rate, channels,
// duration and pitch, a seek lands in the segment holding its time, and the video site's host
// selects this path in BASS_StreamCreateFileCache3.
#include "streaming/bassfc/FileCache.h"
#include "streaming/bassfc/Mp4AdtsReader.h"
#include "streaming/bassfc/isobmff_fc.h"
#include "streaming/bassfc/tests/filecache_fixture.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"
#include "testsupport/run_program.h"

#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "platform/bass/tests/bass_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using filecache_test::cFileCacheTest;

constexpr int kAdtsSeconds = 20;

struct sTrack {
  const char* name;
  int rate;
  int channels;
  eM4aLayout layout = eM4aGlobalIndex;
};

void PrintTo(const sTrack& track, std::ostream* out)
{
  *out << track.name;
}

// One source per kind of track, made once: the M4A, ffmpeg's ADTS copy and ffmpeg's decoding.
struct sSource {
  std::string m4a;
  std::string adts;
  std::string pcm;
};

const sSource& sourceOf(const sTrack& track)
{
  static std::map<std::string, sSource> sources;
  auto found = sources.find(track.name);
  if (found != sources.end()) return found->second;
  sSource& source = sources[track.name];
  std::string folder = (std::filesystem::temp_directory_path() / "mp4adts-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    ADD_FAILURE() << "no temporary folder";
    return source;
  }
  const std::string m4aPath = folder + "/source.m4a";
  const std::string adtsPath = folder + "/source.aac";
  EXPECT_TRUE(makeFragmentedM4a(m4aPath, kAdtsSeconds, track.rate, track.channels, track.layout));
  EXPECT_TRUE(makeAdtsCopy(m4aPath, adtsPath));
  source.m4a = bass_test::readFile(m4aPath);
  source.adts = bass_test::readFile(adtsPath);
  source.pcm = bass_test::run("ffmpeg -v error -i '" + m4aPath + "' -f s16le -");
  std::filesystem::remove_all(folder);
  return source;
}

// The frequency of channel 0 of 16-bit PCM, from its rising zero crossings between 2 s and 2 s
// before the end.
double pitchOf(const std::string& pcm, int rate, int channels)
{
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t frames = pcm.size() / 2 / size_t(channels);
  const size_t from = size_t(rate) * 2;
  const size_t to = frames - size_t(rate) * 2;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (samples[(i - 1) * size_t(channels)] < 0 && samples[i * size_t(channels)] >= 0) ++crossings;
  return crossings * double(rate) / double(to - from);
}

std::string readAdts(Mp4AdtsReader& reader)
{
  std::string out;
  std::vector<char> block(40000);
  for (long got; (got = reader.read(block.data(), uint32_t(block.size()))) > 0;) out.append(block.data(), size_t(got));
  return out;
}

// The cache's fixture with BASS initialised for decoding.
class cMp4AdtsBassTest : public cFileCacheTest {
protected:
  cMp4AdtsBassTest()
  {
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(1);
    m_bassReady = BASS_Init(-1, 44100, 0, nullptr, nullptr);
  }
  ~cMp4AdtsBassTest() override { BASS_Free(); }

  // An opened cache of the bytes served at /audio.m4a.
  std::unique_ptr<FileCache> openCache(const std::string& bytes)
  {
    m_server.serve("/audio.m4a", bytes, "audio/mp4");
    m_url = m_server.url("/audio.m4a");
    auto cache = std::make_unique<FileCache>(m_url, 0);
    EXPECT_TRUE(cache->open(m_url, false, 0, 0, false));
    return cache;
  }

  bool m_bassReady = false;
  std::string m_url;
};

class cMp4AdtsStreamTest : public cMp4AdtsBassTest, public ::testing::WithParamInterface<sTrack> {};

TEST_P(cMp4AdtsStreamTest, FramesAreFfmpegsAdtsCopy)
{
  const sSource& source = sourceOf(GetParam());
  ASSERT_FALSE(source.adts.empty());
  isobmff::MemorySource memory(source.m4a.data(), source.m4a.size());
  Mp4AdtsReader reader;
  ASSERT_TRUE(reader.open(&memory));
  EXPECT_TRUE(reader.configFromTrack());
  if (GetParam().layout == eM4aGlobalIndex) {
    EXPECT_EQ(reader.segmentCount(), size_t(kAdtsSeconds));
    // The movie header is empty: the index's durations give the length.
    EXPECT_NEAR(double(reader.lengthEstimate()), double(kAdtsSeconds * kAdtsStreamBytesPerSecond), 0.05 * 16000);
  }
  std::string adts = readAdts(reader);
  // The indexes before later fragments were read on the way.
  EXPECT_EQ(reader.segmentCount(), size_t(kAdtsSeconds));
  EXPECT_EQ(adts.size(), source.adts.size());
  EXPECT_TRUE(adts == source.adts) << "the repacked stream differs from ffmpeg's ADTS copy";
}

TEST_P(cMp4AdtsStreamTest, PlaysThroughTheCacheWithTheSourcesRateDurationAndPitch)
{
  const sTrack& track = GetParam();
  const sSource& source = sourceOf(track);
  ASSERT_TRUE(m_bassReady);
  std::unique_ptr<FileCache> cache = openCache(source.m4a);
  HSTREAM stream = BASS_StreamCreateFileCacheMp4(cache.get(), BASS_STREAM_DECODE);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  cache.release();  // the stream's now
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.freq, DWORD(track.rate));
  EXPECT_EQ(info.chans, DWORD(track.channels));
  if (track.layout == eM4aGlobalIndex) {
    EXPECT_NEAR(double(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_END)),
                double(kAdtsSeconds * kAdtsStreamBytesPerSecond), 0.05 * 16000);
  }

  std::string pcm = bass_test::decodeAll(stream);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  EXPECT_EQ(pcm.size(), source.pcm.size());
  EXPECT_TRUE(pcm == source.pcm) << "the decoded audio differs from ffmpeg's decoding of the source";
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)), double(kAdtsSeconds), 0.05);
  EXPECT_NEAR(pitchOf(pcm, track.rate, track.channels), 440.0, 1.0);
  EXPECT_TRUE(BASS_StreamFree(stream));

  // The stream released its cache: the key is free at once and the info file marks it whole.
  bool complete = false;
  uint32_t size = 0, present = 0;
  EXPECT_TRUE(FileCache::queryCacheInfo(m_url, &complete, &size, &present));
  EXPECT_TRUE(complete);
  EXPECT_FALSE(FileCache::isKeyInUse(FileCache::keyOfUrl(m_url)));
}

// Through the cache while the server sends slowly: the reads wait for the pieces.
TEST_P(cMp4AdtsStreamTest, SeekLandsInTheSegmentHoldingItsTime)
{
  const sSource& source = sourceOf(GetParam());
  m_server.throttle("/audio.m4a", 400000);
  std::unique_ptr<FileCache> cache = openCache(source.m4a);
  isobmff_fc::FileCacheSource cached(*cache);
  Mp4AdtsReader reader;
  ASSERT_TRUE(reader.open(&cached));
  // Where each segment's frames begin in the whole ADTS stream, and when each begins.
  std::vector<size_t> byteStart{0};
  std::vector<uint64_t> timeStart{0};
  for (size_t s = 0; reader.loadSegment(int(s)); ++s) {
    byteStart.push_back(byteStart.back() + reader.frames().size());
    timeStart.push_back(timeStart.back() + reader.segments()[s].duration);
  }
  ASSERT_EQ(reader.segmentCount(), size_t(kAdtsSeconds));
  const uint32_t timescale = reader.indexTimescale();
  for (double seconds : {19.5, 0.4, 7.5, 13.25, 7.6}) {
    SCOPED_TRACE(seconds);
    const auto offset = uint64_t(seconds * kAdtsStreamBytesPerSecond);
    ASSERT_TRUE(reader.seek(offset));
    const int segment = reader.segmentNumber();
    ASSERT_GE(segment, 0);
    const uint64_t time = uint64_t(seconds * timescale + 0.5);
    EXPECT_LE(timeStart[size_t(segment)], time);
    EXPECT_LT(time, timeStart[size_t(segment) + 1]);
    size_t inner = segment == 0 ? offset
                                : size_t((time - timeStart[size_t(segment)]) * kAdtsStreamBytesPerSecond * 2 /
                                             timescale +
                                         1) /
                                      2;
    // An inner offset beyond the segment's frames starts at the segment.
    if (inner > byteStart[size_t(segment) + 1] - byteStart[size_t(segment)]) inner = 0;
    EXPECT_EQ(reader.readPosition(), inner);
    // What follows is ffmpeg's ADTS copy from the same place.
    std::vector<char> block(3000);
    long got = reader.read(block.data(), uint32_t(block.size()));
    ASSERT_GT(got, 0);
    EXPECT_TRUE(std::string(block.data(), size_t(got)) ==
                source.adts.substr(byteStart[size_t(segment)] + inner, size_t(got)))
        << "segment " << segment << " at " << inner;
  }
  EXPECT_TRUE(reader.seek(uint64_t(kAdtsSeconds + 1) * kAdtsStreamBytesPerSecond));
  char byte;
  EXPECT_EQ(reader.read(&byte, 1), -1);
}

// The stream's bytes stand for 16000 per second, which a 128 kbit/s track (the video service's
// usual audio) matches: a seek of the BASS stream then plays the second it asked for. Each second
// of the source has a pitch of its own.
TEST_F(cMp4AdtsBassTest, BassSeekPlaysTheSecondItAskedFor)
{
  ASSERT_TRUE(m_bassReady);
  const std::string path = m_root.root() + "/stepped.m4a";
  ASSERT_TRUE(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "aevalsrc=sin(2*PI*(200+50*floor(t))*t):s=44100:d=" + std::to_string(kAdtsSeconds), "-ac", "2",
                          "-c:a", "aac", "-b:a", "128k", "-f", "mp4", "-movflags",
                          "+frag_keyframe+empty_moov+default_base_moof+global_sidx", "-frag_duration", "1000000",
                          path}));
  std::unique_ptr<FileCache> cache = openCache(bass_test::readFile(path));
  HSTREAM stream = BASS_StreamCreateFileCacheMp4(cache.get(), BASS_STREAM_DECODE);
  ASSERT_NE(stream, 0u);
  cache.release();
  // Seconds well inside their segments (of 1.02 s each).
  for (double seconds : {7.5, 3.5, 12.6, 0.4}) {
    SCOPED_TRACE(seconds);
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, seconds), BASS_POS_BYTE));
    std::vector<int16_t> pcm(44100 / 5 * 2);
    DWORD got = BASS_ChannelGetData(stream, pcm.data(), DWORD(pcm.size() * 2));
    ASSERT_EQ(got, pcm.size() * 2);
    int crossings = 0;
    for (size_t i = 1; i < pcm.size() / 2; ++i)
      if (pcm[(i - 1) * 2] < 0 && pcm[i * 2] >= 0) ++crossings;
    const double pitch = crossings * 5.0;
    EXPECT_NEAR(pitch, 200 + 50 * int(seconds), 15.0);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)), seconds + 0.2, 0.1);
  }
  EXPECT_TRUE(BASS_StreamFree(stream));
}

INSTANTIATE_TEST_SUITE_P(Tracks, cMp4AdtsStreamTest,
                         ::testing::Values(sTrack{"Stereo44100", 44100, 2}, sTrack{"Mono48000", 48000, 1},
                                           sTrack{"IndexPerSegment", 44100, 2, eM4aIndexPerSegment}),
                         [](const auto& info) { return std::string(info.param.name); });

class cMp4AdtsCache3Test : public cMp4AdtsBassTest {
protected:
  cMp4AdtsCache3Test() { webhelpers_test::setServiceBase(eServiceVideoSite, "http://video.localhost"); }
  ~cMp4AdtsCache3Test() override { webhelpers_test::setServiceBase(eServiceVideoSite, ""); }
};

// The video site's host in the URL selects the ADTS stream (its length is the estimate); any
// other URL gets the file as it is.
TEST_F(cMp4AdtsCache3Test, VideoSiteHostSelectsTheRepacking)
{
  ASSERT_TRUE(m_bassReady);
  const sTrack track{"Mono48000", 48000, 1};
  const sSource& source = sourceOf(track);
  m_server.serve("/audio.m4a", source.m4a, "audio/mp4");
  struct sCase {
    std::string url;
    bool repacked;
  };
  const sCase cases[] = {{m_server.url("video.localhost", "/audio.m4a"), true}, {m_server.url("/audio.m4a"), false}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(FileCacheIsMp4Url(c.url.c_str()), c.repacked);
    FileCache* cache = nullptr;
    // Break kind 5 (never breaks) prebuffers, so that the plain stream finds its head.
    HSTREAM stream = BASS_StreamCreateFileCache3(c.url.c_str(), BASS_STREAM_DECODE, 0, 5, nullptr, 0, &cache);
    ASSERT_NE(stream, 0u);
    EXPECT_NE(cache, nullptr);
    const QWORD length = BASS_StreamGetFilePosition(stream, BASS_FILEPOS_END);
    if (c.repacked) EXPECT_NEAR(double(length), double(kAdtsSeconds * kAdtsStreamBytesPerSecond), 0.05 * 16000);
    else
      EXPECT_EQ(length, QWORD(source.m4a.size()));
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
    EXPECT_EQ(info.freq, 48000u);
    EXPECT_TRUE(BASS_StreamFree(stream));
  }
}

// Without a deployment's value the video service's own sites select the repacking.
TEST_F(cFileCacheTest, VideoSiteDefaultsToTheVideoServicesHost)
{
  EXPECT_TRUE(FileCacheIsMp4Url("https://www.youtube.com/watch?v=abc"));
  EXPECT_TRUE(FileCacheIsMp4Url("https://m.youtube.com/watch?v=abc"));
  EXPECT_FALSE(FileCacheIsMp4Url("https://example.org/book.mp3"));
  EXPECT_FALSE(FileCacheIsMp4Url(nullptr));
}

// A file that is no fragmented MP4, and a stream BASS refuses: no stream, the reader is gone and
// the cache goes back to the caller, whose deletion frees the key.
TEST_F(cMp4AdtsCache3Test, FailedOpenOrRefusedStreamReleasesReaderAndCache)
{
  const sSource& source = sourceOf(sTrack{"Mono48000", 48000, 1});
  m_server.serve("/plain.m4a", source.m4a.substr(0, 700), "audio/mp4");
  m_server.serve("/audio.m4a", source.m4a, "audio/mp4");
  for (const char* path : {"/plain.m4a", "/audio.m4a"}) {
    SCOPED_TRACE(path);
    const std::string url = m_server.url("video.localhost", path);
    if (std::string(path) == "/audio.m4a") BASS_Free();  // BASS refuses every stream now
    FileCache* cache = reinterpret_cast<FileCache*>(1);
    EXPECT_EQ(BASS_StreamCreateFileCache3(url.c_str(), BASS_STREAM_DECODE, 0, 0, nullptr, 0, &cache), 0u);
    EXPECT_EQ(cache, nullptr);
    EXPECT_FALSE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
    // Directly: the caller keeps its cache and can use it further.
    auto again = std::make_unique<FileCache>(url, 0);
    ASSERT_TRUE(again->open(url, false, 0, 0, false));
    EXPECT_EQ(BASS_StreamCreateFileCacheMp4(again.get(), BASS_STREAM_DECODE), 0u);
    EXPECT_TRUE(again->setFilePos(0));
    char head[8];
    EXPECT_EQ(again->readWait(head, 8), 8);
  }
}

}  // namespace
