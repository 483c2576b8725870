// An internet book's fragment through the download cache in the running program: it plays
// while the server sends it slowly, Stop keeps the place, the next run asks the server only
// for the pieces still missing, and once complete the book plays with the server gone. A book
// marked for offline use whose server stalls or trickles: the background download fails, said,
// keeps nothing partial, and Play and the switch-off end it.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/fake_catalogue.h"
#include "tests/e2e/internet_mode_steps.h"
#include "tests/e2e/stored_network.h"

#include "app/utils/md5.h"
#include "online/bookdownload/book_download.h"
#include "platform/bass/tests/bass_test_support.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr uint32_t kPiece = 65536;
const std::string kCacheFolder = "/Internal Card/RUNTIME/CACHE3/";

// The first line of a query's output, without its line end.
// The start offset of a "file ... from N ms" line; -1 when the line is not one.
long startOffset(const std::string& line)
{
  const size_t from = line.rfind(" from ");
  if (from == std::string::npos) return -1;
  return std::strtol(line.c_str() + from + 6, nullptr, 10);
}

// The pieces the info file marks, front to back: how many come before the first missing one.
uint32_t leadingPieces(const std::string& info)
{
  if (info.size() < 8200) return 0;
  uint32_t piece = 0;
  while (piece < 65536 && (static_cast<uint8_t>(info[8 + piece / 8]) >> (piece % 8)) & 1) ++piece;
  return piece;
}

class InternetBookCache : public ::testing::Test {
protected:
  InternetBookCache() : m_server(std::make_unique<cFakeHttpServer>())
  {
    m_vocamor.setTimeScale(2);
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  }

  void TearDown() override
  {
    if (HasFailure()) {
      if (!m_vocamor.waitExit(1)) m_vocamor.powerLoss();
      std::fprintf(stderr, "%s\n", m_vocamor.logText().c_str());
    }
  }

  // A minute of mono MP3 (8 pieces) served slowly, and a book on the shelf whose one fragment
  // it is, opened by the talking books mode from the offline books medium.
  void prepare()
  {
    const std::string made = m_vocamor.root.hostPath("/fragment.mp3");
    bass_test::makeTone(made, 60, 44100, 1, "-c:a libmp3lame -b:a 64k");
    m_audio = bass_test::readFile(made);
    ASSERT_GT(m_audio.size(), 7u * kPiece);
    m_server->serve("/book/01.mp3", m_audio, "audio/mpeg");
    m_server->throttle("/book/01.mp3", 24000);
    m_url = m_server->url("/book/01.mp3");
    ASSERT_NO_FATAL_FAILURE(shelve({m_url}, m_audio.size(), false));
    // The talking books mode's last medium (settings names with capitals, stored as rows).
    ASSERT_TRUE(m_vocamor.runSql("INSERT OR REPLACE INTO [settings] ([param], [val]) VALUES ('Books_media_type', '" +
                                 std::to_string(kOfflineBooksType) + "'), ('Books_media_ID', '" + kOfflineBooksId +
                                 "');"));
    ASSERT_TRUE(m_vocamor.setSetting("inet_list_number", 0));
    ASSERT_TRUE(m_vocamor.setSetting("inet_book_number", 1));
    ASSERT_TRUE(storeHomeNetwork(m_vocamor));
    ASSERT_NO_FATAL_FAILURE(startInStandby());
  }

  // The program started in the talking books' standby, the network shown.
  void startInStandby()
  {
    ASSERT_TRUE(m_vocamor.start());
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
    showWifi(m_vocamor);
  }

  // A first run lays the database; the book of these fragments (each `size` bytes) goes on the
  // shelf while nothing runs, `markedOffline` for the background download.
  void shelve(const std::vector<std::string>& fragments, size_t size, bool markedOffline)
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 0}}, "MSGID_MODE_BOOKS"));
    m_vocamor.powerLoss();
    std::string content = "#Bookvane UTF-8\n";
    for (const std::string& url : fragments) content += url + "\t#size=" + std::to_string(size) + "\n";
    const std::string marked = markedOffline ? "1" : "0";
    ASSERT_TRUE(m_vocamor.runSql(
        "INSERT INTO [inet_fav_books] ([guid], [size], [position], [name], [author], [booktype], [lgk_content], "
        "[last_accessed], [libref], [shelve_status], [content_id], [marked_offline], [marked_offline_order]) VALUES "
        "('BOOKCACHE0000000000000000000001', 0, 0, 'Name', 'Author', 1, '" +
        content + "', 1, 'lib', 2, 'c1', " + marked + ", " + marked + ");"));
  }

  std::string dataPath() const { return kCacheFolder + md5_hex(m_url) + ".cache"; }
  std::string infoPath() const { return dataPath() + ".info"; }

  // Whether the data file holds the source's bytes of the first `pieces` pieces.
  bool holdsPieces(uint32_t pieces) const
  {
    const std::string data = m_vocamor.root.readFile(dataPath());
    const size_t length = std::min<size_t>(size_t(pieces) * kPiece, m_audio.size());
    return data.size() == m_audio.size() && data.compare(0, length, m_audio, 0, length) == 0;
  }

  // Waits, with a bound, until the data file holds the first `pieces` pieces.
  ::testing::AssertionResult waitForPieces(uint32_t pieces, std::chrono::seconds bound = std::chrono::seconds(90))
  {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!holdsPieces(pieces)) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << "the cache did not get " << pieces << " pieces";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionSuccess();
  }

  // The GET requests of the fragment from `from` on, as their Range headers.
  std::vector<std::string> ranges(size_t from) const
  {
    std::vector<std::string> out;
    const auto requests = m_server->requests();
    for (size_t i = from; i < requests.size(); ++i)
      if (requests[i].method == "GET" && requests[i].path == "/book/01.mp3") out.push_back(requests[i].range);
    return out;
  }

  cVocamorProcess m_vocamor;
  std::unique_ptr<cFakeHttpServer> m_server;
  std::string m_audio;
  std::string m_url;
};

}  // namespace

TEST_F(InternetBookCache, PlaysWhileDownloadingResumesWithTheMissingPiecesAndPlaysOfflineOnceComplete)
{
  ASSERT_NO_FATAL_FAILURE(prepare());

  // Plays from the start while the server is still sending.
  ASSERT_TRUE(m_vocamor.tap("play"));
  const std::string first = m_vocamor.spoken("file " + m_url, std::chrono::seconds(60));
  ASSERT_NE(first, "");
  EXPECT_EQ(startOffset(first), 0);
  ASSERT_TRUE(waitForPieces(3));
  EXPECT_FALSE(holdsPieces(8));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");

  // The next run: the place was kept, and only what is missing is asked for.
  const size_t before = m_server->requests().size();
  ASSERT_TRUE(m_vocamor.restartBySwitchOff());
  const std::string info = m_vocamor.root.readFile(infoPath());
  ASSERT_EQ(info.size(), 8200u);
  EXPECT_EQ(info[0], 0) << "not complete yet";
  const uint32_t present = leadingPieces(info);
  EXPECT_GE(present, 3u);
  EXPECT_LT(present, 8u);
  const std::string stored = firstLine(m_vocamor.query("SELECT fragment, offset FROM inet_fav_books"));
  EXPECT_NE(stored, "1|0") << "Stop kept no place";

  showWifi(m_vocamor);
  ASSERT_TRUE(m_vocamor.tap("play"));
  const std::string resumed = m_vocamor.spoken("file " + m_url, std::chrono::seconds(60));
  ASSERT_NE(resumed, "");
  EXPECT_GT(startOffset(resumed), 0);
  m_server->throttle("/book/01.mp3", 0);
  ASSERT_TRUE(waitForPieces(8));
  // The download goes on from the first missing piece. It starts where the reader stands, so
  // a decoder that looks at the file's end first has the last piece asked for before it.
  const std::vector<std::string> asked = ranges(before);
  const std::string resumedRange = "bytes=" + std::to_string(present * kPiece) + "-" + std::to_string(m_audio.size() - 1);
  EXPECT_NE(std::find(asked.begin(), asked.end(), resumedRange), asked.end()) << ::testing::PrintToString(asked);
  for (const std::string& range : asked) {
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    EXPECT_GE(std::stoul(range.substr(6)), present * kPiece) << "a piece already held was asked again: " << range;
  }
  const auto requests = m_server->requests();
  for (size_t i = before; i < requests.size(); ++i) EXPECT_NE(requests[i].method, "HEAD") << "the size is known";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");

  // Complete: with the server gone the book plays on to its end.
  m_server.reset();
  ASSERT_TRUE(m_vocamor.restartBySwitchOff());
  EXPECT_EQ(m_vocamor.root.readFile(infoPath())[0], 1) << "complete";
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("file " + m_url, std::chrono::seconds(60)), "");
  EXPECT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED", std::chrono::seconds(90)), "");
}

// A book marked for offline use whose one fragment's server stalls after its headers and whose
// other trickles at a byte a second: left idle the device starts the download, Stop then tells
// its progress, each transfer ends by the low-speed bound and is tried again, and once both
// fragments are given up the failure is said, never that all downloads completed. The book is
// not offline and no piece of what came in part is marked present. In the next run Play and
// then the switch-off each end the hanging transfers.
TEST_F(InternetBookCache, AStalledAndATricklingDownloadFailSaidPlayEndsItAndTheSwitchOffIsAnswered)
{
  m_vocamor.setTimeScale(10);
  const std::string body(3 * kPiece + 1000, 'b');
  const std::vector<std::string> paths = {"/book/stall.mp3", "/book/trickle.mp3"};
  for (const std::string& path : paths) m_server->serve(path, body, "audio/mpeg");
  m_server->stall(paths[0], 1000);
  m_server->throttle(paths[1], 1, 1000);
  ASSERT_NO_FATAL_FAILURE(shelve({m_server->url(paths[0]), m_server->url(paths[1])}, body.size(), true));
  ASSERT_TRUE(storeHomeNetwork(m_vocamor));
  ASSERT_NO_FATAL_FAILURE(startInStandby());
  const auto asked = [&](const std::string& path) { return m_server->count("GET", path, true); };

  ASSERT_NE(m_vocamor.spoken("MSGID_DL_START", kLong), "");
  for (const std::string& path : paths) ASSERT_TRUE(countExceeds([&] { return asked(path); }, 0)) << path;
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DOWNLOAD_PROGRESS"), "");

  ASSERT_NE(m_vocamor.spoken("MSGID_COULD_NOT_DOWNLOAD", std::chrono::minutes(3)), "");
  EXPECT_NE(m_vocamor.spoken("MSGID_FRAGMENT_2"), "");
  for (const std::string& path : paths) EXPECT_EQ(asked(path), book_download::kMaxTries) << path;
  ASSERT_NO_FATAL_FAILURE(internet_steps::switchOff(m_vocamor));
  EXPECT_EQ(occurrences(m_vocamor.logText(), "incomplete transfer curl=28"), 2 * book_download::kMaxTries);
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_ALL_DOWNLOADS_COMPLETED"), std::string::npos) << "a failed download said: " << line;
  EXPECT_EQ(m_vocamor.query("SELECT is_offline FROM inet_fav_books;"), "0\n");
  for (const std::string& path : paths) {
    const std::string info = m_vocamor.root.readFile(kCacheFolder + md5_hex(m_server->url(path)) + ".cache.info");
    ASSERT_EQ(info.size(), 8200u) << path;
    EXPECT_EQ(info[0], 0) << path << " is said complete";
    EXPECT_EQ(leadingPieces(info), 0u) << path << " has a piece marked that never came whole";
  }

  // The next run: Play while both transfers hang ends them together on the way into the mode;
  // back in standby the download starts again, and Stop held while it hangs reaches the
  // switch-off.
  const auto bothAsked = [&] { return asked(paths[0]) + asked(paths[1]); };
  size_t before = bothAsked();
  ASSERT_NO_FATAL_FAILURE(startInStandby());
  // The last run's log is packed away by now.
  const size_t stops = occurrences(m_vocamor.logText(), "downloadingBooksStop-");
  ASSERT_NE(m_vocamor.spoken("MSGID_DL_START", kLong), "");
  ASSERT_TRUE(countExceeds(bothAsked, before + 1));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(logged(m_vocamor, "downloadingBooksStop-", stops + 1));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  before = bothAsked();
  ASSERT_NE(m_vocamor.spoken("MSGID_DL_START", kLong), "");
  ASSERT_TRUE(countExceeds(bothAsked, before + 1));
  ASSERT_NO_FATAL_FAILURE(internet_steps::holdStopToSwitchOff(m_vocamor));
}
