// A DAISY Online library in the running program: the library with a stored log-on appears
// under the online libraries, opening it logs on and brings the bookshelf in line, a typed
// search finds a book, its context menu adds it and queues it for offline use, the idle device
// downloads it, and with the library gone the talking books mode plays it from the offline
// books medium. A wrong password is told and opens nothing.
#include "tests/e2e/daisy_library_steps.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/internet_mode_steps.h"

#include "storage/inetbooks/dbInternetBookStorage.h"
#include "testsupport/cFakeDaisyOnlineServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>
#include <string>

namespace {

using namespace e2e_steps;

using namespace internet_steps;

constexpr unsigned kDaisyOnlineScale = 10;
const char kLibrariesOpml[] = "application/vnd.quorvane.kvra.libraries_opml";
const char kLibrary[] = "Говорящая библиотека";
// The reader's list of downloaded books.
constexpr int kDownloadedList = 2;

class DaisyOnlineE2e : public ::testing::Test {
protected:
  DaisyOnlineE2e() { m_vocamor.setTimeScale(kDaisyOnlineScale); }

  void TearDown() override
  {
    if (HasFailure()) {
      if (!m_vocamor.waitExit(1)) m_vocamor.powerLoss();
      std::fprintf(stderr, "%s\n", m_vocamor.logText().c_str());
      for (const std::string& line : m_vocamor.transcript.allLines()) std::fprintf(stderr, "said: %s\n", line.c_str());
    }
  }

  // The library of two books (one already on the user's bookshelf, and the `issued` books too)
  // under the catalogue's online libraries, its log-on stored with `password`, and the program
  // in the internet mode.
  void start(const std::string& password, const std::vector<cFakeDaisyOnlineServer::Book>& issued = {})
  {
    ASSERT_TRUE(m_daisy.start());
    for (const cFakeDaisyOnlineServer::Book& book : issued) ASSERT_TRUE(m_daisy.addBook(book, true));
    cFakeDaisyOnlineServer::Book wanted;
    wanted.id = "kd";
    wanted.title = "Капитанская дочка";
    wanted.fragments = 2;
    wanted.fragmentSeconds = 3;
    ASSERT_TRUE(m_daisy.addBook(wanted));
    cFakeDaisyOnlineServer::Book onShelf;
    onShelf.id = "mc";
    onShelf.title = "Мцыри";
    onShelf.fragments = 1;
    onShelf.fragmentSeconds = 1;
    ASSERT_TRUE(m_daisy.addBook(onShelf, true));

    m_catalogue.service.serveOpdsFeed("/opds/",
                                      {{{"Онлайн библиотеки", {}, {{kLibrariesOpml, "/libraries.opml", ""}}}}});
    m_catalogue.service.serveLibraries("/libraries.opml", {{kLibrary, m_daisy.serviceUrl(), "DaisyOnline"}});
    // A first run lays the database; the log-on is stored while nothing runs.
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 0}}, "MSGID_MODE_BOOKS"));
    m_vocamor.powerLoss();
    ASSERT_TRUE(daisy_library_steps::storeLibraryLogOn(m_vocamor, m_daisy.serviceUrl(), kLibrary, password));
    ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(says(m_vocamor, "text Онлайн библиотеки элемент 1 из"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right", std::string(kLibrary) + " элемент 1 из 1"));
  }

  // Waits, with a bound, until the server saw a GET of `path`.
  ::testing::AssertionResult requested(const std::string& path)
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (m_daisy.http()->count("GET", path) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << "no GET of " << path;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
  }

  // The title recordings on the device.
  size_t storedTitles() const
  {
    const std::string folder = m_vocamor.root.hostPath(INET_BOOK_TITLES_DIR);
    if (!std::filesystem::is_directory(folder)) return 0;
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }

  cVocamorProcess m_vocamor;
  sCatalogue m_catalogue{m_vocamor};
  cFakeDaisyOnlineServer m_daisy{m_vocamor.root.makeDir("/daisy-server"), m_catalogue.ca};
};

}  // namespace

TEST_F(DaisyOnlineE2e, FindsAddsDownloadsAndPlaysABookOffline)
{
  ASSERT_NO_FATAL_FAILURE(start("secret"));

  // Log-on and the bookshelf: the book issued elsewhere is stored on the device.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SHELVE_SYNC"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_DONE"));
  ASSERT_TRUE(says(m_vocamor, "text Голосовой поиск книг элемент 1 из 3"));
  EXPECT_EQ(m_daisy.count("logOn"), 1u);
  EXPECT_EQ(m_vocamor.query("SELECT content_id || '|' || shelve_status FROM inet_fav_books;"), "mc|2\n");

  // A typed search: the editor's first letter, then Stop sends it.
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Текстовый поиск книг элемент 2 из 3"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_ENTER_AUTHOR_AND_NAME"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_RU_A"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_INSERTING"));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SEARCH"));
  ASSERT_TRUE(says(m_vocamor, "text Капитанская дочка элемент 1 из 1"));
  EXPECT_EQ(m_daisy.lastSearchText(), "а");

  // The context menu: add and download.
  ASSERT_TRUE(m_vocamor.tap(kContextMenu));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SHELVE_ADD_MENU"));
  // In a menu JoystickUp goes on to the next item.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SHELVE_ADD_AND_DOWNLOAD_MENU"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_APPENDED"));
  ASSERT_TRUE(says(m_vocamor, "text Капитанская дочка"));
  EXPECT_EQ(m_daisy.count("issueContent"), 1u);
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));

  // Left idle, the device downloads the book: its fragment count and size, then the end.
  ASSERT_NE(m_vocamor.spoken("MSGID_DL_START", std::chrono::seconds(60)), "");
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_1_2", "MSGID_REQUIRED_DL_TOTAL"}));
  EXPECT_TRUE(says(m_vocamor, "MSGID_KYLOBYTE"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_ALL_DOWNLOADS_COMPLETED"));
  // Both fragments came from the library, the SMIL and XML files were not fetched.
  const auto fragments = m_daisy.resources("kd");
  ASSERT_EQ(fragments.size(), 4u);
  ASSERT_NE(m_daisy.http(), nullptr);
  const auto requests = m_daisy.http()->requests();
  for (const auto& resource : fragments) {
    const bool fetched = std::any_of(requests.begin(), requests.end(), [&](const cFakeHttpServer::Request& request) {
      return request.method == "GET" && request.path == resource.path;
    });
    EXPECT_EQ(fetched, resource.path.find(".mp3") != std::string::npos) << resource.path;
  }

  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));
  EXPECT_EQ(m_vocamor.query("SELECT marked_offline || '|' || is_offline FROM inet_fav_books WHERE content_id = 'kd';"),
            "1|1\n");

  // With the library gone the talking books mode plays the book from the offline books.
  m_daisy.stop();
  ASSERT_TRUE(m_vocamor.runSql("INSERT OR REPLACE INTO [settings] ([param], [val]) VALUES ('Books_media_type', '" +
                               std::to_string(kOfflineBooksType) + "'), ('Books_media_ID', '" + kOfflineBooksId +
                               "');"));
  ASSERT_TRUE(m_vocamor.setSetting("inet_list_number", kDownloadedList));
  ASSERT_TRUE(m_vocamor.setSetting("inet_book_number", 1));
  ASSERT_TRUE(m_vocamor.setSetting("play_mode", 0));
  ASSERT_TRUE(m_vocamor.start());
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("file " + fragments.front().url, kLong), "");
  EXPECT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED", kLong), "");
}

TEST_F(DaisyOnlineE2e, AWrongPasswordIsToldAndOpensNothing)
{
  ASSERT_NO_FATAL_FAILURE(start("not-the-password"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_AUTH_ERROR"));
  EXPECT_EQ(m_daisy.count("logOn"), 1u);
  EXPECT_EQ(m_daisy.count("getQuestions"), 0u);
  EXPECT_EQ(m_vocamor.query("SELECT COUNT() FROM inet_fav_books;"), "0\n");
}

// Books issued elsewhere come with title recordings from a server that stalls or trickles: the
// Stop held during the first sync breaks the title's fetch off, and the switch-off is answered; in the
// next sync each stalled or trickling title ends as a timeout, said, and the sync is no success.
// No partial title stays.
TEST_F(DaisyOnlineE2e, TitlesThatStallOrTrickleFailTheSyncAndTheSwitchOffIsAnswered)
{
  std::vector<cFakeDaisyOnlineServer::Book> issued;
  for (const char* id : {"t1", "t2", "t3"}) {
    cFakeDaisyOnlineServer::Book book;
    book.id = id;
    book.title = std::string("Книга ") + id;
    book.fragments = 1;
    book.fragmentSeconds = 1;
    book.audioTitle = true;
    issued.push_back(book);
  }
  ASSERT_NO_FATAL_FAILURE(start("secret", issued));
  cFakeHttpServer& http = *m_daisy.http();
  http.stall("/books/t1/title.mp3", 500);
  http.stall("/books/t2/title.mp3");
  http.throttle("/books/t3/title.mp3", 20, 500);

  // Stop held while the first title stalls: the fetch ends, the sync with it, and the device
  // asks to switch off.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SHELVE_SYNC"));
  ASSERT_TRUE(requested("/books/t1/title.mp3"));
  ASSERT_EQ(m_vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(says(m_vocamor, "MSGID_CANCELLED_1"));
  ASSERT_EQ(m_vocamor.control.command("release"), "OK");
  ASSERT_NO_FATAL_FAILURE(holdStopToSwitchOff(m_vocamor));
  EXPECT_EQ(http.count("GET", "/books/t2/title.mp3"), 0u);
  EXPECT_EQ(storedTitles(), 0u);

  // The next sync: the two titles still to fetch end by the low-speed bound, each said.
  ASSERT_NO_FATAL_FAILURE(startPreparedInternetMode(m_vocamor));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "text Онлайн библиотеки элемент 1 из"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "right", std::string(kLibrary) + " элемент 1 из 1"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SHELVE_SYNC"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_CURLE_ERROR_28"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_CURLE_ERROR_28"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_ERROR"));
  EXPECT_EQ(http.count("GET", "/books/t3/title.mp3"), 1u);
  EXPECT_EQ(storedTitles(), 0u);
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_DONE"), std::string::npos) << "a failed sync said: " << line;
  http.dropConnections("/books/t1/title.mp3");
}
