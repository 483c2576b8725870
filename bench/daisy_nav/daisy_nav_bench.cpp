// Wall time and peak memory of converting a DAISY book's navigation: ConvertDaisy2BIN on DAISY
// 2.02 and DAISY 3 books of 20 000 and 50 000 clips (a heading every 50 clips on three levels,
// a page every 25, a DAISY 2.02 group every 2500, 50 clips per SMIL file, as in long real
// books; the 20 000-clip books also in the shapes of production tools), against `xmllint
// --noout` parsing the same XML files. Both run as fresh processes (the conversion as the small
// program bench_daisy_nav_child, which links only the conversion library) started by a small
// launcher that times them and reads their peak resident memory from wait4, so each side's
// figures include its process start and its libraries. The two run by turns, a conversion and
// then xmllint, nine pairs per book, and the ratio is the median of the pairs' ratios, so that
// a load that comes and goes on a shared machine meets both sides alike. After the first
// conversion of each book the navigation file is compared with what the book maker expects.
//
// `bench_daisy_nav --books-to DIR` writes the same books under the device root DIR and ends,
// for profiling a conversion by hand:
//   VOCAMOR_ROOT=DIR perf record -g bench_daisy_nav_child SOURCE DESTINATION
// with a book's device paths as that mode lists them.
#include "bench/latency_stats.h"
#include "bench/launch/launched_run.h"
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BookCase {
  std::string name;             // "daisy202/20000"
  std::string deviceFolder;     // with its trailing "/", as the converter is given it
  std::string source;           // device path of the entry file
  std::string destination;      // device path of the navigation file
  std::string hostDestination;
  cDaisyBookMaker::Book book;
  double xmlMb = 0;
  // Figures of every run of each side.
  std::vector<double> convertMs;
  double convertPeakMb = 0;
  std::vector<double> xmllintMs;
  double xmllintPeakMb = 0;
  bool checked = false;
  std::string mismatch;         // empty when the navigation file is as expected
};

std::vector<BookCase> g_cases;
// The start of each side with nothing to do: medians and peaks of a few runs.
double g_idleConvertMs = 0;
double g_idleConvertPeakMb = 0;
double g_idleXmllintMs = 0;
double g_idleXmllintPeakMb = 0;

void measureIdleStarts()
{
  std::vector<double> convert;
  std::vector<double> xmllint;
  for (int run = 0; run < 5; ++run) {
    const sLaunchedRun child = launched_run({build_paths::buildPath("DAISY_NAV_CHILD"), "--idle"});
    convert.push_back(child.ms);
    g_idleConvertPeakMb = std::max(g_idleConvertPeakMb, child.peakMb);
    const sLaunchedRun peer = launched_run({"xmllint", "--version"});
    xmllint.push_back(peer.ms);
    g_idleXmllintPeakMb = std::max(g_idleXmllintPeakMb, peer.peakMb);
  }
  g_idleConvertMs = percentile(convert, 0.5);
  g_idleXmllintMs = percentile(xmllint, 0.5);
}

// Each iteration runs the conversion and then xmllint over the same files, back to back, so
// that both sides of a pair meet the same load on a shared machine; the iteration's time is the
// conversion's.
void BM_ConvertDaisy2BIN(benchmark::State& state, BookCase* c)
{
  std::vector<std::string> peer = {"xmllint", "--noout"};
  peer.insert(peer.end(), c->book.xmlFiles.begin(), c->book.xmlFiles.end());
  for (auto _ : state) {
    const sLaunchedRun result = launched_run({build_paths::buildPath("DAISY_NAV_CHILD"), c->source, c->destination});
    if (!result.ok) {
      state.SkipWithError("ConvertDaisy2BIN failed");
      return;
    }
    const sLaunchedRun xmllint = launched_run(peer);
    if (!xmllint.ok) {
      state.SkipWithError("xmllint failed (is libxml2-utils installed? see bench/peers.sh)");
      return;
    }
    state.SetIterationTime(result.ms / 1000);
    c->convertMs.push_back(result.ms);
    c->convertPeakMb = std::max(c->convertPeakMb, result.peakMb);
    c->xmllintMs.push_back(xmllint.ms);
    c->xmllintPeakMb = std::max(c->xmllintPeakMb, xmllint.peakMb);
    if (!c->checked) {
      c->checked = true;
      c->mismatch = c->book.compareNavFile(c->hostDestination, c->deviceFolder);
    }
  }
  state.counters["clips"] = static_cast<double>(c->book.clips.size());
  state.counters["xml_MB"] = c->xmlMb;
  state.counters["peak_rss_MB"] = c->convertPeakMb;
  state.counters["xmllint_ms"] = percentile(c->xmllintMs, 0.5);
  state.counters["xmllint_peak_rss_MB"] = c->xmllintPeakMb;
  state.counters["nav_as_expected"] = c->mismatch.empty() ? 1 : 0;
}

// The shapes of production tools: DAISY 2.02 NCC links to pars, a note seq every ten clips and
// byte-order marks; DAISY 3 page targets by value and seven-digit clock fractions.
void shapeForProduction(cDaisyBookMaker::Options& options)
{
  options.byteOrderMarks = true;
  if (options.version == cDaisyBookMaker::eDaisy202) {
    options.linksToPars = true;
    options.noteEvery = 10;
    return;
  }
  options.pageValuesOnly = true;
  options.longFractions = true;
}

void makeBooks(const cTempDeviceRoot& root)
{
  for (const auto version : {cDaisyBookMaker::eDaisy202, cDaisyBookMaker::eDaisy3}) {
    for (const int clips : {20000, 50000, -20000}) {
      // A negative count stands for the production-shaped book of that many clips.
      const bool production = clips < 0;
      const bool daisy202 = version == cDaisyBookMaker::eDaisy202;
      cDaisyBookMaker::Options options;
      options.version = version;
      options.title = "Тестовая книга на " + std::to_string(clips) + " фрагментов";
      options.author = "Автор";
      options.clips = std::abs(clips);
      options.smilFiles = options.clips / 50;
      options.audioFiles = options.clips / 1000;
      options.headings = cDaisyBookMaker::spreadHeadings(options.clips, 50, {1, 2, 3, 2});
      options.pages = cDaisyBookMaker::spreadPages(options.clips, 25);
      if (daisy202) options.groups = cDaisyBookMaker::spreadGroups(options.clips, 2500);
      if (production) shapeForProduction(options);

      BookCase c;
      const std::string count = std::to_string(options.clips);
      c.name = std::string(daisy202 ? "daisy202" : "daisy3") + (production ? "-prod/" : "/") + count;
      c.deviceFolder =
          "/External Card/Books/" + std::string(daisy202 ? "d202_" : "d3_") + (production ? "p" : "") + count + "/";
      c.book = cDaisyBookMaker::write(root.hostPath(c.deviceFolder), options);
      c.source = c.deviceFolder + c.book.entryName;
      const std::string navName = daisy202 ? "ncc.b2" : "book.b2";
      c.destination = c.deviceFolder + "~DAISY~/" + navName;
      c.hostDestination = root.makeDir(c.deviceFolder + "~DAISY~") + "/" + navName;
      uintmax_t bytes = 0;
      for (const std::string& path : c.book.xmlFiles) bytes += fs::file_size(path);
      c.xmlMb = static_cast<double>(bytes) / (1024 * 1024);
      g_cases.push_back(std::move(c));
    }
  }
}

void printSummary()
{
  std::printf("\nmedians of the runs, peaks the largest; the ratio is the median of each pair's ratio:\n"
              "%-20s %7s %11s %11s %6s %13s %13s  %s\n",
              "book", "xml MB", "convert ms", "xmllint ms", "ratio", "convert peak", "xmllint peak", "navigation file");
  for (const BookCase& c : g_cases) {
    std::vector<double> ratios;
    for (size_t i = 0; i < c.convertMs.size() && i < c.xmllintMs.size(); ++i) {
      if (c.xmllintMs[i] > 0) ratios.push_back(c.convertMs[i] / c.xmllintMs[i]);
    }
    std::printf("%-20s %7.1f %11.1f %11.1f %6.2f %10.1f MB %10.1f MB  %s\n", c.name.c_str(), c.xmlMb,
                percentile(c.convertMs, 0.5), percentile(c.xmllintMs, 0.5), percentile(ratios, 0.5),
                c.convertPeakMb, c.xmllintPeakMb,
                !c.checked ? "not converted" : c.mismatch.empty() ? "as expected" : "DIFFERS");
  }
  std::printf("started with nothing to do: the conversion program %.1f ms, %.1f MB; xmllint --version %.1f ms, "
              "%.1f MB\ngoal: ratio at most 2\n",
              g_idleConvertMs, g_idleConvertPeakMb, g_idleXmllintMs, g_idleXmllintPeakMb);
  for (const BookCase& c : g_cases) {
    if (c.checked && !c.mismatch.empty()) std::printf("\n%s differs:\n%s", c.name.c_str(), c.mismatch.c_str());
  }
}

// Writes the books under `folder` and leaves them there.
int keepBooks(const std::string& folder)
{
  cTempDeviceRoot root;
  try {
    makeBooks(root);
    fs::create_directories(folder);
    fs::copy(root.root(), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_daisy_nav: the books could not be made: %s\n", error.what());
    return 1;
  }
  for (const BookCase& c : g_cases) std::printf("%s\t%s\t%s\n", c.name.c_str(), c.source.c_str(), c.destination.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--books-to") == 0) return keepBooks(argv[2]);

  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  try {
    makeBooks(root);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_daisy_nav: the books could not be made: %s\n", error.what());
    return 1;
  }
  measureIdleStarts();
  for (BookCase& c : g_cases) {
    benchmark::RegisterBenchmark(("ConvertDaisy2BIN_then_xmllint/" + c.name).c_str(), BM_ConvertDaisy2BIN, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
  }
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  return 0;
}
