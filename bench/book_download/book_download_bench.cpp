// Rate of the background download (from its start's first poll, polls as the idle main cycle
// makes them, until every fragment is complete, the book marked offline and the completion said)
// against the curl tool fetching the same fragments five at a time into host files. The start's
// spoken announcement is timed apart. The server is plain HTTP on 127.0.0.1, so the
// numbers measure the client side. The polls come every 10 ms instead of the cycle's 1.1 s: a
// transfer slot then waits for the poll no longer than curl's own scheduling would.
#include "app/keyboard/kbd.h"
#include "bench/random_bytes.h"
#include "bench/rate_reporter.h"
#include "online/bookdownload/book_download.h"
#include "platform/clock/clock.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "streaming/bassfc/FileCache.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFragments = 20;
constexpr size_t kFragmentBytes = 2u * 1024 * 1024;
constexpr size_t kBytes = kFragments * kFragmentBytes;

cTempDeviceRoot* g_root = nullptr;
cFakeHttpServer* g_server = nullptr;
int g_books = 0;
double g_startMs = 0;
int g_starts = 0;

std::string fragmentUrl(int n)
{
  return g_server->url("/book/" + std::to_string(n) + ".mp3");
}

std::string playlist()
{
  std::string text;
  for (int n = 1; n <= kFragments; ++n) text += fragmentUrl(n) + "#size=" + std::to_string(kFragmentBytes) + "\n";
  return text;
}

// A new book of the same fragments, marked for offline use, with an empty cache.
bool prepareBook()
{
  for (int n = 1; n <= kFragments; ++n) {
    g_root->remove(FileCache::dataPathOfUrl(fragmentUrl(n)));
    g_root->remove(FileCache::infoPathOfUrl(fragmentUrl(n)));
  }
  ++g_books;
  InetBookRecord book;
  book.libref = "bench";
  book.contentId = "c" + std::to_string(g_books);
  const std::string digits = std::to_string(g_books);
  book.guid = std::string(32 - digits.size(), 'B') + digits;
  book.author = "Author";
  book.name = "Book";
  book.content = playlist();
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  if (storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, true) != 1) return false;
  storage->iBook_markPersistent(static_cast<uint32_t>(storage->iBook_GetDatabaseId(book.guid)), true);
  return true;
}

void report(benchmark::State& state)
{
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_BackgroundDownload(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    if (!prepareBook()) {
      state.SkipWithError("the book could not be stored");
      return;
    }
    // The start speaks its announcement before the first poll opens the first five transfers:
    // the spoken part is timed apart.
    const auto started = std::chrono::steady_clock::now();
    if (!book_download::downloadingBooksStart()) {
      state.SkipWithError("the download did not start");
      return;
    }
    g_startMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ++g_starts;
    state.ResumeTiming();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (book_download::downloadingBooksActive() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      book_download::downloadingBooksPoll();
    }
    if (book_download::downloadingBooksActive() || book_download::downloadingBooksState().leftFragments != 0) {
      book_download::downloadingBooksStop(true);
      state.SkipWithError("download incomplete");
      return;
    }
  }
  report(state);
}

void BM_CurlParallel(benchmark::State& state)
{
  std::string command = "curl -s --no-progress-meter --parallel --parallel-max 5";
  for (int n = 1; n <= kFragments; ++n)
    command += " -o '" + g_root->hostPath("/Internal Card/curl" + std::to_string(n) + ".bin") + "' '" +
               fragmentUrl(n) + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0 ||
        std::filesystem::file_size(g_root->hostPath("/Internal Card/curl1.bin")) != kFragmentBytes) {
      state.SkipWithError("curl failed (is it installed? see bench/peers.sh)");
      return;
    }
  }
  report(state);
}

BENCHMARK(BM_BackgroundDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  setenv("VOCAMOR_AUDIO", "null", 1);
  // The start's announcement passes quickly on the null device.
  clock_set_time_scale(50);
  cTempDeviceRoot root;
  g_root = &root;
  root.makeDir("/Internal Card/RUNTIME/CACHE3");
  root.makeDir("/Internal Card/sounds");
  cPhraseMsgDb messages(root.hostPath("/Internal Card/bin/msg2025.db"));
  for (const char* id : {"MSGID_DL_BOOKLIST_PREPARE", "MSGID_DL_START", "MSGID_REQUIRED_DL_TOTAL",
                         "MSGID_ALL_DOWNLOADS_COMPLETED"})
    messages.addText(id, "\xd0\xb0");
  kbd_init();
  cFakeHttpServer server;
  for (int n = 1; n <= kFragments; ++n)
    server.serve("/book/" + std::to_string(n) + ".mp3", benchRandomBytes(kFragmentBytes));
  g_server = &server;
  book_download::setDownloadNetwork({[] { return 0; }, [] { return true; }});
  cRateReporter reporter(kBytes);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  book_download::downloadingBooksStop(true);
  const double downloadRate = reporter.rate("BM_BackgroundDownload");
  const double curlRate = reporter.rate("BM_CurlParallel");
  if (g_starts > 0) std::printf("the start (announcement, first poll) took %.0f ms on average\n", g_startMs / g_starts);
  if (downloadRate > 0 && curlRate > 0)
    std::printf("background download %.1f MiB/s, curl --parallel-max 5 %.1f MiB/s, ratio %.2f (goal >= 0.80)\n",
                downloadRate / 1048576, curlRate / 1048576, downloadRate / curlRate);
  benchmark::Shutdown();
  return 0;
}
