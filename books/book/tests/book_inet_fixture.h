// What the tests of the reader's internet side, menu, copy and removal share: internet books
// stored on the shelf of books2.db, the download cache's files written by hand, a download cache
// whose copy and pre-allocation are done on the host's files, keys queued for the spoken
// confirmations, and the free space of the internal card set by the test.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/utils/md5.h"
#include "app/win32any/io_path.h"
#include "app/win32any/plain_files.h"
#include "books/book/tests/book_reader_fixture.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/upkeep/cache_hooks.h"
#include "testsupport/cScriptedKeys.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace book_test {

class cBookInetTest : public cBookBookTest {
protected:
  cBookInetTest() : m_previousHooks(download_cache_hooks().install({}))
  {
    known({"ALL_INET_BOOKS", "MARKED_BOOKS", "DOWNLOADED_BOOKS", "TALKING_BOOK_NF", "BOOK_DOWNP", "BOOK_FULLY_OFFL",
           "LOW_SPACE", "LOW_MEDIA_SPACE", "DONE", "WILLBE", "BOOK_REMOVING", "BOOK_COPYING", "BOOK",
           "CONFIRM_PLEASE", "BOOK_REMOVED", "BOOK_COPIED", "REC_ERROR", "NO_EXTERNAL_CARD", "ERROR", "CANCELLED_1"});
    kbd_init();
    m_keys.ticks(1);
    // The storage keeps the wrapper of its first call, which the last test released.
    EXPECT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr) << "books2.db did not open";
  }
  ~cBookInetTest() override
  {
    download_cache_hooks().install(m_previousHooks);
    internal_card_free_bytes_override(std::nullopt);
  }

  static cMedia offline() { return cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId); }
  static dbInternetBookStorage* storage() { return dbInternetBookStorage::getInstance(); }

  // A playlist (UTF-8) of the given fragment sizes, links "http://books.example/<tag>/<n>.mp3".
  static std::string playlist(const std::string& tag, const std::vector<uint32_t>& sizes,
                              const std::string& keyLines = "#Bookvane UTF-8\n")
  {
    std::string text = keyLines;
    for (size_t i = 0; i < sizes.size(); ++i)
      text += link(tag, i + 1) + "\t#size=" + std::to_string(sizes[i]) + "\n";
    return text;
  }
  static std::string link(const std::string& tag, size_t n)
  {
    return "http://books.example/" + tag + "/" + std::to_string(n) + ".mp3";
  }

  // Stores a library book on the shelf; its id.
  uint32_t appendBook(const std::string& guid, const std::string& content, const std::string& author = "Author")
  {
    InetBookRecord record;
    record.libref = "lib";
    record.contentId = guid;
    record.guid = guid;
    record.author = author;
    record.name = "Name";
    record.content = content;
    // A quiet append reports nothing; the stored id tells.
    storage()->iBook_Append(record, eInetBookLibrary, eShelveOnShelf, true);
    const int id = storage()->iBook_GetDatabaseId(guid);
    EXPECT_GT(id, 0) << guid;
    return static_cast<uint32_t>(id);
  }

  // Makes the book the open one of the reader: book `number` of list `kind`.
  static void openAsLocation(cBookBook& reader, uint32_t id, int kind, int number)
  {
    cStackElementBook* here = cBookBook::location();
    here->m_media = offline();
    here->id_ = static_cast<int>(id);
    here->list_kind_ = kind;
    here->book_ = number;
    std::string info;
    std::string guid;
    dbInternetBookStorage::parseBookContentHttp(id, storage()->GetLgkContent2(id, info), reader.httpFragments(), guid);
  }

  // The device path of a link's download-cache file.
  static std::string cachePath(const std::string& url) { return inet_book_cache_path(url); }

  std::string hostOf(const std::string& devicePath)
  {
    std::string host;
    EXPECT_TRUE(io_host_path(devicePath, host)) << devicePath;
    return host;
  }

  // A download cache that works on the host's files; `failCopy` (when set) decides which copy fails.
  void installHostCache(std::function<bool(const std::string& target)> failCopy = nullptr)
  {
    DownloadCacheHooks hooks;
    hooks.copyToFile = [this, failCopy](const std::string& cacheFile, const std::string& target) {
      const std::string targetHost = hostOf(target);
      std::error_code error;
      std::filesystem::copy_file(hostOf(cacheFile), targetHost, error);
      if (error || (failCopy && failCopy(target))) {
        errno = EIO;
        return false;
      }
      return true;
    };
    hooks.createFileOfSize = [this](const std::string& path, uint64_t size) {
      m_created.push_back(path);
      m_root.writeFile(path, std::string(size, '\0'));
      return true;
    };
    download_cache_hooks().install(hooks);
  }

  // Queues a key for the next confirmation.
  void answer(uint16_t key)
  {
    m_keys.press(key);
    m_keys.release();
  }

  cScriptedKeys m_keys;
  DownloadCacheHooks m_previousHooks;
  std::vector<std::string> m_created;  // paths pre-allocated through the cache
};

}  // namespace book_test
