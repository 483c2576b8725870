// Wall time and peak memory of converting long XHTML pages (1, 8 and 32 MB of calibre-shaped
// Russian prose): ConvertXHTML2Txt, this program re-executed with --convert, against
// `html2text -utf8 -nobs` over the same files, both as fresh processes.
#include "bench/html_convert/convert_run.h"
#include "bench/html_convert/page_maker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace convert_bench;

namespace {

struct Page {
  Comparison figures;
  std::string source;       // device path
  std::string destination;  // device path
  std::string hostSource;
};

std::vector<Page> g_pages;
std::string g_self;

int convertChild(const char* source, const char* destination)
{
  if (ConvertXHTML2Txt(source, destination, 0, nullptr) == 1) return 0;
  std::fprintf(stderr, "bench_html_convert: %s was not converted\n", source);
  return 1;
}

void BM_ConvertXHTML2Txt(benchmark::State& state, Page* page)
{
  measure(state, {g_self, "--convert", page->source, page->destination}, page->figures.ours,
          "ConvertXHTML2Txt failed");
  state.counters["size_MB"] = page->figures.sourceMb;
}

void BM_Html2text(benchmark::State& state, Page* page)
{
  measure(state, {"html2text", "-utf8", "-nobs", page->hostSource}, page->figures.peer,
          "html2text failed (see bench/peers.sh)");
  state.counters["size_MB"] = page->figures.sourceMb;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return convertChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  g_self = fs::read_symlink("/proc/self/exe").string();
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  for (const int mb : {1, 8, 32}) {
    Page page;
    page.figures.name = "xhtml/" + std::to_string(mb) + "MB";
    page.source = "/External Card/page" + std::to_string(mb) + ".xhtml";
    page.destination = "/Internal Card/RUNTIME/page" + std::to_string(mb) + ".txt";
    page.hostSource = root.writeFile(page.source, htmlPage(static_cast<size_t>(mb) << 20));
    page.figures.sourceMb = static_cast<double>(fs::file_size(page.hostSource)) / (1024 * 1024);
    g_pages.push_back(std::move(page));
  }
  for (Page& page : g_pages) {
    benchmark::RegisterBenchmark(("ConvertXHTML2Txt/" + page.figures.name).c_str(), BM_ConvertXHTML2Txt, &page)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark(("html2text/" + page.figures.name).c_str(), BM_Html2text, &page)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::vector<Comparison> figures;
  for (const Page& page : g_pages) figures.push_back(page.figures);
  printSummary("html2text -utf8 -nobs", figures, 0);
  benchmark::Shutdown();
  return 0;
}
