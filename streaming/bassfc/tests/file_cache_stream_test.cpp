// The cache as BASS sees it: a decoding user stream over a URL that plays while it downloads,
// owns its cache and frees it with itself, and leaves nothing behind when the open fails or
// the library refuses the data.
#include "platform/bass/tests/bass_test_support.h"
#include "streaming/bassfc/FileCache.h"
#include "streaming/bassfc/filecache_internal.h"
#include "streaming/bassfc/tests/filecache_fixture.h"

#include <vector>

using namespace filecache_test;

namespace {

class FileCacheStreamTest : public bass_test::cBassTest {
protected:
  void SetUp() override
  {
    bass_test::cBassTest::SetUp();
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/CACHE3");
    // The wait sound the cache starts while data is missing.
    bass_test::makeTone(m_root.hostPath("/Internal Card/bin/internet_packets2.mp3"), 1, 44100, 1, "-c:a libmp3lame");
  }

  cFakeHttpServer m_server;
};

}  // namespace

TEST_F(FileCacheStreamTest, PlaysWhileDownloadingAndFreesTheCacheWithTheStream)
{
  const std::string wav = bass_test::makeWav(44100, 2, 44100 * 3);  // 9 pieces
  m_server.serve("/tone.wav", wav, "audio/wav");
  m_server.throttle("/tone.wav", 200000);
  const std::string url = m_server.url("/tone.wav");
  long status = 0;
  FileCache* cache = nullptr;
  const HSTREAM stream = BASS_StreamCreateFileCache3(url.c_str(), BASS_STREAM_DECODE, 0, 5, &status, 0, &cache);
  ASSERT_NE(stream, 0u);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(cache->isComplete());
  const std::string pcm = bass_test::decodeAll(stream);
  EXPECT_TRUE(sameBytes(pcm, bass_test::wavData(wav)));
  EXPECT_TRUE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
  ASSERT_TRUE(BASS_StreamFree(stream));
  // The stream's close deleted the cache: the key is free and the info file says complete.
  EXPECT_FALSE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
  EXPECT_EQ(fc_wait_sound_count(), 0);
  EXPECT_TRUE(FileCacheIsUrlComplete(url.c_str()));

  // Complete now: plays again without asking the server.
  const size_t before = m_server.requestCount();
  const HSTREAM again = BASS_StreamCreateFileCache3(url.c_str(), BASS_STREAM_DECODE, 0, 5, nullptr, 0, nullptr);
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(sameBytes(bass_test::decodeAll(again), bass_test::wavData(wav)));
  BASS_StreamFree(again);
  EXPECT_EQ(m_server.requestCount(), before);
}

TEST_F(FileCacheStreamTest, FailedOpenOrRefusedDataLeavesNoCache)
{
  m_server.fail("/missing.wav", 404);
  m_server.serve("/noise.bin", std::string(65536 * 3, '\x5A'));
  struct sCase {
    std::string path;
    long status;
  } cases[] = {{"/missing.wav", 404}, {"/noise.bin", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = m_server.url(c.path);
    long status = 0;
    FileCache* cache = reinterpret_cast<FileCache*>(1);
    EXPECT_EQ(BASS_StreamCreateFileCache3(url.c_str(), BASS_STREAM_DECODE, 0, 5, &status, 0, &cache), 0u);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_FALSE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
  }
}

TEST_F(FileCacheStreamTest, WaitSoundCoversMissingDataAndIsReleasedOnce)
{
  const std::string body = resource(65536 * 3);
  m_server.fail("/stalled.mp3", 404);
  const std::string url = m_server.url("/stalled.mp3");
  // Piece 1 never comes.
  {
    sFileCacheInfo record;
    record.size = static_cast<uint32_t>(body.size());
    record.setPiece(0);
    const auto raw = fc_serialize_info(record);
    m_root.writeFile(FileCache::dataPathOfUrl(url), body);
    m_root.writeFile(FileCache::infoPathOfUrl(url), std::string(raw.begin(), raw.end()));
  }
  FileCache cache(url, 0);
  ASSERT_TRUE(cache.open(url, false, 0, 0, false));
  char block[64];
  EXPECT_EQ(FileCacheReadProc(block, sizeof block, &cache), 0u);
  EXPECT_EQ(FileCacheReadProc(block, sizeof block, &cache), 0u);
  // One start per object, however often the reader comes back.
  EXPECT_TRUE(cache.holdsWaitSound());
  EXPECT_EQ(fc_wait_sound_count(), 1);
  cache.releaseWaitSound();
  EXPECT_FALSE(cache.holdsWaitSound());
  EXPECT_EQ(fc_wait_sound_count(), 0);
  cache.releaseWaitSound();
  EXPECT_EQ(fc_wait_sound_count(), 0);
}
