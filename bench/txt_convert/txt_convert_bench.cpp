// Converting a 10 MB Windows-1251 Russian novel to a sentence database: cDocDbNavigator::convert
// (bench_convert_child, which links the converters alone, and once more inside this process) against the
// pipeline `iconv -f cp1251 -t utf-8 FILE | sqlite3 DB ".import"` of its lines into a
// one-column table, both as fresh processes timed by the launcher. Then, on the converted
// database, a sentence step through the navigator and the two page look-ups.
#include "bench/html_convert/convert_run.h"
#include "bench/txt_convert/novel_maker.h"
#include "documents/front/GetDocConverter.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace convert_bench;

namespace {

// 10,485,760 bytes; the novel itself ends a little above this, at the close of a paragraph.
constexpr size_t kNovelBytes = 10u << 20;
constexpr const char* kSource = "/External Card/Books/novel.txt";
constexpr const char* kOursDb = "/Internal Card/RUNTIME/CONVERTED/novel.db";
// Kept apart from kOursDb, which is deleted before every timed conversion while the reading
// benchmarks hold this one open.
constexpr const char* kReadDb = "/Internal Card/RUNTIME/CONVERTED/read.db";
constexpr const char* kPeerDb = "/Internal Card/RUNTIME/CONVERTED/peer.db";
// The shell receives the two paths as $1 and $2. They are quoted because the device folders have
// spaces in their names.
constexpr const char* kPeerScript =
    "iconv -f cp1251 -t utf-8 \"$1\" | sqlite3 \"$2\" \"CREATE TABLE lines (line TEXT);\" "
    "\".import /dev/stdin lines\"";

const cTempDeviceRoot* g_root = nullptr;
std::string g_child;  // bench_convert_child
// main sets the source size, measureFresh adds the runs of each side, and printRatio reads them at
// the end.
Comparison g_figures;
std::vector<double> g_inProcessMs;

// The device's reader shows a progress bar; the callback costs what it costs there.
int keepGoing(int, void*)
{
  return 0;
}

// Both arguments are device paths. Callers take 0 as success and anything else as failure.
int convertNovel(const char* source, const char* db)
{
  cDocDbNavigator navigator(0);
  return navigator.convert(source, db, eWin1251, keepGoing, nullptr, eDocFormatTxt);
}

bool onPath(const char* program)
{
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  // With PATH at /usr/bin:/bin this tries /usr/bin/iconv, then /bin/iconv. Empty entries are
  // skipped, and an unset PATH finds nothing.
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs `arguments` as a fresh process per iteration, its database removed before the launcher's
// clock starts, so that every run writes a new file.
void measureFresh(benchmark::State& state, const std::vector<std::string>& arguments, const char* db, Side& side,
                  const char* failure)
{
  for (auto _ : state) {
    // Removing a file that does not exist is no error, so the first round needs no special case.
    fs::remove(g_root->hostPath(db));
    const sLaunchedRun result = launched_run(arguments);
    if (!result.ok) {
      state.SkipWithError(failure);
      return;
    }
    // The launcher reports milliseconds and the library expects seconds: 1500 becomes 1.5.
    state.SetIterationTime(result.ms / 1000);
    side.add(result);
  }
  state.counters["size_MB"] = g_figures.sourceMb;
  state.counters["peak_rss_MB"] = side.peakMb;
}

void BM_Convert(benchmark::State& state)
{
  // The child is given device paths and resolves them itself; the shell pipeline further down
  // knows nothing of the device root and gets host paths.
  measureFresh(state, {g_child, "txt-1251", kSource, kOursDb}, kOursDb, g_figures.ours,
               "cDocDbNavigator::convert failed");
}

// The conversion alone, without starting a process and loading the program.
void BM_ConvertInProcess(benchmark::State& state)
{
  for (auto _ : state) {
    fs::remove(g_root->hostPath(kOursDb));
    // The clock starts after the old database is gone, so deleting it is not counted.
    const BenchClock::time_point start = BenchClock::now();
    if (convertNovel(kSource, kOursDb) != 0) {
      state.SkipWithError("cDocDbNavigator::convert failed");
      return;
    }
    const double ms = msSince(start);
    state.SetIterationTime(ms / 1000);
    // Kept beside the library's own figures so that printRatio can take the median.
    g_inProcessMs.push_back(ms);
  }
  state.counters["size_MB"] = g_figures.sourceMb;
}

void BM_IconvSqlite3(benchmark::State& state)
{
  measureFresh(state, {"/bin/sh", "-c", kPeerScript, "sh", g_root->hostPath(kSource), g_root->hostPath(kPeerDb)},
               kPeerDb, g_figures.peer, "iconv | sqlite3 failed (see bench/peers.sh)");
}

// One opened book shared by the three reading benchmarks. prepareReading fills it, and main keeps
// it alive until they have run. Both numbers serve as divisors, so they must be above 0.
struct Reading {
  cDocDbNavigator navigator{0};
  int32_t end = 0;
  int32_t pages = 0;
};

void BM_NextSentence(benchmark::State& state, Reading* reading)
{
  cDocDbNavigator& navigator = reading->navigator;
  // The library may call this function several times with different iteration counts, and each
  // call has to begin at the same place.
  navigator.seekOffset(0);
  std::wstring text;
  size_t characters = 0;
  for (auto _ : state) {
    const int moved = navigator.nextSentence(text);
    if (moved < 0) {
      state.SkipWithError("nextSentence failed");
      return;
    }
    // A result of 0 is taken as the end of the book and sends the navigator back to the start, so
    // the number of iterations may exceed the number of sentences.
    if (moved == 0) navigator.seekOffset(0);
    characters += text.size();
  }
  // Using the sum keeps the compiler from dropping it as unneeded.
  benchmark::DoNotOptimize(characters);
}

void BM_OffsetOfPage(benchmark::State& state, Reading* reading)
{
  cSentenceDb& db = *reading->navigator.database();
  // The fixed start makes every call look up the same sequence of pages.
  uint32_t draw = 1;
  for (auto _ : state) {
    draw = draw * 1664525u + 1013904223u;
    int32_t offset = 0;
    int32_t count = 0;
    // Pages count from 1: the remainder is 0 to pages - 1, and adding 1 gives 1 to pages.
    if (db.offsetOfPage(static_cast<int32_t>(1 + (draw >> 8) % reading->pages), offset, count) != 1) {
      state.SkipWithError("offsetOfPage found no page");
      return;
    }
    benchmark::DoNotOptimize(offset);
  }
}

void BM_PageOfOffset(benchmark::State& state, Reading* reading)
{
  cSentenceDb& db = *reading->navigator.database();
  uint32_t draw = 1;
  for (auto _ : state) {
    draw = draw * 1664525u + 1013904223u;
    int32_t page = 0;
    int32_t start = 0;
    int32_t count = 0;
    // Offsets count from 0, so nothing is added and the largest is end - 1. A shift by 1 keeps 31
    // bits, the whole range of a non-negative int32_t, where the shift by 8 used for pages would
    // leave 24.
    if (db.pageOfOffset(static_cast<int32_t>((draw >> 1) % reading->end), page, start, count) != 1) {
      state.SkipWithError("pageOfOffset found no page");
      return;
    }
    benchmark::DoNotOptimize(page);
  }
}

// Converts the novel for the reading benchmarks and opens it; false when either fails.
bool prepareReading(Reading& reading)
{
  if (convertNovel(kSource, kReadDb) != 0 || !reading.navigator.open(kReadDb)) return false;
  int32_t offset = 0;
  // seekLast supplies `end`, and the look-up of page 1 supplies the page count as its last output.
  // The tests for values above 0 guard the remainders in the two look-up benchmarks.
  return reading.navigator.seekLast(reading.end) == 1 && reading.end > 0 &&
         reading.navigator.database()->offsetOfPage(1, offset, reading.pages) == 1 && reading.pages > 0;
}

int64_t countRows(const std::string& hostPath, const char* sql)
{
  sqlite3* db = nullptr;
  // Stays -1 when the file cannot be opened or the query fails, which tells failure from an empty
  // table.
  int64_t count = -1;
  // Read-only opening fails on a missing file, where the default mode would create an empty
  // database.
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int64(statement, 0);
    // Finalizing a null statement does nothing, so a failed prepare needs no branch.
    sqlite3_finalize(statement);
  }
  // SQLite can hand out a connection even when opening fails, so it is closed on both paths.
  sqlite3_close(db);
  return count;
}

void printRatio()
{
  // Without a successful run in a fresh process, for instance when a filter left it out, there is
  // no median to print.
  if (g_figures.ours.ms.empty()) return;
  const double ours = percentile(g_figures.ours.ms, 0.5);
  std::printf("\nnovel: %.2f MB of Windows-1251, %lld sentences, %lld pages\n", g_figures.sourceMb,
              static_cast<long long>(countRows(g_root->hostPath(kOursDb), "SELECT count(*) FROM sentences")),
              static_cast<long long>(countRows(g_root->hostPath(kOursDb), "SELECT count(*) FROM pages")));
  const double oursCpu = percentile(g_figures.ours.cpuMs, 0.5);
  std::printf("convert (own process): %.1f ms median, %.1f ms processor, peak %.1f MB\n", ours, oursCpu,
              g_figures.ours.peakMb);
  if (!g_inProcessMs.empty()) std::printf("convert (in process):  %.1f ms median\n", percentile(g_inProcessMs, 0.5));
  // The peer has no figures when its tools are missing, its benchmark was filtered out or its
  // first run failed; the ratio is then left out.
  if (g_figures.peer.ms.empty()) {
    std::printf("peer not run; goal: at most 3 times the processor time of iconv | sqlite3\n");
    return;
  }
  const double peer = percentile(g_figures.peer.ms, 0.5);
  const double peerCpu = percentile(g_figures.peer.cpuMs, 0.5);
  std::printf("iconv | sqlite3:       %.1f ms median, %.1f ms processor, peak %.1f MB, %lld lines\n", peer, peerCpu,
              g_figures.peer.peakMb,
              static_cast<long long>(countRows(g_root->hostPath(kPeerDb), "SELECT count(*) FROM lines")));
  // Only processor time decides the goal: 600 ms against 250 ms is 2.40 and meets it, however the
  // wall times compare.
  std::printf("ratio ours / peer: %.2f wall, %.2f processor (goal: at most 3) %s\n", ours / peer, oursCpu / peerCpu,
              oursCpu <= 3 * peerCpu ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  g_child = build_paths::buildPath("BENCH_CONVERT_CHILD");
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  g_root = &root;
  root.makeDir("/Internal Card/RUNTIME/CONVERTED");
  txt_bench::NovelMaker maker;
  // The source has to exist before prepareReading below and before any benchmark, since they all
  // convert this file.
  root.writeFile(kSource, maker.make(kNovelBytes));
  g_figures.sourceMb = static_cast<double>(fs::file_size(root.hostPath(kSource))) / (1024 * 1024);

  // Manual time makes the library report what SetIterationTime was given; otherwise removing the
  // old database would be counted too.
  benchmark::RegisterBenchmark("convert/novel_10MB", BM_Convert)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  benchmark::RegisterBenchmark("convert/in_process/novel_10MB", BM_ConvertInProcess)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  if (onPath("iconv") && onPath("sqlite3"))
    benchmark::RegisterBenchmark("iconv_sqlite3/novel_10MB", BM_IconvSqlite3)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  else
    std::printf("iconv or sqlite3 is missing (bench/peers.sh installs sqlite3): the peer is skipped\n");

  // Declared after root, so it is destroyed first, while root still exists. The conversion for
  // reading runs here, outside any measurement.
  Reading reading;
  if (prepareReading(reading)) {
    benchmark::RegisterBenchmark("navigator/nextSentence", BM_NextSentence, &reading);
    benchmark::RegisterBenchmark("pages/offsetOfPage", BM_OffsetOfPage, &reading);
    benchmark::RegisterBenchmark("pages/pageOfOffset", BM_PageOfOffset, &reading);
  } else {
    std::printf("the novel could not be converted and opened for reading: the reading benchmarks are skipped\n");
  }
  benchmark::RunSpecifiedBenchmarks();
  // The row counts come from databases under root, so this has to run before main returns.
  printRatio();
  benchmark::Shutdown();
  return 0;
}
