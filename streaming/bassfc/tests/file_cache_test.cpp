// The download cache against a fake web server: keys and request URLs, the info record,
// downloads that resume, complete URLs read offline, the range choice, reads at the edges,
// ID3v2 tags, close during a transfer, the key's lock and servers that misbehave.
#include "streaming/bassfc/tests/filecache_fixture.h"

#include "app/utils/md5.h"
#include "app/win32any/tests/sync_recorder.h"
#include "streaming/bassfc/filecache_internal.h"

#include "platform/clock/clock.h"

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace filecache_test;

namespace {

std::string httpRange(uint64_t first, uint64_t last)
{
  return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

TEST(FileCacheNames, KeyComesBeforeTheSeparatorAndRequestsAfterIt)
{
  struct sCase {
    std::string url;
    std::string keyText;
    std::string request;
  } cases[] = {
      {"http://a/b.mp3", "http://a/b.mp3", "http://a/b.mp3"},
      {"book-17-3@@@@|http://cdn/x.mp3?t=1", "book-17-3", "http://cdn/x.mp3?t=1"},
      {"k@@@@@@@@|u", "k", "@@@|u"},
      {"k@@@@", "k", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileCache::keyOfUrl(c.url), md5_hex(c.keyText)) << c.url;
    EXPECT_EQ(FileCache::requestUrl(c.url), c.request) << c.url;
    EXPECT_EQ(FileCache::keyOfUrl(c.url).size(), 32u);
  }
  EXPECT_EQ(FileCache::requestUrl("k@@@@|" + std::string(20000, 'x')).size(), 10000u);
  EXPECT_EQ(FileCache::dataPathOfUrl("k@@@@|a"), std::string(FileCacheDirectory) + md5_hex("k") + ".cache");
  EXPECT_EQ(FileCache::infoPathOfUrl("k@@@@|a"), FileCache::dataPathOfUrl("k") + ".info");
}

TEST(FileCacheInfoRecord, ReadsAndCountsPieces)
{
  EXPECT_EQ(fc_pieces_of(0), 0u);
  EXPECT_EQ(fc_pieces_of(65536 * 3), 3u);
  EXPECT_EQ(fc_pieces_of(65536 * 3 + 1), 4u);
  EXPECT_EQ(fc_pieces_of(UINT32_MAX), 65536u);

  sFileCacheInfo record;
  record.complete = true;
  record.size = 65536 * 3 + 10;
  record.setPiece(0);
  record.setPiece(3);
  record.setPiece(65535);
  auto raw = fc_serialize_info(record);
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(raw[4], 10);
  EXPECT_EQ(raw[6], 3);
  EXPECT_EQ(raw[8], 0x09);
  EXPECT_EQ(raw[8 + 8191], 0x80);

  sFileCacheInfo parsed;
  EXPECT_FALSE(fc_parse_info(raw.data(), raw.size() - 1, parsed));
  std::vector<uint8_t> longer(raw.begin(), raw.end());
  longer.resize(9000, 0xEE);
  raw[0] = 7;  // any word but 0 reads as complete
  std::copy(raw.begin(), raw.begin() + 4, longer.begin());
  ASSERT_TRUE(fc_parse_info(longer.data(), longer.size(), parsed));
  EXPECT_TRUE(parsed.complete);
  EXPECT_EQ(parsed.size, record.size);
  EXPECT_TRUE(parsed.piece(3));
  EXPECT_FALSE(parsed.piece(2));

  // Present pieces times 64 KiB, the whole size when every piece is there.
  EXPECT_EQ(fc_bytes_present(parsed, parsed.size, parsed.size), 2u * 65536);
  EXPECT_EQ(fc_bytes_present(parsed, 65536, parsed.size), parsed.size);
  EXPECT_EQ(fc_bytes_present(parsed, 0, 0), 0u);
}

TEST_F(cFileCacheTest, DownloadsTheResourceAndMarksItComplete)
{
  const std::string body = resource(65536 * 5 + 123);
  m_server.serve("/book.mp3", body);
  const std::string url = m_server.url("/book.mp3");
  cSyncRecorder syncs;
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    EXPECT_EQ(cache.headHttpCode(), 200);
    EXPECT_EQ(cache.fileSize(), body.size());
    EXPECT_EQ(cache.piecesCount(), 6u);
    EXPECT_TRUE(sameBytes(readAll(cache), body));
    ASSERT_TRUE(waitFor([&] { return !cache.isThreadRunning(); }));
    EXPECT_EQ(cache.getBytesLoaded(), body.size());
    EXPECT_EQ(cache.bytesReceived(), body.size());
    EXPECT_EQ(cache.httpCode(), 206);
  }
  EXPECT_EQ(m_server.count("HEAD", "/book.mp3"), 1u);
  EXPECT_EQ(ranges("/book.mp3"), std::vector<std::string>{httpRange(0, body.size() - 1)});
  EXPECT_TRUE(sameBytes(dataFile(url), body));
  EXPECT_EQ(infoFile(url).size(), FC_INFO_FILE_SIZE);
  EXPECT_TRUE(info(url).complete);
  EXPECT_TRUE(FileCacheIsUrlComplete(url.c_str()));
  EXPECT_EQ(FileCacheGetUrlBytesLoaded(url.c_str(), static_cast<uint32_t>(body.size())), body.size());

  // A power cut never leaves an info that calls the book downloaded over data that was lost:
  // the whole data is on the medium before the info that says so, which replaces the old one
  // whole, with its name.
  const auto synced = syncs.syncs();
  const std::string info = m_root.hostPath(FileCache::infoPathOfUrl(url));
  const auto data = std::find_if(synced.begin(), synced.end(), [&](const cSyncRecorder::sSync& sync) {
    return sync.hostPath == dataPath(url) && sync.size == static_cast<long long>(body.size());
  });
  ASSERT_NE(data, synced.end());
  const auto infoSynced = std::find_if(data, synced.end(), [&](const cSyncRecorder::sSync& sync) {
    return sync.hostPath == info + ".new" && sync.size == static_cast<long long>(FC_INFO_FILE_SIZE);
  });
  ASSERT_NE(infoSynced, synced.end());
  EXPECT_NE(std::find_if(infoSynced, synced.end(),
                         [&](const cSyncRecorder::sSync& sync) { return sync.folder && info.rfind(sync.hostPath + "/", 0) == 0; }),
            synced.end());
}

TEST_F(cFileCacheTest, CompleteUrlIsReadWithoutTheNetwork)
{
  const std::string body = resource(65536 * 2 + 5);
  const std::string url = "http://127.0.0.1:1/gone.mp3";
  seed(url, body, {0, 1, 2});
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, true, 5, 0, false));
    EXPECT_EQ(cache.fileSize(), body.size());
    EXPECT_TRUE(sameBytes(readAll(cache), body));
    ASSERT_TRUE(waitFor([&] { return !cache.isThreadRunning(); }));
    EXPECT_EQ(cache.headHttpCode(), 0);
    EXPECT_EQ(cache.httpCode(), 0);
    EXPECT_EQ(cache.bytesReceived(), 0u);
  }
  EXPECT_TRUE(sameBytes(dataFile(url), body));
}

TEST_F(cFileCacheTest, SizeHintSparesTheSizeRequest)
{
  const std::string body = resource(65536 * 3);
  m_server.serve("/hint.mp3", body);
  m_server.throttle("/hint.mp3", 200000);
  const std::string url = m_server.url("/hint.mp3");
  FileCache cache(url, 0);
  ASSERT_TRUE(cache.open(url, false, 0, static_cast<int64_t>(body.size()), true));
  // Written before the thread started, with the hinted size and no piece.
  const sFileCacheInfo first = info(url);
  EXPECT_EQ(first.size, body.size());
  EXPECT_FALSE(first.complete);
  EXPECT_EQ(cache.piecesCount(), 3u);
  EXPECT_TRUE(sameBytes(readAll(cache), body));
  cache.close();
  EXPECT_EQ(m_server.count("HEAD", "/hint.mp3"), 0u);
  EXPECT_TRUE(info(url).complete);
}

TEST_F(cFileCacheTest, SeeksAndReadsAtTheEnd)
{
  const std::string body = resource(65536 * 2);
  const std::string url = "http://127.0.0.1:1/ends.mp3";
  seed(url, body, {0, 1});
  FileCache cache(url, 0);
  ASSERT_TRUE(cache.open(url, false, 0, 0, false));
  EXPECT_TRUE(FileCacheSeekProc(body.size(), &cache));
  EXPECT_EQ(cache.filePos(), body.size());
  char block[16];
  EXPECT_EQ(cache.read(block, sizeof block), 0u);
  EXPECT_FALSE(cache.holdsWaitSound());
  // The library is told the end, not "no data yet".
  EXPECT_EQ(FileCacheReadProc(block, sizeof block, &cache), static_cast<DWORD>(-1));
  EXPECT_FALSE(FileCacheSeekProc(body.size() + 1, &cache));
  EXPECT_FALSE(FileCacheSeekProc(0, nullptr));
  EXPECT_EQ(cache.filePos(), body.size());
  // Across the boundary of two present pieces.
  EXPECT_TRUE(FileCacheSeekProc(65536 - 8, &cache));
  EXPECT_EQ(FileCacheReadProc(block, sizeof block, &cache), sizeof block);
  EXPECT_EQ(std::string(block, sizeof block), body.substr(65536 - 8, 16));
  EXPECT_EQ(FileCacheLengthProc(&cache), body.size());
  // The last bytes: the read stops at the end.
  EXPECT_TRUE(cache.setFilePos(static_cast<uint32_t>(body.size() - 4)));
  EXPECT_EQ(FileCacheReadProc(block, sizeof block, &cache), 4u);
  EXPECT_EQ(cache.readWait(block, sizeof block), 0);
}

TEST_F(cFileCacheTest, MissingNextPieceHoldsTheReaderBackUnlessThePieceIsTheLast)
{
  const std::string body = resource(65536 * 3 + 100);
  m_server.fail("/gap.mp3", 404);
  const std::string url = m_server.url("/gap.mp3");
  seed(url, body, {0, 2, 3});
  FileCache cache(url, 0);
  ASSERT_TRUE(cache.open(url, false, 0, 0, false));
  ASSERT_TRUE(waitFor([&] { return !cache.isThreadRunning(); }));
  EXPECT_GE(cache.httpCode(), 400);
  char block[100];
  // Piece 0 is present, piece 1 is not: nothing yet, the wait sound covers the gap.
  EXPECT_EQ(cache.read(block, sizeof block), 0u);
  EXPECT_TRUE(cache.holdsWaitSound());
  EXPECT_EQ(cache.filePos(), 0u);
  // Piece 2 with its successor present, then the short last piece alone.
  ASSERT_TRUE(cache.setFilePos(65536 * 2));
  EXPECT_EQ(cache.read(block, sizeof block), sizeof block);
  EXPECT_FALSE(cache.holdsWaitSound());
  ASSERT_TRUE(cache.setFilePos(65536 * 3));
  EXPECT_EQ(cache.read(block, sizeof block), 100u);
  EXPECT_EQ(std::string(block, 100), body.substr(65536 * 3));
  // The failed range marked nothing.
  cache.close();
  EXPECT_FALSE(info(url).piece(1));
}

TEST(FileCacheRanges, ChoosesRunsOfMissingPiecesFromTheReader)
{
  const uint32_t size = 65536 * 6 + 1000;  // 7 pieces, the last short
  const uint32_t last = size - 1;
  struct sCase {
    const char* name;
    std::vector<uint32_t> present;
    uint32_t position;
    bool found;
    uint32_t first;
    uint32_t lastByte;
  } cases[] = {
      // A run followed by a present piece: exactly the run, whole pieces.
      {"inner run", {0, 1, 4, 5, 6}, 0, true, 65536 * 2, 65536 * 4 - 1},
      // From the reader's piece on, not from the first missing one.
      {"from the reader", {0, 4, 5, 6}, 65536 * 3 + 5, true, 65536 * 3, 65536 * 4 - 1},
      // A run that ends just before the last piece reaches the end of the file.
      {"before the last", {0, 6}, 0, true, 65536, last},
      // The last piece alone: from its start to the end of the file.
      {"last alone", {0, 1, 2, 3, 4, 5}, 0, true, 65536 * 6, last},
      // Nothing missing from the reader on: the search starts again at piece 0.
      {"goes round", {2, 3, 4, 5, 6}, 65536 * 4, true, 0, 65536 * 2 - 1},
      // A reader at the very end of a file of whole pieces has no piece of its own.
      {"at the end", {1, 2, 3, 4, 5, 6}, size, true, 0, 65535},
      {"nothing missing", {0, 1, 2, 3, 4, 5, 6}, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::bitset<65536> map;
    for (uint32_t piece : c.present) map.set(piece);
    uint32_t start = 0;
    uint32_t count = 0;
    ASSERT_EQ(fc_next_range(map, 7, c.position, start, count), c.found);
    if (!c.found) continue;
    uint32_t first = 0;
    uint32_t lastByte = 0;
    const uint32_t expected = fc_range_bytes(start, count, 7, size, first, lastByte);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(lastByte, c.lastByte);
    EXPECT_EQ(expected, lastByte - first + 1);
  }
  // Whole pieces only: 65536 * 4 bytes make 4 pieces, one more byte 5.
  std::bitset<65536> none;
  uint32_t start = 0;
  uint32_t count = 0;
  ASSERT_TRUE(fc_next_range(none, 4, 0, start, count));
  EXPECT_EQ(count, 4u);
}

TEST_F(cFileCacheTest, RangeOfWholePiecesMarksExactlyThosePieces)
{
  const std::string body = resource(65536 * 6 + 1000);
  // The server's file ends after piece 3: the run 2..3 comes whole, the run 5..6 not at all.
  m_server.serve("/run.mp3", body);
  m_server.truncate("/run.mp3", 65536 * 4);
  const std::string url = m_server.url("/run.mp3");
  seed(url, body, {0, 1, 4, 6});
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    ASSERT_TRUE(waitFor([&] { return !cache.isThreadRunning(); }));
    // The second run's request failed and ended the download.
    EXPECT_FALSE(cache.curlCode() == 0 && cache.httpCode() == 206);
  }
  EXPECT_EQ(ranges("/run.mp3"), (std::vector<std::string>{httpRange(65536 * 2, 65536 * 4 - 1),
                                                           httpRange(65536 * 5, body.size() - 1)}));
  const sFileCacheInfo after = info(url);
  for (uint32_t piece = 0; piece < 7; ++piece) EXPECT_EQ(after.piece(piece), piece != 5) << piece;
  EXPECT_FALSE(after.complete);
  EXPECT_TRUE(sameBytes(dataFile(url).substr(0, 65536 * 5), body.substr(0, 65536 * 5)));
}

TEST_F(cFileCacheTest, Id3TagWithFooterIsSkippedAndItsPiecesPrebuffered)
{
  // A tag of 70000 bytes with a footer: the audio starts at 70000 + 20.
  const uint32_t tagBody = 70000;
  std::string body = resource(65536 * 4);
  const std::string head = {'I',
                            'D',
                            '3',
                            4,
                            0,
                            0x10,
                            char((tagBody >> 21) & 0x7F),
                            char((tagBody >> 14) & 0x7F),
                            char((tagBody >> 7) & 0x7F),
                            char(tagBody & 0x7F)};
  body.replace(0, head.size(), head);
  m_server.serve("/tagged.mp3", body);
  const std::string url = m_server.url("/tagged.mp3");
  FileCache cache(url, 5);
  ASSERT_TRUE(cache.open(url, true, 5, 0, false));
  EXPECT_EQ(cache.filePos(), tagBody + 20);
  EXPECT_TRUE(cache.isPiecePresent(1));
  EXPECT_TRUE(cache.isPiecePresent(2));
  EXPECT_FALSE(cache.holdsWaitSound());
  char block[8];
  ASSERT_EQ(cache.readWait(block, sizeof block), 8);
  EXPECT_EQ(std::string(block, 8), body.substr(tagBody + 20, 8));
}

TEST_F(cFileCacheTest, CloseDuringARangeKeepsTheWholePiecesOnly)
{
  const std::string body = resource(65536 * 40);
  m_server.serve("/slow.mp3", body);
  m_server.throttle("/slow.mp3", 400000);
  const std::string url = m_server.url("/slow.mp3");
  uint32_t received = 0;
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    ASSERT_TRUE(waitFor([&] { return cache.bytesReceived() > 65536 * 2 + 1000; }));
    cache.close();
    EXPECT_FALSE(cache.isThreadRunning());
    EXPECT_TRUE(cache.isAborted());
    EXPECT_EQ(cache.curlCode(), 42);
    received = cache.bytesReceived();
  }
  const sFileCacheInfo after = info(url);
  EXPECT_FALSE(after.complete);
  uint32_t present = 0;
  while (present < 40 && after.piece(present)) ++present;
  EXPECT_GE(present, 2u);
  EXPECT_LT(present, 40u);
  // The partial piece is neither marked nor counted as present.
  EXPECT_EQ(present, received / 65536);
  EXPECT_EQ(FileCacheGetUrlBytesLoaded(url.c_str(), static_cast<uint32_t>(body.size())), present * 65536);
  for (uint32_t piece = present; piece < 40; ++piece) EXPECT_FALSE(after.piece(piece));
  EXPECT_TRUE(sameBytes(dataFile(url).substr(0, present * 65536), body.substr(0, present * 65536)));

  // The next open asks only for what is missing.
  m_server.throttle("/slow.mp3", 0);
  FileCache again(url, 0);
  ASSERT_TRUE(again.open(url, false, 0, 0, false));
  EXPECT_TRUE(sameBytes(readAll(again), body));
  EXPECT_EQ(ranges("/slow.mp3").back(), httpRange(present * 65536, body.size() - 1));
  EXPECT_EQ(m_server.count("HEAD", "/slow.mp3"), 1u);
}

TEST_F(cFileCacheTest, SecondObjectOfAUrlWaitsForTheKey)
{
  const std::string url = "http://127.0.0.1:1/shared.mp3";
  auto first = std::make_unique<FileCache>(url, 0);
  EXPECT_TRUE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
  EXPECT_EQ(FileCacheGetUrlBytesLoaded(url.c_str(), 100), 0u);
  try {
    FileCache second(url + "@@@@|http://other", 0);
    ADD_FAILURE() << "a second object of the key was made";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The file url is already in use");
  }
  // Freed while a constructor waits: that one gets the key.
  std::unique_ptr<FileCache> third;
  std::thread waiter([&] { third = std::make_unique<FileCache>(url, 0); });
  first.reset();
  waiter.join();
  ASSERT_NE(third, nullptr);
  third.reset();
  EXPECT_FALSE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
  FileCache fourth(url, 0);
}

TEST_F(cFileCacheTest, DeletedDataFileIsFetchedAgain)
{
  const std::string body = resource(65536 * 2 + 7);
  m_server.serve("/again.mp3", body);
  const std::string url = m_server.url("/again.mp3");
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    EXPECT_TRUE(sameBytes(readAll(cache), body));
  }
  ASSERT_TRUE(FileCacheIsUrlComplete(url.c_str()));
  m_root.remove(FileCache::dataPathOfUrl(url));
  // The record describes a file that is gone: it counts as absent.
  EXPECT_FALSE(FileCacheIsUrlComplete(url.c_str()));
  EXPECT_EQ(FileCacheGetUrlBytesLoaded(url.c_str(), static_cast<uint32_t>(body.size())), 0u);
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    EXPECT_TRUE(sameBytes(readAll(cache), body));
  }
  EXPECT_EQ(m_server.count("HEAD", "/again.mp3"), 2u);
  EXPECT_EQ(m_server.count("GET", "/again.mp3"), 2u);
  EXPECT_TRUE(sameBytes(dataFile(url), body));

  // A data file of another length is no more trusted than a missing one.
  m_root.writeFile(FileCache::dataPathOfUrl(url), body.substr(0, 1000));
  EXPECT_FALSE(FileCacheIsUrlComplete(url.c_str()));
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    EXPECT_TRUE(sameBytes(readAll(cache), body));
  }
  EXPECT_TRUE(sameBytes(dataFile(url), body));
}

TEST_F(cFileCacheTest, ServerIgnoringRangesYieldsTheResourceBytes)
{
  const std::string body = resource(65536 * 5 + 77);
  m_server.serve("/whole.mp3", body);
  m_server.ignoreRanges(true);
  const std::string url = m_server.url("/whole.mp3");
  // Earlier runs left pieces 0 and 3: the runs 1..2 and 4..5 start inside the file.
  seed(url, body, {0, 3});
  {
    FileCache cache(url, 0);
    ASSERT_TRUE(cache.open(url, false, 0, 0, false));
    EXPECT_TRUE(sameBytes(readAll(cache), body));
    ASSERT_TRUE(waitFor([&] { return !cache.isThreadRunning(); }));
    EXPECT_EQ(cache.curlCode(), 0);
    EXPECT_EQ(cache.httpCode(), 200);
  }
  EXPECT_EQ(ranges("/whole.mp3"), (std::vector<std::string>{httpRange(65536, 65536 * 3 - 1),
                                                             httpRange(65536 * 4, body.size() - 1)}));
  EXPECT_TRUE(sameBytes(dataFile(url), body));
  EXPECT_TRUE(info(url).complete);
}

TEST_F(cFileCacheTest, OpenFailsWithoutAUsableSize)
{
  m_server.serveWithoutLength("/nolength.mp3", resource(1000), cFakeHttpServer::eLengthChunked);
  m_server.fail("/missing.mp3", 404);
  m_server.serve("/empty.mp3", "");
  struct sCase {
    std::string path;
    int64_t hint;
    int16_t status;
  } cases[] = {
      {"/nolength.mp3", 0, 200},
      {"/missing.mp3", 0, 404},
      {"/empty.mp3", 0, 200},
      {"/nolength.mp3", int64_t(1) << 32, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.hint));
    const std::string url = m_server.url(c.path);
    FileCache cache(url, 0);
    EXPECT_FALSE(cache.open(url, false, 0, c.hint, false));
    EXPECT_EQ(cache.headHttpCode(), c.status);
    EXPECT_TRUE(cache.cachePath().empty());
    EXPECT_FALSE(cache.isThreadRunning());
    EXPECT_FALSE(m_root.exists(FileCache::dataPathOfUrl(url)));
  }
  // A transport failure: nothing listens.
  const std::string refused = "http://127.0.0.1:1/x.mp3";
  FileCache cache(refused, 0);
  EXPECT_FALSE(cache.open(refused, false, 0, 0, false));
  EXPECT_EQ(cache.headHttpCode(), 0);
}

// A server that takes the size request and never answers: the open fails by the transfer's
// low-speed bound instead of holding its caller.
TEST_F(cFileCacheTest, ASizeRequestNeverAnsweredFailsTheOpen)
{
  const unsigned scale = clock_time_scale();
  clock_set_time_scale(20);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  m_server.handle("/silent.mp3", [released](const cFakeHttpServer::Request&) {
    released.wait();
    return cFakeHttpServer::Answer{};
  });
  const std::string url = m_server.url("/silent.mp3");
  auto opened = std::async(std::launch::async, [&] {
    FileCache cache(url, 0);
    return cache.open(url, false, 0, 0, false) || cache.headHttpCode() != 0;
  });
  const bool ended = opened.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release.set_value();
  clock_set_time_scale(scale);
  ASSERT_TRUE(ended) << "the size request was not bounded";
  EXPECT_FALSE(opened.get());
  EXPECT_FALSE(m_root.exists(FileCache::dataPathOfUrl(url)));
}

TEST_F(cFileCacheTest, BreakKeyEndsTheOpen)
{
  const std::string body = resource(65536 * 20);
  m_server.serve("/broken.mp3", body);
  m_server.throttle("/broken.mp3", 20000);
  const std::string url = m_server.url("/broken.mp3");
  kbd_replace_pending_key(eScanStop);
  // While waiting for the first pieces, and already during the size request.
  for (int64_t hint : {int64_t(body.size()), int64_t(0)}) {
    SCOPED_TRACE(hint);
    long status = -1;
    FileCache* out = reinterpret_cast<FileCache*>(1);
    EXPECT_EQ(BASS_StreamCreateFileCache3(url.c_str(), BASS_STREAM_DECODE, 0, 1, &status, hint, &out),
              FC_STREAM_ABORTED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(FileCache::isKeyInUse(FileCache::keyOfUrl(url)));
    m_root.remove(FileCache::infoPathOfUrl(url));
  }
  // The key is left for its owner.
  EXPECT_EQ(kbd_pending_key(), eScanStop);
  // Kind 5 never breaks.
  m_server.serve("/unbroken.mp3", body.substr(0, 65536 * 2));
  const std::string other = m_server.url("/unbroken.mp3");
  FileCache cache(other, 5);
  EXPECT_TRUE(cache.open(other, true, 5, 0, false));
}

TEST_F(cFileCacheTest, CopiesAndSizesFiles)
{
  const std::string source = "/Internal Card/RUNTIME/CACHE3/src.cache";
  const std::string target = "/External Card/book/01.mp3";
  const std::string bytes = resource(65536 * 2 + 3);
  m_root.writeFile(source, bytes);
  m_root.writeFile(target, std::string(65536 * 5, 'x'));
  EXPECT_TRUE(FileCacheCopyToFile(source.c_str(), target.c_str()));
  EXPECT_EQ(m_root.readFile(target), bytes);
  EXPECT_FALSE(FileCacheCopyToFile("/Internal Card/none.cache", target.c_str()));
  EXPECT_FALSE(FileCacheCopyToFile(source.c_str(), "/External Card/no such folder/x.mp3"));

  const std::string sized = "/Internal Card/RUNTIME/CACHE3/sized.cache";
  EXPECT_TRUE(CreateFileOfSize(sized.c_str(), 123457));
  EXPECT_EQ(m_root.readFile(sized).size(), 123457u);
  EXPECT_TRUE(CreateFileOfSize(sized.c_str(), 10));
  EXPECT_EQ(m_root.readFile(sized).size(), 10u);
  EXPECT_FALSE(CreateFileOfSize(sized.c_str(), 0));
  EXPECT_FALSE(CreateFileOfSize("/Internal Card/no such folder/x", 10));
}
