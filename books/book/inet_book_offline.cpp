/*
 * Totals the cache space that an internet book's uncached fragments need, compares it with the
 * free space of the internal card, and only then reserves a cache file for each of them. The
 * fragments are parsed from the stored playlist text once and serve both passes. Marking the book
 * persistent comes last, so every early return of 0 leaves the book unmarked.
 */
#include "books/book/inet_book_offline.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_io.h"
#include "app/win32any/host_error.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/cWaitSound.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/upkeep/cache_hooks.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The download cache allocates in units of this many bytes.
constexpr uint64_t kCacheUnit = 32768;

// Integer division rounds up: 1 and 32768 bytes both give 32768, 32769 gives 65536, and 0 stays 0.
uint64_t roundUpToUnit(uint64_t bytes) { return (bytes + kCacheUnit - 1) / kCacheUnit * kCacheUnit; }

}  // namespace

int MakeInternetBookOffline(uint32_t id)
{
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::string downloadInfo;
  const std::string content = storage->GetLgkContent2(id, downloadInfo);
  if (content.empty()) return 0;

  std::vector<InetBookFragment> fragments;
  uint64_t need = 0;
  {
    cWaitSound wait(1, true);
    std::string guid;
    dbInternetBookStorage::parseBookContentHttp(id, content, fragments, guid);
    for (const InetBookFragment& fragment : fragments) {
      if (!win_path_exists(inet_book_cache_path(fragment.link))) need += roundUpToUnit(fragment.size);
    }
    wait.stop(true);
  }
  if (fragments.empty()) return 0;

  // A failed query answers 0, which no book fits into.
  const uint64_t available = internal_card_free_bytes();
  // An exact fit is refused too, so a book whose fragments are all cached (need 0) still stops
  // here when the query answered 0.
  if (need >= available) {
    sdlog_message("%s: %llu bytes needed, %llu free", "MakeInternetBookOffline",
                  static_cast<unsigned long long>(need), static_cast<unsigned long long>(available));
    SayMessageOrSignal("MSGID_LOW_SPACE", false);
    return 0;
  }

  {
    cWaitSound wait(1, true);
    for (const InetBookFragment& fragment : fragments) {
      const std::string path = inet_book_cache_path(fragment.link);
      if (win_get_file_attributes_a(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
      // GetLastError must be read straight after the attribute query, before another call can
      // overwrite it. Only a missing file goes on to the reservation.
      if (!io_error_is_missing(GetLastError())) {
        if (!io_media_missing(path.c_str(), eIoReportSilent))
          io_report_win32_error(path.c_str(), eIoReportAll, nullptr, "GetFileAttributesA", true);
        continue;
      }
      // The reservation only spares the downloader a full card later; the request stands
      // without it.
      if (!download_cache_create_file_of_size(path, fragment.size)) {
        io_set_errno_error(errno, path);
        io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "CreateFileOfSize", true);
      }
    }
    wait.stop(true);
  }
  storage->iBook_markPersistent(id, true);
  return 1;
}
