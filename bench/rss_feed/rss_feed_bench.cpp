// A podcast feed of 5000 items (titles with Cyrillic text and entities, CDATA descriptions,
// enclosures, namespaced elements) written to a temporary file, read by both RSS readers and
// by xmllint. Every measured side runs as a fresh process started by the launcher, so each
// side's figures include its process start and its libraries; the in-process benchmarks show
// the readers' own time, and "idle start" this program's start alone (it links the whole
// internet subsystem). The readers' item counts are checked once before timing.
#include "bench/latency_stats.h"
#include "bench/launch/launched_run.h"
#include "internet/playlist/RssFeedParser.h"
#include "online/rss/FastRssParser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// makeFeed writes this many items and parseChild demands exactly this many. Parent and children
// run the same executable, so both sides change together.
constexpr int kItems = 5000;

// Path of this executable, which the launcher starts again with --parse or --idle; main sets it
// before the side table is built.
std::string g_self;
std::string g_feedPath;
std::string g_feed;
// Samples of one process benchmark: one time per successful run, and the largest peak seen over
// those runs.
struct Side {
  std::vector<double> ms;
  double peakMb = 0;
};
// Keyed by the side's name without the "process/" prefix. BM_Process fills it and printSummary
// reads it, in the map's sorted order rather than in the order of registration.
std::map<std::string, Side> g_sides;

// Items differ only in their number, so the feed is the same on every run. The enclosure length
// grows with it too: item 0 has 10000000 and item 4999 has 10004999.
std::string makeFeed()
{
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
      "xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel>\n"
      "<title>Радио подкаст</title><link>https://podcast.example/</link>"
      "<atom:link href=\"https://podcast.example/rss\" rel=\"self\" type=\"application/rss+xml\"/>\n";
  for (int i = 0; i < kItems; ++i) {
    const std::string n = std::to_string(i);
    text += "<item><title>Выпуск " + n + ": новости &amp; музыка</title>"
            "<itunes:title>Выпуск " + n + "</itunes:title>"
            "<link>https://podcast.example/episodes/" + n + "</link>"
            "<guid isPermaLink=\"false\">ep-" + n + "</guid>"
            "<pubDate>Mon, 07 Dec 2026 10:00:00 +0300</pubDate>"
            "<description><![CDATA[<p>В этом выпуске мы говорим о погоде, книгах и музыке. "
            "Гости студии отвечают на вопросы слушателей.</p>]]></description>"
            "<enclosure url=\"https://cdn.podcast.example/audio/" + n + ".mp3\" length=\"" +
            std::to_string(10000000 + i) + "\" type=\"audio/mpeg\"/>"
            "<itunes:duration>00:42:17</itunes:duration></item>\n";
  }
  return text + "</channel></rss>\n";
}

// The child's side: one read of the file by the named reader; 0 when all items came.
int parseChild(const char* reader, const char* path)
{
  std::ifstream file(path, std::ios::binary);
  // The whole file is in memory before a reader is chosen, so both readers pay the same for input.
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<RssItem> items;
  bool parsed = false;
  // Any name other than "fast" selects the full reader.
  if (std::strcmp(reader, "fast") == 0) {
    FastRssParser parser;
    parsed = parser.parse(text, items);
  } else {
    RssFeedParser parser;
    parsed = RssFeedParse(parser, text, items);
  }
  // The count must match exactly, so a feed cut short or items read twice fail as well as a parse
  // error. In a child this result becomes the exit status.
  if (parsed && items.size() == kItems) return 0;
  std::fprintf(stderr, "bench_rss_feed: %s read %zu items\n", reader, items.size());
  return 1;
}

// Each iteration starts one process and reports the launcher's time instead of the loop's own,
// which is why the registration asks for manual time.
void BM_Process(benchmark::State& state, std::string name, std::vector<std::string> arguments)
{
  // The reference stays good while other sides are added, because a std::map does not move its
  // elements.
  Side& side = g_sides[name];
  for (auto _ : state) {
    const sLaunchedRun result = launched_run(arguments);
    if (!result.ok) {
      state.SkipWithError((name + " failed (xmllint: is libxml2-utils installed? see bench/peers.sh)").c_str());
      // A failed run ends the benchmark here; samples of earlier runs stay in the side and still
      // reach the summary.
      return;
    }
    // The library expects seconds while the launcher gives milliseconds: 250 ms is passed as 0.25.
    state.SetIterationTime(result.ms / 1000);
    side.ms.push_back(result.ms);
    side.peakMb = std::max(side.peakMb, result.peakMb);
  }
  state.counters["peak_rss_MB"] = side.peakMb;
}

void BM_InProcessFast(benchmark::State& state)
{
  // The parser and the item vector live across iterations, so their construction is not timed and
  // storage they keep can be reused.
  FastRssParser parser;
  std::vector<RssItem> items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.parse(g_feed, items));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_feed.size()));
}

void BM_InProcessFull(benchmark::State& state)
{
  RssFeedParser parser;
  std::vector<RssItem> items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RssFeedParse(parser, g_feed, items));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_feed.size()));
}

void printSummary()
{
  // These names must match the table in main. Indexing the map adds an empty side for a name that
  // was not run, so it still gets a row below.
  const double noout = percentile(g_sides["xmllint --noout"].ms, 0.5);
  const double stream = percentile(g_sides["xmllint --stream"].ms, 0.5);
  std::printf("\nfeed: %d items, %.1f MB; medians of the process runs, peaks the largest:\n", kItems,
              static_cast<double>(g_feed.size()) / (1024 * 1024));
  std::printf("%-18s %10s %12s %14s %14s\n", "side", "ms", "peak MB", "vs --noout", "vs --stream");
  for (const auto& [name, side] : g_sides) {
    const double ms = percentile(side.ms, 0.5);
    // Each ratio is a median over xmllint's median, for instance 60 ms against 40 ms prints 1.50.
    // A missing xmllint time prints 0 instead of dividing by zero.
    std::printf("%-18s %10.1f %12.1f %14.2f %14.2f\n", name.c_str(), ms, side.peakMb, noout > 0 ? ms / noout : 0,
                stream > 0 ? ms / stream : 0);
  }
  std::printf("\"idle start\" is this program started with nothing to read: the readers' rows include it.\n"
              "goal: each reader within 2x xmllint\n");
}

}  // namespace

int main(int argc, char** argv)
{
  // The child modes come before everything else, so a child neither builds the feed nor sets up
  // the benchmark library, and its time holds only the start and the one read.
  if (argc == 4 && std::strcmp(argv[1], "--parse") == 0) return parseChild(argv[2], argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return 0;

  benchmark::Initialize(&argc, argv);
  // The link gives the full path of the executable, however the program was called.
  g_self = fs::read_symlink("/proc/self/exe").string();
  g_feed = makeFeed();
  // The process id keeps runs at the same time from sharing a file.
  g_feedPath = (fs::temp_directory_path() / ("bench_rss_feed_" + std::to_string(getpid()) + ".xml")).string();
  // The temporary stream is closed at the end of this statement, so the feed is completely written
  // before the check below reads it.
  std::ofstream(g_feedPath, std::ios::binary) << g_feed;
  if (parseChild("fast", g_feedPath.c_str()) != 0 || parseChild("full", g_feedPath.c_str()) != 0) {
    fs::remove(g_feedPath);
    return 1;
  }

  // The first member names both the benchmark and the entry in g_sides; the second is the command
  // line. The paths are copied in here, so g_self and g_feedPath must be set by now.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sides = {
      {"FastRssParser", {g_self, "--parse", "fast", g_feedPath}},
      {"RssFeedParse", {g_self, "--parse", "full", g_feedPath}},
      {"idle start", {g_self, "--idle"}},
      {"xmllint --noout", {"/usr/bin/xmllint", "--noout", g_feedPath}},
      {"xmllint --stream", {"/usr/bin/xmllint", "--stream", "--noout", g_feedPath}},
  };
  for (const auto& [name, arguments] : sides) {
    // Ten fixed iterations give ten samples per side for the median, with no trial runs to find a
    // count.
    benchmark::RegisterBenchmark(("process/" + name).c_str(), BM_Process, name, arguments)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
  }
  benchmark::RegisterBenchmark("in_process/FastRssParser", BM_InProcessFast)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("in_process/RssFeedParse", BM_InProcessFull)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  // The children read this file during the runs, so it can go only after them.
  fs::remove(g_feedPath);
  return 0;
}
