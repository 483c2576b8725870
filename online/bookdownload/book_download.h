// Background download of the internet books marked for offline use: fragment by fragment into
// the download cache while the device idles in its main cycle, at most five transfers at once,
// each on its cache's own thread. One process-wide state, main thread only; the main cycle
// reaches these through app/hooks/book_download.h, filled by installBookDownload().
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

struct FileCache;
class SoundLoopThread;

namespace book_download {

// At most this many fragments are fetched at the same time.
inline constexpr unsigned kMaxTransfers = 5;
// Transfers of one fragment that may end incomplete in one run before it is left for the next.
inline constexpr unsigned kMaxTries = 5;

// One fragment that is not complete in the cache.
struct DownloadQueueEntry {
  std::string name;    // the book's, UTF-8
  std::string author;  // UTF-8
  std::unique_ptr<FileCache> downloader;  // none while the fragment waits
  uint32_t bookId = 0;
  std::string link;
  uint32_t number = 0;   // 1-based, in playlist order
  uint32_t size = 0;     // from the playlist's "size="; 0 when absent
  uint32_t present = 0;  // bytes in the cache when last looked at
  uint32_t tries = 0;    // transfers that ended incomplete
  bool openFailed = false;  // no downloader could be made; counts as an incomplete transfer

  DownloadQueueEntry();
  DownloadQueueEntry(DownloadQueueEntry&&) noexcept;
  DownloadQueueEntry& operator=(DownloadQueueEntry&&) noexcept;
  ~DownloadQueueEntry();
};

// The process-wide state; read-only outside this unit.
struct DownloadState {
  std::unique_ptr<SoundLoopThread> progressSound;  // exactly while active
  uint64_t totalSize = 0;   // all fragments of the queued books, complete ones included
  uint64_t present = 0;     // of those, bytes in the cache
  uint64_t inProgress = 0;  // fetched by the transfers still running
  std::list<DownloadQueueEntry> queue;
  // Of this run (zeroed by every start): fragments left for the next start, and transfers
  // that ended incomplete.
  uint32_t leftFragments = 0;
  uint32_t errors = 0;
};

bool downloadingBooksStart();
void downloadingBooksPoll();
void downloadingBooksStop(bool skipRebuild);
bool downloadingBooksActive();
void downloadingBooksSayProgress();
// Empties the queue and the totals and builds them anew from the books marked for offline use;
// the number of books queued, 0 also when a key interrupted the building.
unsigned downloadingBooksBuildQueue(bool announce);
void downloadingBooksReport();
SoundLoopThread* downloadingBooksProgressSound();

const DownloadState& downloadingBooksState();
// Fragments whose transfer runs now.
unsigned downloadingBooksRunning();

// How the download reaches the network: the connect of the Wi-Fi connector (0 connected) and
// whether the link it made is still up. The program uses the connector stack's; tests put
// their own in. Returns the one replaced; an empty member restores the program's.
struct DownloadNetwork {
  std::function<int()> connect;
  std::function<bool()> linkUp;
};
DownloadNetwork setDownloadNetwork(DownloadNetwork network);

// Fills the application core's slot (app/hooks/book_download.h).
void installBookDownload();

}  // namespace book_download
