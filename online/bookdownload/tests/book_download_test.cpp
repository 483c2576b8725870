// The background download against a fake web server and the real internet-book storage: how
// many transfers run, what is queued, retries and fragments left for a later start, the
// setting that switches it off, a lost Wi-Fi link, and what it says.
#include "online/bookdownload/tests/download_fixture.h"

#include "app/hooks/book_download.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "sound/waits/SoundLoopThread.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>

using namespace download_test;
using testing::ElementsAre;
namespace bd = book_download;

namespace {

constexpr size_t kFragment = 256 * 1024;

class BookDownload : public cDownloadTest {};

}  // namespace

TEST_F(BookDownload, SixFragmentsRunFiveTransfersAndTheSixthStartsWhenOneEnds)
{
  std::string playlist;
  for (int n = 1; n <= 6; ++n) {
    const std::string path = "/b/" + std::to_string(n) + ".mp3";
    m_server.serve(path, fragmentBytes(kFragment, n));
    // The first ends at once; the others take a while.
    if (n != 1) m_server.throttle(path, 128 * 1024, 16 * 1024);
    playlist += line(path, kFragment);
  }
  const uint32_t id = addBook(1, playlist);

  ASSERT_TRUE(bd::downloadingBooksStart());
  EXPECT_EQ(words(), (Ids{"DL_BOOKLIST_PREPARE", "DL_START", "REQUIRED_DL_TOTAL"}));
  EXPECT_EQ(m_connects.load(), 1);
  // The first poll ran within the start: five transfers, the sixth waits.
  EXPECT_EQ(state().queue.size(), 6u);
  EXPECT_EQ(state().queue.back().downloader, nullptr);
  EXPECT_EQ(m_server.count("GET", "/b/6.mp3"), 0u);
  EXPECT_EQ(state().totalSize, 6 * kFragment);
  ASSERT_NE(bd::downloadingBooksProgressSound(), nullptr);

  ASSERT_TRUE(pollUntil([&] { return state().queue.back().downloader != nullptr; }));
  EXPECT_THAT(queueLinks(), testing::Not(testing::Contains(url("/b/1.mp3"))));
  EXPECT_TRUE(m_log.contains("downloadingBooksPoll: Remove book_id=" + std::to_string(id) + " frgment 1"));

  ASSERT_TRUE(pollUntil([] { return !bd::downloadingBooksActive(); }));
  EXPECT_LE(m_maxRunning, 5u);
  EXPECT_EQ(words(), Ids{"ALL_DOWNLOADS_COMPLETED"});
  EXPECT_TRUE(isOffline(id));
  EXPECT_EQ(bd::downloadingBooksProgressSound(), nullptr);
  for (int n = 1; n <= 6; ++n)
    EXPECT_TRUE(FileCacheIsUrlComplete(url("/b/" + std::to_string(n) + ".mp3").c_str())) << n;
}

TEST_F(BookDownload, CompleteFragmentsAreNotQueuedAndACachedBookGoesOfflineAtTheStart)
{
  for (const char* path : {"/a/1.mp3", "/a/2.mp3", "/c/1.mp3"}) m_server.serve(path, fragmentBytes(kFragment, 3));
  const uint32_t partly = addBook(1, line("/a/1.mp3", kFragment) + line("/a/2.mp3", kFragment));
  const uint32_t whole = addBook(2, line("/c/1.mp3", kFragment));
  cacheWhole(url("/a/1.mp3"));
  cacheWhole(url("/c/1.mp3"));
  // Played, not marked: stays as it is.
  const uint32_t unmarked = addBook(3, line("/c/1.mp3", kFragment), false);

  EXPECT_EQ(bd::downloadingBooksBuildQueue(false), 1u);
  EXPECT_THAT(queueLinks(), ElementsAre(url("/a/2.mp3")));
  // The totals take every fragment of the books looked at, complete ones too.
  EXPECT_EQ(state().totalSize, 3 * kFragment);
  EXPECT_EQ(state().present, 2 * kFragment);
  EXPECT_TRUE(isOffline(whole));
  EXPECT_FALSE(isOffline(partly));
  EXPECT_FALSE(isOffline(unmarked));
  EXPECT_EQ(spoken(), Ids{}) << "building without announcement";

  ASSERT_TRUE(bd::downloadingBooksStart());
  ASSERT_TRUE(pollUntil([] { return !bd::downloadingBooksActive(); }));
  EXPECT_EQ(m_server.count("GET", "/a/1.mp3"), 1u) << "only the caching fetched it";
  EXPECT_TRUE(isOffline(partly));
}

TEST_F(BookDownload, AFragmentWithoutSizeWaitsForTheCompleteFlag)
{
  m_server.serve("/n/1.mp3", fragmentBytes(kFragment, 5));
  m_server.serve("/n/2.mp3", fragmentBytes(kFragment, 6));
  const uint32_t cached = addBook(1, line("/n/1.mp3", -1));
  cacheWhole(url("/n/1.mp3"));
  const uint32_t fresh = addBook(2, line("/n/2.mp3", -1));

  EXPECT_EQ(bd::downloadingBooksBuildQueue(false), 1u);
  EXPECT_THAT(queueLinks(), ElementsAre(url("/n/2.mp3")));
  EXPECT_EQ(state().queue.front().size, 0u);
  EXPECT_TRUE(isOffline(cached));

  ASSERT_TRUE(bd::downloadingBooksStart());
  ASSERT_TRUE(pollUntil([] { return !bd::downloadingBooksActive(); }));
  EXPECT_TRUE(isOffline(fresh));
  EXPECT_EQ(m_server.count("HEAD", "/n/2.mp3"), 1u) << "its size came from the server";
}

TEST_F(BookDownload, AFragmentThatCannotOpenMovesToTheEndAndIsLeftAfterFiveTries)
{
  // Without a size the open asks the server, which fails; the other fragment is slow.
  m_server.fail("/x/bad.mp3", 500);
  m_server.serve("/x/good.mp3", fragmentBytes(kFragment, 7));
  m_server.throttle("/x/good.mp3", 64 * 1024, 16 * 1024);
  const uint32_t id = addBook(1, line("/x/bad.mp3", -1) + line("/x/good.mp3", kFragment));

  ASSERT_TRUE(bd::downloadingBooksStart());
  spoken();
  ASSERT_THAT(queueLinks(), ElementsAre(url("/x/bad.mp3"), url("/x/good.mp3")));
  EXPECT_NE(state().queue.front().downloader, nullptr) << "not opened, still attached";
  bd::downloadingBooksPoll();
  EXPECT_EQ(queueLinks().back(), url("/x/bad.mp3"));
  EXPECT_EQ(state().queue.back().tries, 1u);
  EXPECT_TRUE(m_log.contains("downloadingBooksPoll: Move book_id=" + std::to_string(id) + " frgment 1 to queue's end"));
  EXPECT_TRUE(m_log.contains("incomplete transfer curl="));

  ASSERT_TRUE(pollUntil([] { return !bd::downloadingBooksActive(); }));
  EXPECT_EQ(state().leftFragments, 1u);
  EXPECT_EQ(state().errors, bd::kMaxTries);
  EXPECT_EQ(words(), (Ids{"DOWNLOAD_COMPLETE", "COULD_NOT_DOWNLOAD", "FRAGMENT_1", "TALKING_BOOKS_G",
                          "OCCURRED_DURING_DOWNLOADING"}));
  EXPECT_FALSE(isOffline(id));
}

// A fragment without a size whose server never answers the size request: the poll that asks
// holds the main thread, so a key pressed meanwhile breaks the request off; no try is spent and
// a later poll asks again.
TEST_F(BookDownload, AKeyBreaksOffASizeRequestLeftUnansweredWithoutSpendingATry)
{
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> asked{0};
  m_server.handle("/s/silent.mp3", [released, &asked](const cFakeHttpServer::Request&) {
    ++asked;
    released.wait();
    return cFakeHttpServer::Answer{};
  });
  addBook(1, line("/s/silent.mp3", -1));
  // The start runs the first poll; the key comes once the request is out.
  auto starting = std::async(std::launch::async, [] { return bd::downloadingBooksStart(); });
  const bool sent = scripted_wait_until([&] { return asked.load() == 1; }, std::chrono::seconds(30));
  m_keys.press(KBD_BIT_PLAY);
  const bool ended = starting.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(sent) << "no size request";
  ASSERT_TRUE(ended) << "the key did not break the size request off";
  EXPECT_TRUE(starting.get());
  ASSERT_EQ(state().queue.size(), 1u);
  EXPECT_EQ(state().queue.front().downloader, nullptr);
  EXPECT_EQ(state().queue.front().tries, 0u);
  EXPECT_FALSE(m_log.contains("incomplete transfer"));
  m_keys.release();
  kbd_take_pending_key();
  bd::downloadingBooksPoll();
  EXPECT_EQ(m_server.count("HEAD", "/s/silent.mp3"), 2u);
}

TEST_F(BookDownload, A404FragmentIsLeftForTheNextStartAndTheDownloadEnds)
{
  m_server.serve("/g/1.mp3", fragmentBytes(kFragment, 8));
  m_server.fail("/g/2.mp3", 404);
  const uint32_t id = addBook(1, line("/g/1.mp3", kFragment) + line("/g/2.mp3", kFragment));

  ASSERT_TRUE(bd::downloadingBooksStart());
  spoken();
  ASSERT_TRUE(pollUntil([] { return !bd::downloadingBooksActive(); }));
  EXPECT_EQ(state().leftFragments, 1u);
  EXPECT_EQ(state().errors, 1u);
  const Ids report = spoken();
  EXPECT_THAT(report, testing::IsSupersetOf({"DOWNLOAD_COMPLETE", "COULD_NOT_DOWNLOAD", "1_1", "FRAGMENT_1",
                                             "TALKING_BOOKS_G", "OCCURRED_DURING_DOWNLOADING", "1_2", "ERROR"}));
  EXPECT_EQ(m_server.count("GET", "/g/2.mp3"), 1u) << "a client error is not tried again in the run";
  EXPECT_FALSE(isOffline(id));
  EXPECT_TRUE(FileCacheIsUrlComplete(url("/g/1.mp3").c_str()));

  // The idle passes that follow find nothing to do: the device may sleep.
  EXPECT_FALSE(bd::downloadingBooksStart());
  EXPECT_EQ(spoken(), Ids{});
  // The way into sleep gives it another chance at the next start.
  bd::downloadingBooksStop(false);
  m_server.serve("/g/2.mp3", fragmentBytes(kFragment, 9));
  ASSERT_TRUE(bd::downloadingBooksStart());
  EXPECT_THAT(queueLinks(), ElementsAre(url("/g/2.mp3")));
  ASSERT_TRUE(pollUntil([] { return !bd::downloadingBooksActive(); }));
  EXPECT_TRUE(isOffline(id));
}

TEST_F(BookDownload, EnableDownloadingZeroStopsARunningDownloadAndStartsNothing)
{
  m_server.serve("/s/1.mp3", fragmentBytes(kFragment, 10));
  m_server.throttle("/s/1.mp3", 32 * 1024, 16 * 1024);
  m_server.serve("/s/2.mp3", fragmentBytes(kFragment, 11));
  addBook(1, line("/s/1.mp3", kFragment) + line("/s/2.mp3", kFragment));

  ASSERT_TRUE(bd::downloadingBooksStart());
  ASSERT_EQ(bd::downloadingBooksRunning(), 2u);
  settings().setInt("enable_downloading", 0, false);
  bd::downloadingBooksPoll();
  EXPECT_FALSE(bd::downloadingBooksActive());
  EXPECT_EQ(bd::downloadingBooksRunning(), 0u);
  // Rebuilt: the fragments wait without downloaders.
  EXPECT_FALSE(state().queue.empty());
  for (const auto& entry : state().queue) EXPECT_EQ(entry.downloader, nullptr);
  EXPECT_GT(state().totalSize, 0u);

  spoken();
  EXPECT_FALSE(bd::downloadingBooksStart());
  EXPECT_FALSE(bd::downloadingBooksActive());
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_EQ(m_connects.load(), 1);
}

TEST_F(BookDownload, ALostWifiLinkStopsTheDownloadAndAFailedConnectStartsNothing)
{
  m_server.serve("/w/1.mp3", fragmentBytes(kFragment, 12));
  m_server.throttle("/w/1.mp3", 32 * 1024, 16 * 1024);
  addBook(1, line("/w/1.mp3", kFragment));

  m_connectResult = 5;
  EXPECT_FALSE(bd::downloadingBooksStart());
  EXPECT_FALSE(bd::downloadingBooksActive());
  EXPECT_TRUE(m_log.contains("downloadingBooksStart(1436): Interrupted"));
  EXPECT_EQ(m_server.requestCount(), 0u);
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u) << "the Wi-Fi user was dropped";

  m_connectResult = 0;
  ASSERT_TRUE(bd::downloadingBooksStart());
  ASSERT_EQ(bd::downloadingBooksRunning(), 1u);
  m_linkUp = false;
  bd::downloadingBooksPoll();
  EXPECT_FALSE(bd::downloadingBooksActive());
  EXPECT_EQ(bd::downloadingBooksRunning(), 0u);
  EXPECT_TRUE(m_log.contains("downloadingBooksPoll: Wi-Fi disconnected"));
}

TEST_F(BookDownload, AKeyDuringTheBuildInterruptsTheStartQuietly)
{
  m_server.serve("/k/1.mp3", fragmentBytes(kFragment, 13));
  addBook(1, line("/k/1.mp3", kFragment));
  m_keys.press(KBD_BIT_PLAY);
  m_keys.release();
  EXPECT_FALSE(bd::downloadingBooksStart());
  EXPECT_FALSE(bd::downloadingBooksActive());
  EXPECT_EQ(m_connects.load(), 0);
  EXPECT_EQ(m_server.requestCount(), 0u);
  EXPECT_THAT(words(), testing::Not(testing::Contains("DL_START")));
}

TEST_F(BookDownload, ProgressIsSpokenOnlyWhileTheDownloadRuns)
{
  m_server.serve("/p/1.mp3", fragmentBytes(kFragment, 14));
  m_server.throttle("/p/1.mp3", 16 * 1024, 64 * 1024);
  addBook(1, line("/p/1.mp3", kFragment));

  bd::downloadingBooksSayProgress();
  EXPECT_EQ(spoken(), Ids{});
  ASSERT_TRUE(bd::downloadingBooksStart());
  spoken();
  ASSERT_TRUE(pollUntil([] { return bd::downloadingBooksState().inProgress >= 64 * 1024; }));
  bd::downloadingBooksSayProgress();
  // About 64 KB of 256 KB: loaded size, percentage, rest. The progress loop's own reports (a
  // percentage every few seconds of the program's clock) may come before or after it; phrases
  // never mix, so the asked phrase is one run: its words, each number as its unit.
  const auto isNumber = [](const std::string& id) { return !id.empty() && std::isdigit(static_cast<unsigned char>(id[0])); };
  Ids said;
  Ids shape;
  scripted_wait_until([&] {
    for (const std::string& id : spoken())
      if (id != "silence") said.push_back(id);
    shape.clear();
    for (auto item = std::find(said.begin(), said.end(), "DOWNLOAD_PROGRESS"); item != said.end() && shape.size() < 5; ++item)
      if (!isNumber(*item)) shape.push_back(item->rfind("KYLOBYTE", 0) == 0 ? "KB" : item->rfind("PERCENT", 0) == 0 ? "%" : *item);
    return shape.size() == 5;
  }, std::chrono::seconds(20));
  EXPECT_THAT(shape, testing::ElementsAre("DOWNLOAD_PROGRESS", "KB", "%", "DOWNLOADING_BOOK_REST", "KB"))
      << testing::PrintToString(said);
  EXPECT_TRUE(std::all_of(said.begin(), std::find(said.begin(), said.end(), "DOWNLOAD_PROGRESS"), [&](const std::string& id) {
    return isNumber(id) || id.rfind("PERCENT", 0) == 0;
  })) << "only the loop's percentages before the phrase: " << testing::PrintToString(said);
  bd::downloadingBooksStop(true);
  EXPECT_FALSE(bd::downloadingBooksActive());
  // The loop has ended with the download: whatever it said is past.
  spoken();
  bd::downloadingBooksSayProgress();
  EXPECT_EQ(spoken(), Ids{});
}

TEST_F(BookDownload, TheSlotReachesTheDownloadUntilItIsUninstalled)
{
  m_server.serve("/h/1.mp3", fragmentBytes(kFragment, 15));
  m_server.throttle("/h/1.mp3", 16 * 1024, 16 * 1024);
  addBook(1, line("/h/1.mp3", kFragment));
  ASSERT_TRUE(::downloadingBooksStart());
  EXPECT_TRUE(::downloadingBooksActive());
  EXPECT_EQ(::downloadingBooksProgressSound(), bd::downloadingBooksProgressSound());
  ::downloadingBooksStop(true);
  EXPECT_FALSE(::downloadingBooksActive());
  EXPECT_EQ(::downloadingBooksProgressSound(), nullptr);
  EXPECT_TRUE(state().queue.empty()) << "stopped without rebuilding";
  uninstall();
  EXPECT_FALSE(::downloadingBooksStart());
}
