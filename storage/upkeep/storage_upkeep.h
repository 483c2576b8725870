// The upkeep of the internal card: the free-space levels with their warnings, the cleaning of
// the download cache, the recomputation of the internet books' download state from the cache,
// and the spoken report of what occupies the card. Everything runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The free-space levels, each warned of once until the level changes.
enum eFreeSpaceLevel : int {
  eFreeSpaceEnough = 0,
  eFreeSpaceWarn1 = 1,  // headroom below 1 GiB
  eFreeSpaceWarn2 = 2,  // headroom below 500 MiB
  eFreeSpaceError = 3,  // headroom below 100 MiB, or less free than needed
};

// Report flags of get_freespace_state, combined by bitwise or.
enum eFreeSpaceFlags : int {
  eFreeSpaceSayLow = 1,       // "MSGID_LOW_SPACE" on entering a warning level, and on the error level
  eFreeSpaceSayLevel = 2,     // the level's own message
  eFreeSpaceSayRestrict = 4,  // after the error level also "MSGID_SPACE_WARN_RESTRICT"
  eFreeSpaceRepeatError = 8,  // report the error level even when reported before
};

// The last level reported (eFreeSpaceLevel). Callers set it to 0 after a cleaning so that
// the next check speaks again.
extern std::atomic<int> g_freespace_level;

// Classifies the free space left after `need` bytes and reports a level it enters as the
// flags ask: 1 enough space, 0 a warning level, -1 the error level.
int get_freespace_state(uint64_t need, int flags);

// The check before writing `need` bytes; kind 0 silent, 1 flags 8, 2 flags 3, 3 the level
// reset and flags 3, 4 flags 3 and the offer of the cleaning. 1 go on, 0 not enough space.
int check_freespace(uint64_t need, int kind);

// Asks for confirmation, then cleans the download cache (clean_book_cache_confirmed).
void clean_book_cache();

// Cleans the download cache (clean_cache_files) under the wait sound without asking, then says
// the space won and the free space.
void clean_book_cache_confirmed();

// The cleaning itself, silent: the cache files of cleanable books (podcasts, and books neither
// on the shelf nor kept offline) and the files of no book go, and the download data of the
// cleanable books is cleared. Files a download holds open stay.
void clean_cache_files();

// Deletes the ".cache" file of one URL (logging it when `log`); its size, 0 when there was
// none, a download holds it, or the deletion failed.
uint64_t delete_cache_file(const std::string& url, bool log);

// Asks for confirmation, then recomputes every internet book's downloaded bytes, total size
// and download info from what the download cache holds, saying the progress every 10 s.
void integrity_check();

// Speaks the size of the recordings, of the downloaded books and podcasts, of the download
// cache, and the free space.
void report_storage_usage();
