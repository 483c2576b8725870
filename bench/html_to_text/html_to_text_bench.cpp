// Wall time and peak memory of htmlToText over a 1 MB page of Russian prose (this program
// re-executed with --convert, reading the file and writing the text) against
// `html2text -utf8 -nobs` over the same file, both as fresh processes.
#include "bench/html_convert/convert_run.h"
#include "bench/html_convert/page_maker.h"
#include "online/news/news_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace convert_bench;

namespace {

// Called with --convert and two paths, the program turns one page into text and exits; called
// otherwise, it writes the page, times both converters on it and prints the comparison. The
// benchmarks take their paths from the globals below and add their runs to g_page, so main sets
// these before running them.
Comparison g_page;
std::string g_self;
std::string g_source;
std::string g_destination;

int convertChild(const char* source, const char* destination)
{
  std::ifstream in(source, std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text = htmlToText(html);
  std::ofstream out(destination, std::ios::binary);
  out << text;
  // Empty text counts as a failure too, so a conversion that yields nothing exits with 1.
  if (!text.empty() && out) return 0;
  std::fprintf(stderr, "bench_html_to_text: %s gave no text\n", source);
  return 1;
}

void BM_HtmlToText(benchmark::State& state)
{
  measure(state, {g_self, "--convert", g_source, g_destination}, g_page.ours, "htmlToText failed");
  state.counters["size_MB"] = g_page.sourceMb;
}

void BM_Html2text(benchmark::State& state)
{
  measure(state, {"html2text", "-utf8", "-nobs", g_source}, g_page.peer, "html2text failed (see bench/peers.sh)");
  state.counters["size_MB"] = g_page.sourceMb;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return convertChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  g_self = fs::read_symlink("/proc/self/exe").string();
  // The process id keeps the folders of simultaneous runs apart.
  const fs::path folder = fs::temp_directory_path() / ("bench-html-to-text-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  g_source = (folder / "page.html").string();
  g_destination = (folder / "page.txt").string();
  {
    // The inner block closes the stream, so the whole page is on disk before its size is taken and
    // the children read it.
    std::ofstream out(g_source, std::ios::binary);
    out << htmlPage(size_t{1} << 20);
  }
  g_page.name = "html/1MB";
  g_page.sourceMb = static_cast<double>(fs::file_size(g_source)) / (1024 * 1024);
  benchmark::RegisterBenchmark("htmlToText/html/1MB", BM_HtmlToText)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  benchmark::RegisterBenchmark("html2text/html/1MB", BM_Html2text)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  // A goal of 0 leaves the speedup goal out of the summary, which prints goals without decimals
  // and could not show 0.5. The line after it states the goal instead: 80 ms against the peer's 40
  // ms just meets it.
  printSummary("html2text -utf8 -nobs", {g_page}, 0);
  std::printf("goal: ours within twice the peer's time (speedup at least 0.5)\n");
  benchmark::Shutdown();
  fs::remove_all(folder);
  return 0;
}
