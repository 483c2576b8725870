// Wall time of the cleaning of the download cache (after its question, without the spoken
// result): 200 internet books in books2.db, none on the shelf or kept offline, whose 2500
// fragments have their ".cache" and ".cache.info" files (5000 files of 4096 bytes) in the cache
// folder, against rm of the same files (its process start included). The parts of the cleaning
// are timed on their own too: the listing of the folder, the reading and parsing of the
// playlists with their cache keys, the clearing of the books' download data, and the unlinking.
#include "app/utils/md5.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/upkeep/storage_upkeep.h"
#include "storage/win32any/cfinddir.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kBooks = 200;
constexpr int kFragments = 2500;
constexpr size_t kFileBytes = 4096;
constexpr const char* kCacheFolder = "/Internal Card/RUNTIME/CACHE3";

cTempDeviceRoot* g_root = nullptr;
std::vector<std::string> g_links;      // every fragment's link
std::vector<std::string> g_hostFiles;  // host paths of every cache file

std::string linkOf(int book, int fragment)
{
  return "http://library.example/books/" + std::to_string(book) + "/" + std::to_string(fragment) + ".mp3";
}

// The books, 12 or 13 fragments each, stored through the internet-book storage.
void storeBooks()
{
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  int fragment = 0;
  for (int book = 0; book < kBooks; ++book) {
    const int count = kFragments / kBooks + (book < kFragments % kBooks ? 1 : 0);
    InetBookRecord record;
    record.libref = "library";
    record.contentId = "content" + std::to_string(book);
    record.guid = md5_hex(record.contentId);
    record.name = "book";
    record.author = "author";
    for (int i = 0; i < count; ++i, ++fragment) {
      g_links.push_back(linkOf(book, i));
      record.content += g_links.back() + "#size=4096\r\n";
    }
    storage->iBook_Append(record, eInetBookLibrary, eShelveNone, true);
  }
  for (const std::string& link : g_links) {
    const std::string key = md5_hex(link);
    g_hostFiles.push_back(g_root->hostPath(std::string(kCacheFolder) + "/" + key + ".cache"));
    g_hostFiles.push_back(g_hostFiles.back() + ".info");
  }
}

// False when a file could not be written.
bool layFiles()
{
  const std::string bytes(kFileBytes, 'c');
  for (const std::string& path : g_hostFiles) {
    std::ofstream file(path, std::ios::binary);
    if (!(file << bytes)) return false;
  }
  return true;
}

bool cacheIsEmpty()
{
  cFindDir finder;
  return finder.findFirst(kCacheFolder, cFindDir::eFilesOnly, 2) == 0;
}

void BM_CleanCacheFiles(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    if (!layFiles()) state.SkipWithError("files not laid");
    state.ResumeTiming();
    clean_cache_files();
    state.PauseTiming();
    if (!cacheIsEmpty()) state.SkipWithError("files left");
    state.ResumeTiming();
  }
}

void BM_Rm(benchmark::State& state)
{
  std::vector<char*> arguments{const_cast<char*>("rm"), const_cast<char*>("-f"), const_cast<char*>("--")};
  for (std::string& path : g_hostFiles) arguments.push_back(path.data());
  arguments.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    if (!layFiles()) state.SkipWithError("files not laid");
    state.ResumeTiming();
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "rm", nullptr, nullptr, arguments.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || status != 0)
      state.SkipWithError("rm failed");
  }
}

// The parts of the cleaning.
void BM_ListFolder(benchmark::State& state)
{
  if (!layFiles()) state.SkipWithError("files not laid");
  for (auto _ : state) {
    cFindDir finder;
    int names = 0;
    for (int found = finder.findFirst(kCacheFolder, cFindDir::eFilesOnly, 2); found > 0; found = finder.findNext())
      ++names;
    if (names != 2 * kFragments) state.SkipWithError("listing incomplete");
  }
}

void BM_ReadPlaylistsAndKeys(benchmark::State& state)
{
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  for (auto _ : state) {
    std::vector<InetBookCacheEntry> books;
    storage->iBook_getCleanableList(books);
    size_t keys = 0;
    for (const InetBookCacheEntry& book : books) {
      std::vector<InetBookFragment> fragments;
      std::string guid;
      dbInternetBookStorage::parseBookContentHttp(book.id, book.content, fragments, guid);
      for (const InetBookFragment& fragment : fragments) keys += md5_hex(fragment.link).size();
    }
    benchmark::DoNotOptimize(keys);
  }
}

void BM_CleanDownloadInfo(benchmark::State& state)
{
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::vector<InetBookCacheEntry> books;
  storage->iBook_getCleanableList(books);
  for (auto _ : state) {
    for (const InetBookCacheEntry& book : books) storage->iBook_CleanDownloadInfo(book.id);
  }
}

void BM_Unlink(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    if (!layFiles()) state.SkipWithError("files not laid");
    state.ResumeTiming();
    for (const std::string& path : g_hostFiles) ::unlink(path.c_str());
  }
}

BENCHMARK(BM_CleanCacheFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Rm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ReadPlaylistsAndKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CleanDownloadInfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Unlink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  root.makeDir(kCacheFolder);
  storeBooks();
  benchmark::RunSpecifiedBenchmarks();
  g_root = nullptr;
  benchmark::Shutdown();
  return 0;
}
