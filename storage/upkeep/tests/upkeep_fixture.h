// What the storage-upkeep tests share: the spoken-report fixture (device root, message rows,
// transcript as short ids, quick clock), the internal card's free bytes set by the test,
// books2.db with internet books stored through their storage, cache files laid in the cache
// folder, the download-cache hooks filled by the test, and questions answered by scripted keys
// while the upkeep runs on a thread of its own, as the main thread does while keys come in.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/utils/md5.h"
#include "app/win32any/plain_files.h"
#include "platform/clock/slow_build.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/inetbooks/inetbook_hooks.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/upkeep/cache_hooks.h"
#include "storage/upkeep/storage_upkeep.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace upkeep_test {

using spoken_test::Ids;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
inline const std::string kCacheDir = "/Internal Card/RUNTIME/CACHE3/";

class cUpkeepTest : public spoken_test::cSpokenTest {
protected:
  cUpkeepTest()
  {
    known({"LOW_SPACE", "SPACE_WARN1", "SPACE_WARN2", "SPACE_WARN3", "SPACE_WARN_RESTRICT", "WILLBE",
           "TMPFILES_REMOVING", "DB_INTEGRITY", "CONFIRM_PLEASE", "CANCELLED_1", "DONE", "CLEAN_COULD",
           "FREE_SPACE", "OCCUPED_BY_REC", "FULLY_DOWNLOADED", "PODCAST_DOWNLOADED", "OCCUPED_BY_CACHE",
           "DB_ERROR", "KYLOBYTE1", "KYLOBYTE2", "KYLOBYTE3", "MEGABYTE1", "MEGABYTE2", "MEGABYTE3",
           "PERCENT1", "PERCENT2", "PERCENT3", "1_1", "1_2", "2_1", "2_2"});
    for (int n = 0; n <= 20; ++n) known({std::to_string(n)});
    for (int n = 30; n <= 90; n += 10) known({std::to_string(n)});
    for (int n = 100; n <= 900; n += 100) known({std::to_string(n)});
    kbd_init();
    g_freespace_level = eFreeSpaceEnough;
    internal_card_free_bytes_override(4 * kGiB);
    inetbook_hooks().install({});
    download_cache_hooks().install({});
    m_storage = dbInternetBookStorage::getInstance();
    EXPECT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr) << "books2.db did not open";
  }
  ~cUpkeepTest() override
  {
    // The next test's books2.db is on its own device root.
    cCompexDbWrapper::getInstance()->release();
    download_cache_hooks().install({});
    internal_card_free_bytes_override(std::nullopt);
  }

  // The internal card now has `bytes` free.
  static void setFree(uint64_t bytes) { internal_card_free_bytes_override(bytes); }

  // The playlist of the links, each with a size.
  static std::string playlist(const std::vector<std::string>& links, uint32_t size = 1000)
  {
    std::string text = "#GUID={01234567-89AB-CDEF-0123-456789abcdef}\r\n";
    for (const std::string& link : links) text += link + "#size=" + std::to_string(size) + "\r\n";
    return text;
  }

  // Stores a book of the playlist quietly; its id.
  uint32_t addBook(const std::string& contentId, int bookType, int shelveStatus, const std::string& content)
  {
    InetBookRecord book;
    book.libref = "lib";
    book.contentId = contentId;
    book.guid = md5_hex(contentId);
    book.author = "author";
    book.name = "book " + contentId;
    book.content = content;
    m_storage->iBook_Append(book, bookType, shelveStatus, true);
    const int id = m_storage->iBook_GetDatabaseId(book.guid);
    EXPECT_GT(id, 0) << contentId;
    return static_cast<uint32_t>(id);
  }

  // Lays the data and info files of a link in the cache folder; the key.
  std::string cacheFiles(const std::string& link, const std::string& data = "cached bytes")
  {
    const std::string key = md5_hex(link);
    m_root.writeFile(kCacheDir + key + ".cache", data);
    m_root.writeFile(kCacheDir + key + ".cache.info", "info");
    return key;
  }

  // The download state of a book as "downloaded/total/info".
  std::string downloadState(uint32_t id)
  {
    std::vector<InetBookDownloadEntry> books;
    m_storage->iBook_GetAll(books);
    for (const InetBookDownloadEntry& book : books) {
      if (book.id == id)
        return std::to_string(book.downloaded) + "/" + std::to_string(book.totalSize) + "/" + book.downloadInfo;
    }
    return "<none>";
  }

  // Runs `body` on a thread and answers its question with the key word once it was asked.
  template <typename Body>
  auto answering(uint16_t word, Body body)
  {
    auto done = std::async(std::launch::async, body);
    EXPECT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE ")) << "no question was asked";
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    m_keys.press(word);
    m_keys.release();
    // The answered work runs on the program's clock, which a slow build runs slower.
    EXPECT_EQ(done.wait_for(clock_host_bound(std::chrono::seconds(30))), std::future_status::ready);
    return done.get();
  }

  dbInternetBookStorage* m_storage = nullptr;
  cScriptedKeys m_keys;
  cTranscriptReader m_reader{m_transcript};
  cLogCapture m_log;
};

}  // namespace upkeep_test
