#include "storage/upkeep/storage_upkeep.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/utils/md5.h"
#include "app/win32any/file_io.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/cWaitSound.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/upkeep/cache_hooks.h"
#include "storage/win32any/cfinddir.h"

#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* kWaitSoundPath = "/Internal Card/bin/long_op_beep.mp3";
constexpr std::string_view kDataSuffix = ".cache";
constexpr std::string_view kInfoSuffix = ".cache.info";

// The cache key a name of the cache folder belongs to; "" for a name that is no cache file.
std::string keyOfName(const std::string& name)
{
  for (const std::string_view suffix : {kInfoSuffix, kDataSuffix}) {
    if (name.size() > suffix.size() && std::string_view(name).ends_with(suffix))
      return name.substr(0, name.size() - suffix.size());
  }
  return std::string();
}

// Whether a download holds the key of the file. Linux lets a file that is still written be
// deleted, and the download would then go on writing into a removed file, so such a file stays.
bool heldByDownload(const std::string& name, const char* function)
{
  const std::string key = keyOfName(name);
  if (key.empty() || !download_cache_key_in_use(key)) return false;
  sdlog_message("%s: %s is open for a download, kept", function, name.c_str());
  return true;
}

// Deletes a file of the cache folder; true when deleted. A failure other than a missing file
// is reported through the file layer and logged.
bool deleteCachePath(const std::string& path)
{
  if (win_delete_file_a(path.c_str())) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    io_report_win32_error(path.c_str(), eIoReportQuietMissing, nullptr, "DeleteFileA", true);
  return false;
}

// The cache folder's file names, to be crossed off as the books claim them.
class cCacheNames {
public:
  cCacheNames()
  {
    std::string folder = INET_BOOK_CACHE_DIR;
    folder.pop_back();  // the folder itself, without its trailing separator
    cFindDir finder;
    for (int found = finder.findFirst(folder, cFindDir::eFilesOnly, eIoReportQuietMissing); found > 0;
         found = finder.findNext()) {
      m_names.insert(finder.getName());
    }
  }

  // Deletes the file of a cleanable book's fragment when it is listed; names are compared
  // exactly, so a name that differs in letter case is left to the files of no book.
  void deleteOfCleanable(const std::string& name, const char* logLine)
  {
    if (m_names.erase(name) == 0 || heldByDownload(name, "clean_book_cache")) return;
    const std::string path = INET_BOOK_CACHE_DIR + name;
    sdlog_message("%s %s", logLine, path.c_str());
    deleteCachePath(path);
  }

  // A book keeps the files of its fragment.
  void claim(const std::string& key)
  {
    m_names.erase(key + std::string(kDataSuffix));
    m_names.erase(key + std::string(kInfoSuffix));
  }

  // Deletes every file that no book claimed.
  void deleteUnclaimed()
  {
    for (const std::string& name : m_names) {
      if (heldByDownload(name, "clean_book_cache")) continue;
      const std::string path = INET_BOOK_CACHE_DIR + name;
      sdlog_warning("clean_book_cache(385) %s", path.c_str());
      deleteCachePath(path);
    }
    m_names.clear();
  }

private:
  std::unordered_set<std::string> m_names;
};

std::vector<InetBookFragment> fragmentsOf(const InetBookCacheEntry& book)
{
  std::vector<InetBookFragment> fragments;
  std::string guid;
  dbInternetBookStorage::parseBookContentHttp(book.id, book.content, fragments, guid);
  return fragments;
}

}  // namespace

void clean_cache_files()
{
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::vector<InetBookCacheEntry> books;
  storage->iBook_getCleanableList(books);
  cCacheNames names;
  for (const InetBookCacheEntry& book : books) {
    for (const InetBookFragment& fragment : fragmentsOf(book)) {
      const std::string key = md5_hex(fragment.link);
      names.deleteOfCleanable(key + std::string(kInfoSuffix), "clean_book_cache(315)");
      names.deleteOfCleanable(key + std::string(kDataSuffix), "clean_book_cache(329)");
    }
    storage->iBook_CleanDownloadInfo(book.id);
  }
  // Without the list of every book, any file might belong to a book kept offline.
  std::vector<InetBookCacheEntry> allBooks;
  if (!storage->iBook_GetAll(allBooks)) {
    sdlog_error("%s: the books could not be read, files of no book are kept", "clean_book_cache");
    return;
  }
  for (const InetBookCacheEntry& book : allBooks) {
    for (const InetBookFragment& fragment : fragmentsOf(book)) names.claim(md5_hex(fragment.link));
  }
  names.deleteUnclaimed();
}

void clean_book_cache()
{
  if (!AskConfirmWillBe("MSGID_TMPFILES_REMOVING")) return;
  clean_book_cache_confirmed();
}

void clean_book_cache_confirmed()
{
  const uint64_t freeBefore = internal_card_free_bytes();
  std::unique_ptr<cWaitSound> wait;
  MakeWaitSound(wait, kWaitSoundPath, false);
  clean_cache_files();
  DeleteWaitSound(wait);
  const uint64_t freeAfter = internal_card_free_bytes();
  SayMessageOrSignal("MSGID_CLEAN_COULD", true);
  AloudSizeKb(freeAfter > freeBefore ? (freeAfter - freeBefore) >> 10 : 0);
  AloudFreeSpace();
}

uint64_t delete_cache_file(const std::string& url, bool log)
{
  const std::string path = inet_book_cache_path(url);
  FileStatInfo info{};
  if (file_stat(path.c_str(), &info, eIoReportQuietMissing, false) != 1) return 0;
  if (heldByDownload(md5_hex(url) + std::string(kDataSuffix), __func__)) return 0;
  if (!deleteCachePath(path)) return 0;
  if (log) sdlog_message("\xd3\xe4\xe0\xeb\xb8\xed %s", path.c_str());
  return info.size;
}
