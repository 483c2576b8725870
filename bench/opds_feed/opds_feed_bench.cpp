// Reading a 20-page catalogue feed of 2000 entries into menu nodes, as an opening does once the
// pages have arrived: parse each page, read its entries and make the nodes. The fresh-process
// figures (this program re-executed with --feed) are set against `xmllint --noout` on the same
// files, both started by the launcher that reads their peak memory; the in-process figure
// shows the reading alone, without process start.
#include "bench/latency_stats.h"
#include "bench/launch/launched_run.h"
#include "internet/nodes/OPDSCatalogNode.h"
#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The program plays two roles. Started with --feed, it is a child that reads the page files named
// on its command line, builds the nodes once and reports through its exit code. Otherwise it
// generates the pages, keeps them both in memory and as files, and runs the benchmarks: the
// in-process ones use g_texts, the process ones hand g_files to a child or to xmllint. The process
// benchmarks also collect their times and peaks in globals, from which main prints medians after
// all runs are over.
constexpr int kPages = 20;
constexpr int kEntriesPerPage = 100;
constexpr char kBase[] = "https://catalog.example/opds/";

std::string g_self;
std::vector<std::string> g_files;
std::vector<std::string> g_texts;
std::vector<double> g_feedMs;
std::vector<double> g_xmllintMs;
// The peaks keep the highest value of any run, while the times are kept one by one for the median.
double g_feedPeakMb = 0;
double g_xmllintPeakMb = 0;

std::vector<cFakeCatalogService::FeedEntry> page(int number)
{
  std::vector<cFakeCatalogService::FeedEntry> entries;
  for (int i = 0; i < kEntriesPerPage; ++i) {
    // Page and index together make the id unique over the whole feed: entry 7 of page 3 is "3-7".
    // Titles and link addresses are built from it.
    const std::string id = std::to_string(number) + "-" + std::to_string(i);
    entries.push_back({"Книга номер " + id,
                       {"Автор Первый", "Автор Второй", "Автор Третий", "Автор Четвёртый"},
                       {{"application/atom+xml;profile=opds-catalog;kind=acquisition", "section/" + id, ""},
                        {"application/fb2+zip", "/books/" + id + ".fb2.zip", "http://opds-spec.org/acquisition"},
                        {"application/atom+xml;type=entry", "/entries/" + id, "alternate"}}});
  }
  return entries;
}

// All pages into one node; the number of children made.
int readFeed(const std::vector<std::string>& texts)
{
  // The node is a local, so its destruction, children included, falls within the time of whoever
  // calls this.
  OPDSCatalogNode node("root", kBase);
  for (const std::string& text : texts) {
    xmlDocPtr document = parseCatalogXml(text);
    // A page that does not parse gives -1, which can never equal the expected node count, so
    // callers need no separate check.
    if (!document) return -1;
    std::string next;
    // The next-page address is not followed, since all pages are already at hand. The document is
    // freed straight afterwards, so the nodes must not depend on it.
    createNodesFromFeed(&node, document, next);
    xmlFreeDoc(document);
  }
  return node.childCount();
}

int feedChild(int argc, char** argv)
{
  std::vector<std::string> texts;
  // The page files start at index 2, after the program name and --feed. Reading them is part of
  // the child's run, just as xmllint has to read its own input.
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const int made = readFeed(texts);
  // Two nodes are expected per entry although each entry carries three links: 20 pages of 100
  // entries must give 4000.
  if (made == kPages * kEntriesPerPage * 2) return 0;
  std::fprintf(stderr, "bench_opds_feed: %d nodes made\n", made);
  return 1;
}

void BM_FeedInProcess(benchmark::State& state)
{
  for (auto _ : state) {
    if (readFeed(g_texts) != kPages * kEntriesPerPage * 2) {
      state.SkipWithError("the feed did not give two nodes per entry");
      return;
    }
  }
}

// The reading alone: the nodes' deletion (each removes its temp file) is left out of the time.
void BM_FeedReadOnly(benchmark::State& state)
{
  for (auto _ : state) {
    // The node is on the heap so that it can be destroyed at a chosen moment, while the clock is
    // paused.
    auto node = std::make_unique<OPDSCatalogNode>("root", kBase);
    for (const std::string& text : g_texts) {
      xmlDocPtr document = parseCatalogXml(text);
      std::string next;
      createNodesFromFeed(node.get(), document, next);
      xmlFreeDoc(document);
    }
    state.PauseTiming();
    node.reset();
    state.ResumeTiming();
  }
}

void BM_FeedProcess(benchmark::State& state)
{
  std::vector<std::string> arguments = {g_self, "--feed"};
  arguments.insert(arguments.end(), g_files.begin(), g_files.end());
  for (auto _ : state) {
    const sLaunchedRun result = launched_run(arguments);
    if (!result.ok) {
      state.SkipWithError("the feed run failed");
      return;
    }
    // The time comes from the launcher in milliseconds, while the library expects seconds: 250 ms
    // is passed on as 0.25.
    state.SetIterationTime(result.ms / 1000);
    g_feedMs.push_back(result.ms);
    g_feedPeakMb = std::max(g_feedPeakMb, result.peakMb);
  }
}

void BM_Xmllint(benchmark::State& state)
{
  // With --noout xmllint parses the pages without printing them, so no output is included in its
  // time.
  std::vector<std::string> arguments = {"xmllint", "--noout"};
  arguments.insert(arguments.end(), g_files.begin(), g_files.end());
  for (auto _ : state) {
    const sLaunchedRun result = launched_run(arguments);
    if (!result.ok) {
      state.SkipWithError("xmllint failed (is libxml2-utils installed? see bench/peers.sh)");
      return;
    }
    state.SetIterationTime(result.ms / 1000);
    g_xmllintMs.push_back(result.ms);
    g_xmllintPeakMb = std::max(g_xmllintPeakMb, result.peakMb);
  }
}

bool haveXmllint()
{
  // Only these three folders are searched, not PATH. An xmllint installed elsewhere counts as
  // absent, and its benchmark is then not registered.
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (fs::exists(std::string(folder) + "xmllint")) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv)
{
  // The child's role is settled first, before the library could take its arguments for benchmark
  // flags and before a second device root or set of pages is made.
  if (argc >= 2 && std::strcmp(argv[1], "--feed") == 0) return feedChild(argc, argv);

  benchmark::Initialize(&argc, argv);
  // The link names the running executable itself, so starting it again works whatever argv[0] or
  // the current folder is.
  g_self = fs::read_symlink("/proc/self/exe").string();
  // Every node deletes its temp file in the runtime folder when it goes; the children find
  // the root through VOCAMOR_ROOT.
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME");
  // The process id in the name keeps simultaneous runs from overwriting or removing each other's
  // pages.
  const fs::path folder = fs::temp_directory_path() / ("bench_opds_feed." + std::to_string(getpid()));
  fs::create_directories(folder);
  size_t bytes = 0;
  for (int number = 1; number <= kPages; ++number) {
    // Page 1 points to "page/2" and so on; the last page gets an empty string, as nothing follows
    // it.
    const std::string next = number < kPages ? "page/" + std::to_string(number + 1) : std::string();
    g_texts.push_back(cFakeCatalogService::opdsFeed(page(number), next));
    g_files.push_back((folder / ("page" + std::to_string(number) + ".xml")).string());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a child opens it.
    std::ofstream(g_files.back(), std::ios::binary) << g_texts.back();
    bytes += g_texts.back().size();
  }
  benchmark::RegisterBenchmark("FeedToNodes/in_process", BM_FeedInProcess)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FeedToNodes/in_process_without_deletion", BM_FeedReadOnly)
      ->Unit(benchmark::kMillisecond);
  // The fixed count means five samples for the median, with no trial runs by the library adding to
  // g_feedMs.
  benchmark::RegisterBenchmark("FeedToNodes/process", BM_FeedProcess)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  const bool xmllint = haveXmllint();
  if (xmllint)
    benchmark::RegisterBenchmark("xmllint", BM_Xmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  // The median comes from the child processes, not the in-process runs, so that process start
  // weighs on both sides of the ratio. A feed median of 30 ms against 20 ms for xmllint would
  // print 1.50, within the goal.
  const double feed = percentile(g_feedMs, 0.5);
  std::printf("\n%d pages, %d entries, %.1f MB of feed text\n", kPages, kPages * kEntriesPerPage,
              static_cast<double>(bytes) / (1024 * 1024));
  if (xmllint) {
    const double lint = percentile(g_xmllintMs, 0.5);
    std::printf("medians: feed to nodes %.1f ms (peak %.1f MB), xmllint --noout %.1f ms (peak %.1f MB), ratio %.2f; "
                "goal: at most 2\n",
                feed, g_feedPeakMb, lint, g_xmllintPeakMb, lint > 0 ? feed / lint : 0);
  } else {
    std::printf("median: feed to nodes %.1f ms (peak %.1f MB); xmllint is absent, no comparison (bench/peers.sh "
                "installs it)\n",
                feed, g_feedPeakMb);
  }
  fs::remove_all(folder);
  benchmark::Shutdown();
  return 0;
}
