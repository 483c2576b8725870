// Wall time and peak memory of converting RTF documents: ConvertRtf2Txt on Word-like documents
// of about 20 KB, 1 MB and 8 MB (full font table, style sheet and document information, every
// paragraph in formatted runs with its Cyrillic text as hexadecimal characters of code page
// 1251, a footnote every 20 paragraphs, a picture of 8 KB of hexadecimal data every 50), against
// `unrtf --text` over the same files. Both run as fresh processes (the conversion in a small
// program that links only the library) started by the benchmarks' launcher, which times
// them and reads their peak resident memory from wait4, so each side's figures include its
// process start and libraries; the floor of both is measured with nothing to convert.
// Every conversion's text is compared with the text the document was made of.
#include "bench/latency_stats.h"
#include "bench/launch/launched_run.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct DocumentCase {
  std::string name;
  std::string source;       // device path
  std::string destination;  // device path
  std::string hostSource;
  std::string hostDestination;
  std::string text;         // what the conversion must write
  double rtfMb = 0;
  std::vector<double> convertMs;
  double convertPeakMb = 0;
  std::vector<double> unrtfMs;
  double unrtfPeakMb = 0;
  bool textChecked = false;
  bool textAsExpected = true;
};

std::vector<DocumentCase> g_cases;
sLaunchedRun g_childIdle;
sLaunchedRun g_unrtfIdle;

// ---- The documents ---------------------------------------------------------------------------

// Windows-1251 text as Word writes it: bytes above 127 as hexadecimal characters.
std::string hexed(const std::string& cp1251)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : cp1251) {
    if (c < 128) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\'";
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

const char* const kPrologue =
    "{\\rtf1\\adeflang1025\\ansi\\ansicpg1251\\uc1\\adeff31507\\deff0\\stshfdbch31506\\stshfloch31506\\deflang1049"
    "\\deflangfe1049\\themelang1049{\\fonttbl{\\f0\\fbidi \\froman\\fcharset204\\fprq2{\\*\\panose 02020603050405020304}"
    "Times New Roman;}{\\f34\\fbidi \\froman\\fcharset204\\fprq2{\\*\\panose 02040503050406030204}Cambria Math;}\n"
    "{\\f39\\fbidi \\froman\\fcharset0\\fprq2 Times New Roman;}}\n{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0"
    "\\blue255;}{\\*\\defchp \\f31506\\fs22\\lang1049 }{\\stylesheet{\\ql \\li0\\ri0\\sa200\\sl276\\slmult1\\widctlpar"
    " \\snext0 \\sqformat \\spriority0 Normal;}{\\*\\cs10 \\additive \\ssemihidden Default Paragraph Font;}}\n"
    "{\\*\\rsidtbl \\rsid7612285\\rsid9137461}{\\mmathPr\\mmathFont34\\mbrkBin0\\mbrkBinSub0}{\\info{\\author User}"
    "{\\operator User}{\\creatim\\yr2023\\mo5\\dy1\\hr10\\min2}{\\version1}}{\\*\\xmlnstbl {\\xmlns1 "
    "http://schemas.microsoft.com/office/word/2003/wordml}}\\paperw11906\\paperh16838\\margl1701\\margr850\n";

// Russian sentences in Windows-1251 ("V nachale bylo slovo, i slovo bylo u Boga" and so on).
const char* const kSentences[] = {
    "\xc2 \xed\xe0\xf7\xe0\xeb\xe5 \xe1\xfb\xeb\xee \xf1\xeb\xee\xe2\xee, \xe8 \xf1\xeb\xee\xe2\xee \xe1\xfb\xeb\xee "
    "\xf3 \xc1\xee\xe3\xe0.",
    "\xcc\xee\xf0\xe5 \xe2\xee\xeb\xed\xf3\xe5\xf2\xf1\xff \xf0\xe0\xe7, \xec\xee\xf0\xe5 \xe2\xee\xeb\xed\xf3\xe5\xf2"
    "\xf1\xff \xe4\xe2\xe0 \x97 \xf2\xe8\xf5\xee, \xea\xe0\xea \xe2 \xe4\xe5\xf2\xf1\xf2\xe2\xe5.",
    "\xab\xcf\xf0\xe8\xe2\xe5\xf2\xbb, \x97 \xf1\xea\xe0\xe7\xe0\xeb \xee\xed, \xe8 \xe2\xf1\xe5 \xe7\xe0\xec\xee\xeb"
    "\xf7\xe0\xeb\xe8 \xed\xe0 \xec\xe8\xed\xf3\xf2\xf3 2025 \xe3\xee\xe4\xe0.",
};

// A document of about `bytes` bytes; `text` receives what its conversion must give.
std::string makeDocument(size_t bytes, std::string& text)
{
  std::string rtf = kPrologue;
  std::string picture;
  for (int i = 0; i < 8 * 1024 / 128; ++i) {
    for (int j = 0; j < 64; ++j) {
      picture += "0123456789abcdef"[(i * 7 + j * 13) & 15];
      picture += "fedcba9876543210"[j & 15];
    }
    picture += '\n';
  }
  for (int paragraph = 0; rtf.size() < bytes; ++paragraph) {
    const std::string sentence = kSentences[paragraph % 3];
    const std::string bold = kSentences[(paragraph + 1) % 3];
    rtf += "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\sa200\\sl276\\slmult1\\widctlpar\\wrapdefault\\aspalpha\\aspnum"
           "\\faauto\\adjustright\\rin0\\lin0\\itap0\\pararsid9137461 \\rtlch\\fcs1 \\af31507\\afs22\\alang1025 "
           "\\ltrch\\fcs0 \\f31506\\fs22\\lang1049\\langfe1033\\cgrid\\langnp1049\\langfenp1033 {\\rtlch\\fcs1 "
           "\\af31507 \\ltrch\\fcs0 \\insrsid9137461 " +
           hexed(sentence) + " }{\\rtlch\\fcs1 \\ab\\af31507 \\ltrch\\fcs0 \\b\\insrsid9137461 " + hexed(bold) + "}";
    text += sentence + " " + bold;
    if (paragraph % 20 == 19) {
      rtf += "{\\rtlch\\fcs1 \\af31507 \\ltrch\\fcs0 \\cs16\\super\\insrsid9137461 \\chftn {\\footnote \\ltrpar \\pard"
             "\\plain \\s18\\ql \\fs20\\lang1049 {\\cs16\\super \\chftn }{ " +
             hexed(sentence) + "}}}";
    }
    rtf += "{\\rtlch\\fcs1 \\af31507 \\ltrch\\fcs0 \\insrsid9137461 \n\\par }";
    text += "\n";
    if (paragraph % 50 == 49) {
      rtf += "{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}\\picscalex100\\picscaley100"
             "\\picw1764\\pich1764\\picwgoal1000\\pichgoal1000\\pngblip\\bliptag1591937423{\\*\\blipuid "
             "5ee2f24f8f5b2bfa0ea4d0a1e6bd8c16}\n" +
             picture + "}}\n";
    }
  }
  return rtf + "{\\*\\themedata 504b030414000600080000002100828abc13fa0000001c020000130000005b436f}}\n";
}

void makeDocuments(const cTempDeviceRoot& root)
{
  const struct {
    const char* name;
    size_t bytes;
  } sizes[] = {{"small_20KB", 20 * 1024}, {"medium_1MB", 1024 * 1024}, {"large_8MB", 8 * 1024 * 1024}};
  for (const auto& size : sizes) {
    DocumentCase c;
    c.name = size.name;
    c.source = std::string("/External Card/Documents/") + size.name + ".rtf";
    c.destination = std::string("/Internal Card/RUNTIME/") + size.name + ".txt";
    const std::string rtf = makeDocument(size.bytes, c.text);
    c.hostSource = root.writeFile(c.source, rtf);
    c.hostDestination = root.hostPath(c.destination);
    c.rtfMb = static_cast<double>(rtf.size()) / (1024 * 1024);
    g_cases.push_back(std::move(c));
  }
}

std::string readAll(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// ---- The runs --------------------------------------------------------------------------------

void BM_ConvertRtf2Txt(benchmark::State& state, DocumentCase* c)
{
  for (auto _ : state) {
    const sLaunchedRun result = launched_run({build_paths::buildPath("RTF_BENCH_CHILD"), c->source, c->destination});
    if (!result.ok) {
      state.SkipWithError("ConvertRtf2Txt failed");
      return;
    }
    state.SetIterationTime(result.ms / 1000);
    c->convertMs.push_back(result.ms);
    c->convertPeakMb = std::max(c->convertPeakMb, result.peakMb);
    c->textChecked = true;
    c->textAsExpected = c->textAsExpected && readAll(c->hostDestination) == c->text;
  }
  state.counters["rtf_MB"] = c->rtfMb;
  state.counters["peak_rss_MB"] = c->convertPeakMb;
  state.counters["text_as_expected"] = c->textAsExpected ? 1 : 0;
}

void BM_Unrtf(benchmark::State& state, DocumentCase* c)
{
  for (auto _ : state) {
    const sLaunchedRun result = launched_run({"unrtf", "--text", c->hostSource});
    if (!result.ok) {
      state.SkipWithError("unrtf failed (is it installed? see bench/peers.sh)");
      return;
    }
    state.SetIterationTime(result.ms / 1000);
    c->unrtfMs.push_back(result.ms);
    c->unrtfPeakMb = std::max(c->unrtfPeakMb, result.peakMb);
  }
  state.counters["rtf_MB"] = c->rtfMb;
  state.counters["peak_rss_MB"] = c->unrtfPeakMb;
}

void printSummary()
{
  std::printf("\nmedians of the runs, peaks the largest:\n%-12s %8s %12s %12s %7s %14s %14s  %s\n", "document", "rtf MB",
              "convert ms", "unrtf ms", "ratio", "convert peak", "unrtf peak", "text");
  for (const DocumentCase& c : g_cases) {
    const double convert = percentile(c.convertMs, 0.5);
    const double unrtf = percentile(c.unrtfMs, 0.5);
    std::printf("%-12s %8.2f %12.1f %12.1f %7.2f %11.1f MB %11.1f MB  %s\n", c.name.c_str(), c.rtfMb, convert, unrtf,
                unrtf > 0 ? convert / unrtf : 0, c.convertPeakMb, c.unrtfPeakMb,
                !c.textChecked ? "not converted" : c.textAsExpected ? "as expected" : "DIFFERS");
  }
  std::printf("started with nothing to convert: the converter %.1f ms and %.1f MB, unrtf %.1f ms and %.1f MB\n",
              g_childIdle.ms, g_childIdle.peakMb, g_unrtfIdle.ms, g_unrtfIdle.peakMb);
  std::printf("goal: ratio at most 1, the converter's peak flat in the document's size\n");
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  makeDocuments(root);
  g_childIdle = launched_run({build_paths::buildPath("RTF_BENCH_CHILD")});
  g_unrtfIdle = launched_run({"unrtf", "--text", "/dev/null"});
  for (DocumentCase& c : g_cases) {
    benchmark::RegisterBenchmark(("ConvertRtf2Txt/" + c.name).c_str(), BM_ConvertRtf2Txt, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark(("unrtf/" + c.name).c_str(), BM_Unrtf, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  }
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  return 0;
}
