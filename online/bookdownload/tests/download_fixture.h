// What the background download's tests share: the spoken-report fixture (device root, message
// rows, transcript), the program's books2.db through the internet-book storage, the download
// cache's folder, a plain fake web server for the fragments, scripted keys, the log, and a
// network whose connect and link the test decides.
#pragma once

#include "app/hooks/book_download.h"
#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "online/bookdownload/book_download.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/tests/db_test_sql.h"
#include "streaming/bassfc/FileCache.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace download_test {

using spoken_test::Ids;

// `size` bytes that differ from piece to piece.
inline std::string fragmentBytes(size_t size, int seed)
{
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 65536 * 7 + seed) & 0xFF);
  return bytes;
}

class cDownloadTest : public spoken_test::cSpokenTest {
protected:
  cDownloadTest()
  {
    known({"DL_BOOKLIST_PREPARE", "DL_START", "REQUIRED_DL_TOTAL", "DOWNLOAD_PROGRESS", "DOWNLOADING_BOOK_REST",
           "ALL_DOWNLOADS_COMPLETED", "DOWNLOAD_COMPLETE", "COULD_NOT_DOWNLOAD", "FRAGMENT_1", "FRAGMENT_2",
           "TALKING_BOOKS_G", "OCCURRED_DURING_DOWNLOADING", "ERROR", "ERROR_2", "KYLOBYTE1", "KYLOBYTE2", "KYLOBYTE3",
           "MEGABYTE1", "MEGABYTE2", "MEGABYTE3", "PERCENT1", "PERCENT2", "PERCENT3", "1_1", "1_2", "1_3", "2_1",
           "2_2", "APPENDED", "ALREAD_EXIST"});
    for (int n = 0; n <= 20; ++n) known({std::to_string(n)});
    for (int n = 30; n <= 900; n += n < 100 ? 10 : 100) known({std::to_string(n)});
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/CACHE3");
    m_root.makeDir("/Internal Card/sounds");
    m_storage = dbInternetBookStorage::getInstance();
    // The settings store outlives a test.
    settings().setInt("enable_downloading", 1, false);
    book_download::setDownloadNetwork({[this] {
                                         ++m_connects;
                                         return m_connectResult.load();
                                       },
                                       [this] { return m_linkUp.load(); }});
    book_download::installBookDownload();
  }
  ~cDownloadTest() override
  {
    // Every transfer ends before the device root goes.
    uninstall();
    book_download::setDownloadNetwork({});
    kbd_take_pending_key();
  }

  // Stops a running download and empties the application core's slot.
  static void uninstall()
  {
    book_download::downloadingBooksStop(true);
    book_download_hooks().install({});
  }

  void TearDown() override
  {
    if (!HasFailure()) return;
    for (const auto& line : m_log.lines())
      if (line.text.find("downloadingBooks") != std::string::npos || line.text.find("loadPiecesRange") != std::string::npos)
        std::fprintf(stderr, "%s\n", line.text.c_str());
  }

  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }
  static const book_download::DownloadState& state() { return book_download::downloadingBooksState(); }

  // The URL of a fragment served at `path`.
  std::string url(const std::string& path) const { return m_server.url(path); }

  // A playlist line of `path`, with the size when given.
  std::string line(const std::string& path, int64_t size) const
  {
    return url(path) + (size >= 0 ? "#size=" + std::to_string(size) : std::string()) + "\n";
  }

  // Stores a library book on the shelf, marked for offline use; its id.
  uint32_t addBook(int number, const std::string& playlist, bool markedOffline = true)
  {
    InetBookRecord book;
    book.libref = "lib";
    book.contentId = "c" + std::to_string(number);
    book.guid = std::string(31, 'A') + std::to_string(number % 10);
    book.author = "Автор";
    book.name = "Книга " + std::to_string(number);
    book.content = playlist;
    EXPECT_EQ(m_storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, true), 1);
    const uint32_t id = static_cast<uint32_t>(m_storage->iBook_GetDatabaseId(book.guid));
    if (markedOffline) m_storage->iBook_markPersistent(id, true);
    return id;
  }

  bool isOffline(uint32_t id)
  {
    return db_test::number(cCompexDbWrapper::getInstance()->getDatabase(),
                           "SELECT [is_offline] FROM [inet_fav_books] WHERE [id]=?", {id}) != 0;
  }

  // Fetches a URL completely into the cache, as playing it would.
  void cacheWhole(const std::string& link)
  {
    FileCache cache(link, 0);
    ASSERT_TRUE(cache.open(link, false, 0, 0, false));
    ASSERT_TRUE(scripted_wait_until([&] { return !cache.isThreadRunning(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(cache.isComplete() || cache.getBytesLoaded() == cache.fileSize());
  }

  // Polls the way the main cycle's idle passes do until the condition holds; whether it did.
  bool pollUntil(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(30))
  {
    return scripted_wait_until(
        [&] {
          book_download::downloadingBooksPoll();
          m_maxRunning = std::max(m_maxRunning, book_download::downloadingBooksRunning());
          return condition();
        },
        bound);
  }

  // The links of the queue, in order, and of those with a downloader.
  std::vector<std::string> queueLinks() const
  {
    std::vector<std::string> links;
    for (const auto& entry : state().queue) links.push_back(entry.link);
    return links;
  }

  // The spoken words without pauses, numbers and size units.
  Ids words()
  {
    static const std::set<std::string> units = {"KYLOBYTE1", "KYLOBYTE2", "KYLOBYTE3", "MEGABYTE1", "MEGABYTE2",
                                                "MEGABYTE3", "PERCENT1", "PERCENT2", "PERCENT3"};
    Ids out;
    for (const std::string& id : spoken()) {
      if (id == "silence" || units.count(id) != 0 || (!id.empty() && id[0] >= '0' && id[0] <= '9')) continue;
      out.push_back(id);
    }
    return out;
  }

  cFakeHttpServer m_server;
  cScriptedKeys m_keys;
  cLogCapture m_log;
  dbInternetBookStorage* m_storage = nullptr;
  std::atomic<int> m_connectResult{0};
  std::atomic<bool> m_linkUp{true};
  std::atomic<int> m_connects{0};
  unsigned m_maxRunning = 0;
};

}  // namespace download_test
