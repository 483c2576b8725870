/*
 * Once the user agrees, each internet book's playlist is parsed into fragments, the download cache
 * is asked how much of each it holds, and the sums and per-fragment list are stored back. A book
 * that fails to parse or store is logged and the run goes on to the next.
 */
#include "storage/upkeep/storage_upkeep.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/text/text_format.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/upkeep/cache_hooks.h"

#include <vector>

namespace {

// The progress is said at most this often.
constexpr uint32_t kProgressEveryMs = 10000;

// Stores what the download cache holds of each fragment of one book; a playlist without
// fragments keeps the book's old state.
void recomputeBook(dbInternetBookStorage& storage, const InetBookDownloadEntry& book)
{
  std::vector<InetBookFragment> fragments;
  std::string guid;
  if (dbInternetBookStorage::parseBookContentHttp2(book.id, book.content, book.downloadInfo, fragments, guid) <= 0) {
    sdlog_warning("integrity_check(480)parseBookContentHttp2 failed for book_id=%u", book.id);
    return;
  }
  // Every fragment adds an entry, zeros included, so positions match the playlist: sizes 1000 and
  // 500 with only the first loaded give 1000 and 0, downloaded 1000, total 1500.
  std::vector<unsigned long> loadedList;
  uint64_t downloaded = 0;
  uint64_t total = 0;
  for (const InetBookFragment& fragment : fragments) {
    const uint32_t loaded = download_cache_bytes_loaded(fragment.link, fragment.size);
    loadedList.push_back(loaded);
    downloaded += loaded;
    total += fragment.size;
  }
  if (!storage.iBook_UpdateIncompleteBook(book.id, downloaded, total, formatULongList(loadedList)))
    sdlog_error("integrity_check(474)iBook_UpdateIncompleteBook failed : book_id %u", book.id);
}

}  // namespace

void integrity_check()
{
  if (!AskConfirmWillBe("MSGID_DB_INTEGRITY")) return;
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::vector<InetBookDownloadEntry> books;
  storage->iBook_GetAll(books);
  uint32_t noted = GetTickCount();
  for (size_t done = 1; done <= books.size(); ++done) {
    recomputeBook(*storage, books[done - 1]);
    // Time is tested only between books, so one long book delays the report; done already counts
    // the book just handled.
    if (GetTickCount() - noted > kProgressEveryMs) {
      AloudPercent(done, books.size());
      noted = GetTickCount();
    }
  }
  AloudDone();
}
