// Wall time and peak memory of converting long pages of calibre-shaped Russian prose, each by
// this program re-executed as a fresh process: XHTML of 1, 8 and 32 MB by ConvertXHTML2Txt
// (--convert), and HTML of 100 KB, 1 MB and 8 MB into sentence databases by the text
// documents' converter, which reads the page as a stream (--convert-docdb); both against
// `html2text -utf8 -nobs` over the same files.
#include "bench/html_convert/convert_run.h"
#include "bench/html_convert/page_maker.h"
#include "documents/front/GetDocConverter.h"
#include "documents/navigator/cDocDbNavigator.h"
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

// Started with a mode word and two paths, the program converts that one document and exits.
// Started otherwise, it writes the test pages, registers a pair of benchmarks for each and prints
// a summary after the runs. BM_Convert launches this same executable in its first role and
// BM_Html2text launches the peer; measure() adds the runs to the page's figures, which main copies
// out at the end. The executable's path and the page list have to be complete before the
// benchmarks run.
constexpr const char* kXhtmlMode = "--convert";
constexpr const char* kDocDbMode = "--convert-docdb";

struct Page {
  Comparison figures;
  const char* mode;         // the child's converter
  std::string source;       // device path
  std::string destination;  // device path
  // The same file as `source` under its host path, for the peer, which knows nothing of device
  // paths.
  std::string hostSource;
};

std::vector<Page> g_pages;
std::string g_self;

int keepGoing(int, void*) { return 0; }

int convertChild(const char* mode, const char* source, const char* destination)
{
  cDocDbNavigator navigator(0);
  // The two converters report success differently: convert returns 0, ConvertXHTML2Txt returns 1.
  const bool converted = std::strcmp(mode, kDocDbMode) == 0
                             ? navigator.convert(source, destination, 128 + eDocFormatHtml, keepGoing, nullptr,
                                                 eDocFormatNone) == 0
                             : ConvertXHTML2Txt(source, destination, 0, nullptr) == 1;
  if (converted) return 0;
  std::fprintf(stderr, "bench_html_convert: %s was not converted\n", source);
  return 1;
}

void BM_Convert(benchmark::State& state, Page* page)
{
  measure(state, {g_self, page->mode, page->source, page->destination}, page->figures.ours, "the conversion failed");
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
  // Decided before anything is set up, since a child must work in the root its parent made and
  // must not start benchmarks of its own.
  if (argc == 4 && (std::strcmp(argv[1], kXhtmlMode) == 0 || std::strcmp(argv[1], kDocDbMode) == 0))
    return convertChild(argv[1], argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  g_self = fs::read_symlink("/proc/self/exe").string();
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  const struct {
    const char* mode;
    const char* kind;
    size_t kb;
    const char* extension;
    const char* destination;
  } sizes[] = {
      {kXhtmlMode, "xhtml", 1024, "xhtml", "txt"},    {kXhtmlMode, "xhtml", 8192, "xhtml", "txt"},
      {kXhtmlMode, "xhtml", 32768, "xhtml", "txt"},   {kDocDbMode, "html", 100, "html", "db"},
      {kDocDbMode, "html", 1024, "html", "db"},        {kDocDbMode, "html", 8192, "html", "db"},
  };
  for (const auto& size : sizes) {
    Page page;
    const std::string label = std::to_string(size.kb) + "KB";
    page.figures.name = std::string(size.kind) + "/" + label;
    page.mode = size.mode;
    // The extension keeps pages of equal size apart: 1024 KB gives page1024KB.xhtml and
    // page1024KB.html, with .txt and .db as their results.
    page.source = "/External Card/page" + label + "." + size.extension;
    page.destination = "/Internal Card/RUNTIME/page" + label + "." + size.destination;
    page.hostSource = root.writeFile(page.source, htmlPage(size.kb << 10));
    // Taken from the file, because the page exceeds the requested size: the head is added and the
    // last paragraph runs past the limit.
    page.figures.sourceMb = static_cast<double>(fs::file_size(page.hostSource)) / (1024 * 1024);
    g_pages.push_back(std::move(page));
  }
  // A second loop, because the benchmarks keep pointers into g_pages, and a push_back could move
  // the pages and leave those pointers dangling.
  for (Page& page : g_pages) {
    benchmark::RegisterBenchmark(("convert/" + page.figures.name).c_str(), BM_Convert, &page)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark(("html2text/" + page.figures.name).c_str(), BM_Html2text, &page)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  // Copied only now, as the runs fill in the figures.
  std::vector<Comparison> figures;
  for (const Page& page : g_pages) figures.push_back(page.figures);
  printSummary("html2text -utf8 -nobs", figures, 0);
  benchmark::Shutdown();
  return 0;
}
