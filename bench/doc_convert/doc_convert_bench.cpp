// Wall time and peak memory of converting Word documents to text: ConvertDoc2Txt on documents
// of about 20 KB, 1 MB and 8 MB (Russian paragraphs in 16-bit pieces of about 100 000
// characters, as Word saves them in full; the largest needs the double-indirect allocation
// sectors), against catdoc and antiword on the same files. Every run is a fresh process (our
// side a small program that converts one file) started by the benchmarks' launcher, which
// times it and reads its peak resident memory from wait4. Our text is compared with the
// expected bytes.
#include "bench/latency_stats.h"
#include "bench/launch/launched_run.h"
#include "testsupport/cCompoundFileMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Figures {
  std::vector<double> ms;
  double peakMb = 0;
  int failedRuns = 0;  // runs that failed and were made again
};

struct DocCase {
  std::string name;
  std::string source;       // device path
  std::string destination;  // device path
  std::string hostSource;
  std::string hostDestination;
  std::string expected;     // the Windows-1251 text
  double fileMb = 0;
  Figures convert, catdoc, antiword;
  std::vector<double> inProcessMs;
  bool checked = false;
  bool asExpected = false;
};

std::vector<DocCase> g_cases;
double g_baselinePeakMb = 0;


// `attempts` above 1 lets a peer that crashes now and then be run again: antiword reads memory
// it never set on files without the formatting tables Word adds, and fails at random.
bool measure(benchmark::State& state, const std::vector<std::string>& arguments, Figures& figures, const char* failure,
             int attempts = 1)
{
  for (auto _ : state) {
    sLaunchedRun result = launched_run(arguments);
    for (int attempt = 1; !result.ok && attempt < attempts; ++attempt) {
      ++figures.failedRuns;
      result = launched_run(arguments);
    }
    if (!result.ok) {
      state.SkipWithError(failure);
      return false;
    }
    state.SetIterationTime(result.ms / 1000);
    figures.ms.push_back(result.ms);
    figures.peakMb = std::max(figures.peakMb, result.peakMb);
  }
  state.counters["file_MB"] = 0;
  state.counters["peak_rss_MB"] = figures.peakMb;
  return true;
}

std::string readHost(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void BM_ConvertDoc2Txt(benchmark::State& state, DocCase* c)
{
  if (!measure(state, {build_paths::buildPath("DOC_CONVERT_CHILD"), c->source, c->destination}, c->convert,
               "ConvertDoc2Txt failed"))
    return;
  if (!c->checked) {
    c->checked = true;
    c->asExpected = readHost(c->hostDestination) == c->expected;
  }
  state.counters["file_MB"] = c->fileMb;
  state.counters["text_as_expected"] = c->asExpected ? 1 : 0;
}

// The conversion alone, in this process: without the start of a process and the loading of the
// library and its dependencies, which the device does once.
void BM_ConvertInProcess(benchmark::State& state, DocCase* c)
{
  for (auto _ : state) {
    const BenchClock::time_point start = BenchClock::now();
    if (ConvertDoc2Txt(c->source.c_str(), c->destination.c_str(), nullptr) != 1) {
      state.SkipWithError("ConvertDoc2Txt failed");
      return;
    }
    const double ms = msSince(start);
    state.SetIterationTime(ms / 1000);
    c->inProcessMs.push_back(ms);
  }
  state.counters["file_MB"] = c->fileMb;
}

void BM_Catdoc(benchmark::State& state, DocCase* c)
{
  measure(state, {"catdoc", "-d", "cp1251", c->hostSource}, c->catdoc, "catdoc failed (see bench/peers.sh)");
  state.counters["file_MB"] = c->fileMb;
}

void BM_Antiword(benchmark::State& state, DocCase* c)
{
  measure(state, {"antiword", "-m", "UTF-8.txt", c->hostSource}, c->antiword, "antiword failed (see bench/peers.sh)",
          10);
  state.counters["file_MB"] = c->fileMb;
}

// Paragraphs of Russian words in 16-bit pieces of about 100 000 characters, each ending a
// paragraph.
void makeDocument(const cTempDeviceRoot& root, const std::string& name, size_t characters)
{
  static const std::u16string words[] = {u"\u043A\u043D\u0438\u0433\u0430", u"\u0447\u0438\u0442\u0430\u0442\u044C",
                                         u"\u0433\u043E\u043B\u043E\u0441", u"\u0442\u0435\u043A\u0441\u0442",
                                         u"\u0441\u043B\u043E\u0432\u043E", u"\u0438",
                                         u"\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430"};
  std::vector<cCompoundFileMaker::Piece> pieces;
  std::string expected;
  std::u16string piece;
  for (size_t i = 0, count = 0; count < characters; ++i) {
    std::u16string word = words[(i * 5 + i / 7) % std::size(words)];
    // Sentences end paragraphs, as does the document's last character.
    word += i % 11 == 10 || count + word.size() + 2 >= characters ? u".\r" : u" ";
    piece += word;
    count += word.size();
    if ((piece.size() >= 100000 && piece.back() == u'\r') || count >= characters) {
      pieces.push_back({piece, false});
      piece.clear();
    }
  }
  for (const auto& p : pieces)
    for (char16_t unit : p.text) expected += static_cast<char>(unit < 0x80 ? unit : unit - 0x350);
  cCompoundFileMaker maker(3);
  maker.addWordDocument(pieces, {.table1 = true});
  const std::string bytes = maker.build();

  DocCase c;
  c.name = name;
  c.source = "/External Card/docs/" + name + ".doc";
  c.destination = "/External Card/docs/" + name + ".txt";
  c.hostSource = root.writeFile(c.source, bytes);
  c.hostDestination = root.hostPath(c.destination);
  c.expected = std::move(expected);
  c.fileMb = static_cast<double>(bytes.size()) / (1024 * 1024);
  g_cases.push_back(std::move(c));
}

void printLine(const char* tool, const DocCase& c, const Figures& figures)
{
  std::printf("%-8s %-10s %8.2f %10.1f %10.1f MB %8d\n", c.name.c_str(), tool, c.fileMb, percentile(figures.ms, 0.5),
              figures.peakMb, figures.failedRuns);
}

void printSummary()
{
  std::printf("\nmedians of the runs, peaks the largest:\n%-8s %-10s %8s %10s %13s %8s\n", "document", "tool",
              "file MB", "ms", "peak", "crashed");
  for (const DocCase& c : g_cases) {
    printLine("convert", c, c.convert);
    std::printf("%-8s %-10s %8.2f %10.1f\n", c.name.c_str(), "in-process", c.fileMb, percentile(c.inProcessMs, 0.5));
    printLine("catdoc", c, c.catdoc);
    printLine("antiword", c, c.antiword);
    std::printf("%-8s text %s\n", c.name.c_str(), !c.checked ? "not converted" : c.asExpected ? "as expected" : "DIFFERS");
  }
  std::printf("peak of the converter given a missing file: %.1f MB; goal: convert at most catdoc's time\n",
              g_baselinePeakMb);
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  root.makeDir("/External Card/docs");
  makeDocument(root, "small", 10000);
  makeDocument(root, "medium", 500000);
  makeDocument(root, "large", 4000000);
  g_baselinePeakMb = launched_run({build_paths::buildPath("DOC_CONVERT_CHILD"), "/External Card/docs/none.doc",
                                   "/External Card/docs/none.txt"})
                         .peakMb;
  for (DocCase& c : g_cases) {
    benchmark::RegisterBenchmark(("ConvertDoc2Txt/" + c.name).c_str(), BM_ConvertDoc2Txt, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark(("ConvertDoc2Txt/in_process/" + c.name).c_str(), BM_ConvertInProcess, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark(("catdoc/" + c.name).c_str(), BM_Catdoc, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark(("antiword/" + c.name).c_str(), BM_Antiword, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  }
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  return 0;
}
