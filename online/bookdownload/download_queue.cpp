// The download queue: built from the books marked for offline use, and walked by every poll.
#include "online/bookdownload/download_internal.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "sound/messages/playmsg.h"
#include "sound/player/play_context.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "streaming/bassfc/FileCache.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace book_download {
namespace {

// No key breaks a background transfer on its cache's thread.
constexpr int kNeverBreak = 5;

using Queue = std::list<DownloadQueueEntry>;

bool keyPending()
{
  return kbd_pending_key() != 0;
}

// A fragment's cache. Its size request, for a fragment without a size in the playlist, runs in
// the poll on the main thread: a pending key breaks it off there, so the key is answered at
// once. The transfers on the cache's own thread go on whatever is pressed.
class cBackgroundCache final : public FileCache {
public:
  using FileCache::FileCache;
  // The pieces thread asks checkBreak until it is joined: joined here, before this part goes.
  ~cBackgroundCache() override { close(); }
  bool checkBreak() override { return std::this_thread::get_id() == m_owner && keyPending(); }

private:
  const std::thread::id m_owner = std::this_thread::get_id();
};

bool clientError(long http)
{
  return http >= 400 && http < 500;
}

// Adds one fragment to the totals; true when it is not complete in the cache.
bool countFragment(const InetBookFragment& fragment, uint32_t& size, uint32_t& present)
{
  bool complete = false;
  uint32_t cachedSize = 0;
  FileCache::queryCacheInfo(fragment.link, &complete, &cachedSize, &present);
  // Without a size in the playlist the cache's own record of the resource is the best measure.
  size = fragment.size != 0 ? fragment.size : cachedSize;
  present = std::min(present, size);
  state().totalSize += size;
  state().present += present;
  return present < size || !complete;
}

void startTransfer(DownloadQueueEntry& entry, unsigned& running)
{
  // Another owner (a book being previewed) holds the file; constructing would wait for it.
  if (FileCache::isKeyInUse(FileCache::keyOfUrl(entry.link))) return;
  try {
    entry.downloader = std::make_unique<cBackgroundCache>(entry.link, kNeverBreak);
  } catch (const std::exception& error) {
    sdlog_warning("%s: cache of book_id=%u frgment %u: %s", "downloadingBooksPoll", entry.bookId, entry.number,
                  error.what());
    entry.openFailed = true;
    return;
  }
  if (!entry.downloader->open(entry.link, false, kNeverBreak, entry.size, true)) {
    // Broken off for a key: no try spent, the fragment starts again on a later poll.
    if (entry.downloader->userBroke()) entry.downloader.reset();
    return;
  }
  entry.present = entry.downloader->getBytesLoaded();
  const std::string title = iconv_utf8_to_cp1251(entry.author + " " + entry.name);
  sdlog_message("%s: Start book_id %u '%s' frgment %u (%u/%u)", "downloadingBooksPoll", entry.bookId, title.c_str(),
                entry.number, entry.present, entry.size);
  ++running;
}

// A transfer that ended (or never started): the entry leaves the queue when its fragment is
// complete or failed for good, else goes to the end for another try.
void finishTransfer(Queue& queue, Queue::iterator it)
{
  DownloadQueueEntry& entry = *it;
  DownloadState& s = state();
  uint32_t fetched = 0;
  uint32_t fileSize = 0;
  int curl = 0;
  long http = 0;
  if (FileCache* cache = entry.downloader.get()) {
    fetched = cache->bytesReceived();
    const uint32_t present = cache->getBytesLoaded();
    fileSize = cache->fileSize();
    if (present > entry.present) {
      s.present += present - entry.present;
      entry.present = present;
    }
    curl = cache->curlCode();
    http = cache->httpCode() != 0 ? cache->httpCode() : cache->headHttpCode();
  }
  entry.downloader.reset();
  entry.openFailed = false;
  if (fileSize != 0 && fileSize == entry.present) {
    sdlog_message("%s: Remove book_id=%u frgment %u, session downloaded %u", "downloadingBooksPoll", entry.bookId,
                  entry.number, fetched);
    queue.erase(it);
    return;
  }
  sdlog_warning("%s: incomplete transfer curl=%d http=%ld loaded=%u/%u try=%u on %u/%u", "downloadingBooksPoll", curl,
                http, entry.present, entry.size, entry.tries, entry.bookId, entry.number);
  ++entry.tries;
  ++s.errors;
  if (clientError(http) || entry.tries >= kMaxTries) {
    sdlog_warning("%s: Leave book_id=%u frgment %u for the next start", "downloadingBooksPoll", entry.bookId,
                  entry.number);
    leftForLater().insert(entry.link);
    ++s.leftFragments;
    queue.erase(it);
    return;
  }
  sdlog_message("%s: Move book_id=%u frgment %u to queue's end, session downloaded %u", "downloadingBooksPoll",
                entry.bookId, entry.number, fetched);
  queue.splice(queue.end(), queue, it);
}

}  // namespace

unsigned downloadingBooksBuildQueue(bool announce)
{
  DownloadState& s = state();
  s.totalSize = 0;
  s.present = 0;
  s.inProgress = 0;
  s.queue.clear();
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::vector<InetBookIncompleteEntry> books;
  if (storage == nullptr || storage->iBook_GetIncompleteList(books) != 1 || books.empty()) return 0;
  // Said once something is queued: books whose fragments were all left for later make no sound.
  bool announced = !announce;
  unsigned count = 0;
  for (const InetBookIncompleteEntry& book : books) {
    std::vector<InetBookFragment> fragments;
    std::string guid;
    dbInternetBookStorage::parseBookContentHttp(book.id, book.content, fragments, guid);
    if (fragments.empty()) continue;
    bool incomplete = false;
    bool queued = false;
    for (const InetBookFragment& fragment : fragments) {
      uint32_t size = 0;
      uint32_t present = 0;
      if (countFragment(fragment, size, present)) {
        incomplete = true;
        if (leftForLater().count(fragment.link) == 0) {
          if (!announced) {
            SayMessage("MSGID_DL_BOOKLIST_PREPARE", true);
            announced = true;
          }
          DownloadQueueEntry entry;
          entry.name = book.name;
          entry.author = book.author;
          entry.bookId = book.id;
          entry.link = fragment.link;
          entry.number = fragment.number;
          entry.size = fragment.size;
          entry.present = present;
          state().queue.push_back(std::move(entry));
          queued = true;
        }
      }
      if (keyPending()) return 0;
    }
    if (!incomplete)
      storage->iBook_SetOffline(book.id);
    else if (queued)
      ++count;
  }
  return count;
}

void downloadingBooksPoll()
{
  if (!downloadingBooksActive()) return;
  if (!downloadingEnabled()) {
    stopRun(false);
    return;
  }
  if (!networkLinkUp()) {
    sdlog_message("%s: Wi-Fi disconnected", "downloadingBooksPoll");
    stopRun(false);
    return;
  }
  if (keyPending()) return;
  cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  DownloadState& s = state();
  s.inProgress = 0;
  unsigned running = 0;
  for (auto it = s.queue.begin(); it != s.queue.end();) {
    const auto next = std::next(it);
    DownloadQueueEntry& entry = *it;
    if (entry.downloader && entry.downloader->isThreadRunning()) {
      s.inProgress += entry.downloader->bytesReceived();
      ++running;
    } else if (entry.downloader || entry.openFailed) {
      // Met again at the end of this walk when it went there.
      finishTransfer(s.queue, it);
    } else if (running < kMaxTransfers) {
      startTransfer(entry, running);
    }
    if (keyPending()) return;
    it = next;
  }
  if (s.queue.empty()) {
    stopRun(false);
    downloadingBooksReport();
    return;
  }
  if (s.progressSound) s.progressSound->setProgress64(std::min(s.present + s.inProgress, s.totalSize), s.totalSize);
}

unsigned downloadingBooksRunning()
{
  unsigned running = 0;
  for (DownloadQueueEntry& entry : state().queue)
    if (entry.downloader && entry.downloader->isThreadRunning()) ++running;
  return running;
}

}  // namespace book_download
