// Converting a ~2 MB Russian novel to a sentence database, format by format, against the peer
// program that turns the same file into text: cDocDbNavigator::convert followed by reading the
// first sentence back, so the time is the reader's wait for its first sentence (bench_convert_child,
// which links the converters alone) on the novel written as DOC (Word 97 compound file), DOCX, RTF, EPUB, FB2,
// ODT, HTML and DocBook XML (pandoc) and PDF (drawn by cairo), each run a fresh process
// timed by the launcher, against antiword and catdoc, unrtf --text, html2text, pandoc -t plain
// and pdftotext. Besides the time ratio (goal: at most 3 times the peer's) it reports how many
// of the peer's words our sentence table holds in the same order (goal: 95 %).
#include "bench/html_convert/convert_run.h"
#include "bench/txt_convert/novel_maker.h"
#include "documents/front/GetDocConverter.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "testsupport/cCompoundFileMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/pandoc_write.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace convert_bench;

namespace {

// About 1.2 million characters: some 2 MB as UTF-8.
constexpr size_t kNovelBytes = 1200u * 1024;
// The start-up runs in main use this count too, so the start-up median rests on as many samples as
// the others.
constexpr int kIterations = 5;
// How far ahead in our words a peer's word is looked for before it counts as missing.
constexpr size_t kMatchWindow = 200;

// Points at main's local root and is set before the first addCase. The functions below dereference
// it without a check, so none of them may run before that or after main returns.
const cTempDeviceRoot* g_root = nullptr;
std::string g_child;  // bench_convert_child

// One reference program for one format. With an empty wordsCommand, printSummary runs the timed
// command once more to get its words; otherwise main fills the text before the benchmarks start.
struct Peer {
  std::string name;
  // The name onPath looks for. It can differ from the first element of the command, as with
  // pdftotext, which is started through /bin/sh.
  std::string program;
  std::vector<std::string> command;  // the file's host path is appended
  // The command whose output the words are taken from (HTML), when the timed command's own
  // output cannot serve.
  std::vector<std::string> wordsCommand;
  // Stays without samples when the program is missing or the benchmark was filtered out;
  // printSummary then leaves the peer's row out.
  Side side;
  std::string text;
};

// One document with our figures and its peers. The converter and the child are given the device
// paths, the peer programs the host path of the same file.
struct FormatCase {
  std::string label;
  std::string devicePath;
  std::string hostPath;
  std::string dbDevicePath;
  double fileMb = 0;
  Side ours;
  int result = -1;  // the conversion's result code
  std::vector<Peer> peers;
};

// Registered benchmarks keep pointers to these elements and to the peers inside them, so nothing
// may be added or removed once registration has begun. main therefore adds every case first.
std::vector<FormatCase> g_cases;
Side g_startup;  // our process given a missing file: start-up and loading alone
std::vector<std::string> g_paragraphs;  // UTF-8, the novel's paragraphs

int keepGoing(int, void*) { return 0; }

// Converts in this process, outside the timing. Only its result code is used, for the summary's
// last column; the timed conversions are done by the child program.
int convertDocument(const char* source, const char* db)
{
  cDocDbNavigator navigator(0);
  return navigator.convert(source, db, 128 + GetDocConverter(source), keepGoing, nullptr, eDocFormatNone);
}

std::string recode(const char* from, const char* to, const std::string& text)
{
  // iconv_open takes the target encoding first, the reverse of this function's parameter order.
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert");
  std::string input = text;
  // Four bytes of output for each byte of input leave ample room for the conversions made here: a
  // Cyrillic letter grows from one byte in CP1251 to two in UTF-8, and an ASCII letter from one
  // byte in UTF-8 to two in UTF-16.
  std::string output(4 * text.size() + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  // iconv moves the pointers and lowers the remaining counts as it goes, and answers -1 for input
  // it cannot convert. The result is tested only after the converter is closed, so the throw leaks
  // nothing.
  const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) throw std::runtime_error("iconv failed");
  // outLeft is the unused tail of the buffer. Cutting it off leaves exactly the bytes written.
  output.resize(output.size() - outLeft);
  return output;
}

// The novel's paragraphs (a line each, blank lines between), as UTF-8 lines.
std::vector<std::string> novelParagraphs()
{
  txt_bench::NovelMaker maker;
  const std::string text = recode("CP1251", "UTF-8", maker.make(kNovelBytes));
  std::vector<std::string> paragraphs;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // getline splits at the line feed alone, so a CRLF line keeps its carriage return. It has to
    // go before the emptiness test, or blank lines would pass as paragraphs.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paragraphs.push_back(line);
  }
  return paragraphs;
}

// --- the documents ----------------------------------------------------------------------------

std::string markdown(const std::vector<std::string>& paragraphs)
{
  std::string text;
  for (const std::string& p : paragraphs) {
    // A paragraph is never read as markup: escape what markdown would take as such.
    for (char c : p) {
      // Testing single bytes is enough for UTF-8, because the bytes of a multi-byte character are
      // all 0x80 or above and cannot equal an ASCII sign. "a*b" becomes "a\*b".
      if (std::strchr("\\`*_[]<>#|~^$", c) != nullptr) text += '\\';
      text += c;
    }
    text += "\n\n";
  }
  return text;
}

std::u16string utf16(const std::string& utf8)
{
  // Naming the byte order keeps iconv from putting a byte order mark in front of each paragraph.
  // The memcpy below takes the bytes over unswapped, which fits a little-endian host.
  const std::string bytes = recode("UTF-8", "UTF-16LE", utf8);
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

// A Word 97 document saved in full: 16-bit pieces of about 100 000 characters, each ending a
// paragraph.
void writeDoc(const std::vector<std::string>& paragraphs, const std::string& hostPath)
{
  std::vector<cCompoundFileMaker::Piece> pieces;
  std::u16string piece;
  for (const std::string& p : paragraphs) {
    piece += utf16(p) + u"\r";
    // The size is looked at only after a whole paragraph was added, so a piece may run past 100
    // 000 characters but is never cut inside a paragraph.
    if (piece.size() >= 100000) {
      pieces.push_back({piece, false});
      piece.clear();
    }
  }
  // The last paragraphs rarely fill a piece; without this step they would be missing from the
  // document.
  if (!piece.empty()) pieces.push_back({piece, false});
  cCompoundFileMaker maker(3);
  maker.addWordDocument(pieces, {.table1 = true});
  std::ofstream(hostPath, std::ios::binary) << maker.build();
}

// A4 pages of justified-width lines, paragraphs indented and set apart by a blank line.
void writePdf(const std::vector<std::string>& paragraphs, const std::string& hostPath)
{
  // Sizes are in points. Baselines run from 56 down to at most 842 - 56 = 786 in steps of 13,
  // which gives 57 lines to a page: the last is at 56 + 56 * 13 = 784, and the next, at 797,
  // starts a new page.
  constexpr double kWidth = 595, kHeight = 842, kMargin = 56, kLine = 13;
  cairo_surface_t* surface = cairo_pdf_surface_create(hostPath.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  double y = kMargin;
  auto newLine = [&] {
    y += kLine;
    if (y > kHeight - kMargin) {
      cairo_show_page(cr);
      y = kMargin;
    }
  };
  cairo_text_extents_t extents;
  for (const std::string& p : paragraphs) {
    std::string line;
    double indent = 20;
    std::istringstream words(p);
    // Greedy line filling: a word joins the line while the measured width fits, otherwise the line
    // is drawn and the word opens the next one. The last line is still pending when the loop ends
    // and is drawn after it.
    for (std::string word; words >> word;) {
      const std::string candidate = line.empty() ? word : line + " " + word;
      cairo_text_extents(cr, candidate.c_str(), &extents);
      // The text width is 595 - 112 = 483 points, and the indent takes 20 of them on a paragraph's
      // first line. The test for an empty line lets a word wider than the page stand alone instead
      // of drawing an empty line before it.
      if (!line.empty() && indent + extents.x_advance > kWidth - 2 * kMargin) {
        cairo_move_to(cr, kMargin + indent, y);
        cairo_show_text(cr, line.c_str());
        newLine();
        indent = 0;
        line = word;
      } else {
        line = candidate;
      }
    }
    cairo_move_to(cr, kMargin + indent, y);
    cairo_show_text(cr, line.c_str());
    newLine();
    newLine();
  }
  cairo_destroy(cr);
  // Finishing writes the last, partly filled page and the end of the file. Write errors may show
  // only then, so the status is read after this call and before the surface is destroyed.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) throw std::runtime_error("cairo could not write the PDF");
}

// Takes the text from g_paragraphs, which must be filled before the first call. A pandoc failure
// becomes an exception that main catches around all the addCase calls.
void pandocDocument(const std::string& format, const std::string& hostPath, const std::string& extra = "")
{
  std::string error;
  if (!pandoc_write(markdown(g_paragraphs), format, hostPath, extra, &error)) throw std::runtime_error(error);
}

Peer peer(std::string name, std::string program, std::vector<std::string> command,
          std::vector<std::string> wordsCommand = {})
{
  return {std::move(name), std::move(program), std::move(command), std::move(wordsCommand), {}, {}};
}

// Writes the document at once, so its folder must exist already. Labels and extensions must differ
// between cases: the extension names the document and the label names the database, and a repeated
// one would overwrite another case's file.
void addCase(const std::string& label, const std::string& extension, const std::function<void(const std::string&)>& write,
             std::vector<Peer> peers)
{
  FormatCase c;
  c.label = label;
  c.devicePath = "/External Card/docs/novel." + extension;
  c.dbDevicePath = "/Internal Card/RUNTIME/CONVERTED/" + label + ".db";
  c.hostPath = g_root->hostPath(c.devicePath);
  std::printf("writing %s ...\n", c.devicePath.c_str());
  std::fflush(stdout);
  write(c.hostPath);
  // The size can be taken only now that the writer has run; fs::file_size throws if it left no
  // file.
  c.fileMb = static_cast<double>(fs::file_size(c.hostPath)) / (1024 * 1024);
  c.peers = std::move(peers);
  g_cases.push_back(std::move(c));
}

// --- words in order ---------------------------------------------------------------------------

// Words: runs of Latin or Cyrillic letters and digits, in lower case.
std::vector<std::u32string> wordsOf(const std::string& utf8)
{
  std::vector<std::u32string> words;
  std::u32string word;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Decodes one character: the lead byte gives the length and the top bits, and each following
    // byte adds six more. П is D0 9F: 0xD0 & 0x1F = 0x10, shifted by six 0x400, with 0x1F added
    // 0x41F. The bound in the loop stops at a sequence cut off by the end of the text.
    char32_t c = byte;
    size_t length = 1;
    if (byte >= 0xF0) { c = byte & 0x07; length = 4; }
    else if (byte >= 0xE0) { c = byte & 0x0F; length = 3; }
    else if (byte >= 0xC0) { c = byte & 0x1F; length = 2; }
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Lower case lies 32 above upper case for Latin and for А to Я, but 80 above it for U+0400 to
    // U+040F: Ё is 0x401 and ё is 0x451. Folding ё into е comes after this, so that it catches
    // both cases.
    if (c >= U'A' && c <= U'Z') c += 32;
    else if (c >= 0x410 && c <= 0x42F) c += 32;
    else if (c >= 0x400 && c <= 0x40F) c += 80;
    if (c == 0x451) c = 0x435;  // ё is often written е
    // Everything else separates words, so "Ёж-2" gives "еж" and "2". Our text and the peer's pass
    // through the same rule, which makes differences in punctuation and line breaks irrelevant.
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || (c >= 0x430 && c <= 0x44F);
    if (letter) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  // A word that runs to the end of the text has no separator after it to store it.
  if (!word.empty()) words.push_back(word);
  return words;
}

// The share of `reference`'s words met in `ours` in the same order, each looked for within
// the next kMatchWindow words of ours after the last one met.
double inOrderShare(const std::vector<std::u32string>& reference, const std::vector<std::u32string>& ours)
{
  // An empty reference, such as the output of a peer that failed, counts as a share of 0 and
  // avoids a division by zero.
  if (reference.empty()) return 0;
  size_t at = 0;
  size_t found = 0;
  for (const std::u32string& word : reference) {
    // A word that is not found leaves the position where it was, so it costs only itself.
    // Reference "a b c" against ours "a x c": a is met at 0, b is missing, c is met at 2, a share
    // of 66.7 %. A stretch of ours longer than the window with no match in it holds the search at
    // that place.
    const size_t end = std::min(ours.size(), at + kMatchWindow);
    for (size_t j = at; j < end; ++j) {
      if (ours[j] == word) {
        ++found;
        at = j + 1;
        break;
      }
    }
  }
  return 100.0 * static_cast<double>(found) / static_cast<double>(reference.size());
}

// A database that cannot be opened or queried gives an empty text and 0 rows, not an error, so the
// summary shows it as shares of 0.
std::string sentenceText(const std::string& hostDb, int64_t& rows)
{
  std::string text;
  rows = 0;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(hostDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT text FROM sentences ORDER BY id", -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* row = sqlite3_column_text(statement, 0);
        // A NULL text comes back as a null pointer; the row still counts. The line feed after each
        // row keeps the last word of one sentence from joining the first of the next.
        if (row != nullptr) text += reinterpret_cast<const char*>(row);
        text += '\n';
        ++rows;
      }
    }
    // SQLite accepts a null statement here, and a handle may exist even after a failed open, so
    // both are released on every path.
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

// The text of HTML: tags dropped, numeric character references decoded.
std::string htmlText(const std::string& html)
{
  std::string text;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const size_t end = html.find('>', i);
      // The space keeps words on both sides of a tag apart, as in two neighbouring table cells. A
      // tag that is never closed swallows the rest of the text.
      text += ' ';
      i = end == std::string::npos ? html.size() : end + 1;
    } else if (html.compare(i, 2, "&#") == 0 && html.find(';', i) != std::string::npos) {
      const size_t end = html.find(';', i);
      const std::string digits = html.substr(i + 2, end - i - 2);
      // References may be decimal or hexadecimal: "&#1055;" and "&#x41F;" both give 0x41F, which
      // the branches below write as the UTF-8 bytes D0 9F.
      const uint32_t code = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X')
                                ? static_cast<uint32_t>(std::strtoul(digits.c_str() + 1, nullptr, 16))
                                : static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
      if (code < 0x80) {
        text += static_cast<char>(code);
      } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
      i = end + 1;
    } else {
      text += html[i++];
    }
  }
  return text;
}

// Runs a command with its standard output into a string; empty when it failed.
std::string outputOf(const std::vector<std::string>& command)
{
  // Every call overwrites the same file, so calls must not overlap.
  const std::string outFile = g_root->hostPath("/peer-output.txt");
  std::string line;
  for (const std::string& argument : command) {
    line += " '";
    // Each argument is put in single quotes, inside which the shell expands nothing; a quote
    // within it closes the string, adds an escaped quote and opens it again, so it's becomes
    // 'it'\''s'. This is also what carries the "$1" of the pdftotext command unexpanded to the
    // inner shell.
    for (char c : argument) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
  }
  if (std::system((line + " >'" + outFile + "' 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(outFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Searches PATH the way a shell would, but skips empty entries. An unset PATH finds nothing.
bool onPath(const std::string& program)
{
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// --- benchmarks ------------------------------------------------------------------------------

void BM_Convert(benchmark::State& state, FormatCase* c)
{
  for (auto _ : state) {
    // Removing the previous database makes each run build it from nothing. The one left by the
    // last run is what printSummary reads.
    fs::remove(g_root->hostPath(c->dbDevicePath));
    const sLaunchedRun run = launched_run({g_child, "first-sentence", c->devicePath, c->dbDevicePath});
    if (!run.ok) {
      state.SkipWithError("cDocDbNavigator::convert did not answer 0");
      return;
    }
    // The launcher measures in milliseconds and the library expects seconds: 250 ms is reported as
    // 0.25.
    state.SetIterationTime(run.ms / 1000);
    c->ours.add(run);
  }
  state.counters["file_MB"] = c->fileMb;
  state.counters["peak_rss_MB"] = c->ours.peakMb;
}

void BM_Peer(benchmark::State& state, FormatCase* c, Peer* p)
{
  // A copy, because the document's path is appended and the peer's own command must stay as it is
  // for printSummary, which appends the path again.
  std::vector<std::string> command = p->command;
  command.push_back(c->hostPath);
  measure(state, command, p->side, (p->name + " failed (see bench/peers.sh)").c_str());
  state.counters["file_MB"] = c->fileMb;
}

void printSummary()
{
  std::string source;
  for (const std::string& paragraph : g_paragraphs) source += paragraph + "\n";
  const std::vector<std::u32string> sourceWords = wordsOf(source);
  std::printf("\nmedians of %d runs, each a fresh process; cpu: processor time (user and system), which a loaded "
              "machine leaves comparable; cpu x: ours / peer's; words: the share of the peer's words (and of the "
              "novel's own) found in order in our sentences\n",
              kIterations);
  std::printf("%-5s %7s %6s %8s %8s %-16s %8s %8s %6s %6s %7s %7s %6s\n", "format", "file MB", "rows", "ours ms",
              "ours cpu", "peer", "peer ms", "peer cpu", "ratio", "cpu x", "words", "novel", "result");
  for (FormatCase& c : g_cases) {
    // A case without samples was filtered out or failed in its first run, and has no median to
    // show.
    if (c.ours.ms.empty()) continue;
    int64_t rows = 0;
    const std::vector<std::u32string> ours = wordsOf(sentenceText(g_root->hostPath(c.dbDevicePath), rows));
    const double oursMs = percentile(c.ours.ms, 0.5);
    const double oursCpu = percentile(c.ours.cpuMs, 0.5);
    // Measured against the novel itself, so it shows losses of ours that a peer losing the same
    // words would hide.
    const double novelShare = inOrderShare(sourceWords, ours);
    for (Peer& p : c.peers) {
      if (p.side.ms.empty()) continue;
      const double peerMs = percentile(p.side.ms, 0.5);
      const double peerCpu = percentile(p.side.cpuMs, 0.5);
      std::string text = p.text;
      // The timed runs' output is not used for the words, so the command runs once more here,
      // untimed.
      if (p.wordsCommand.empty()) {
        std::vector<std::string> command = p.command;
        command.push_back(c.hostPath);
        text = outputOf(command);
      }
      const double share = inOrderShare(wordsOf(text), ours);
      const double ratio = oursMs / peerMs;
      // This ratio, not the wall-clock one, decides the time goal: 900 ms of ours against a peer's
      // 300 ms gives 3.00, which still meets it.
      const double cpuRatio = oursCpu / peerCpu;
      std::printf("%-6s %7.2f %6lld %8.1f %8.1f %-16s %8.1f %8.1f %6.2f %6.2f %6.1f%% %6.1f%% %6d%s%s\n", c.label.c_str(),
                  c.fileMb, static_cast<long long>(rows), oursMs, oursCpu, p.name.c_str(), peerMs, peerCpu, ratio,
                  cpuRatio, share, novelShare, c.result, cpuRatio <= 3 ? "" : " time goal missed",
                  share >= 95 ? "" : " words goal missed");
    }
  }
  std::printf("our process given a missing file (start-up alone): %.1f ms median, %.1f ms processor; the conversion "
              "proper is ours cpu less that\n",
              percentile(g_startup.ms, 0.5), percentile(g_startup.cpuMs, 0.5));
  std::printf("goals: at most 3 times the peer's processor time; at least 95 %% of the peer's words in order. unrtf "
              "drops the character after every \\uN escape, so its words are a little off.\n");
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  g_child = build_paths::buildPath("BENCH_CONVERT_CHILD");
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  g_root = &root;
  root.makeDir("/Internal Card/RUNTIME/CONVERTED");
  root.makeDir("/External Card/docs");

  // Must come before the cases, since pandocDocument reads the global and not an argument.
  g_paragraphs = novelParagraphs();
  const std::vector<std::string>& paragraphs = g_paragraphs;
  const std::vector<std::string> plain = {"pandoc", "-t", "plain", "--wrap=none"};
  // The writers run inside these calls and throw on failure. Nothing is registered yet at that
  // point, so a document that cannot be written ends the program before any measurement.
  try {
    addCase("DOC", "doc", [&](const std::string& path) { writeDoc(paragraphs, path); },
            {peer("antiword", "antiword", {"antiword", "-m", "UTF-8.txt"}), peer("catdoc", "catdoc", {"catdoc", "-d", "utf-8"})});
    addCase("DOCX", "docx", [](const std::string& path) { pandocDocument("docx", path); },
            {peer("pandoc -t plain", "pandoc", plain)});
    // unrtf --text writes every letter outside Latin-1 as "?": its words are taken from its
    // HTML output of the same file, where they stand as character references.
    addCase("RTF", "rtf", [](const std::string& path) { pandocDocument("rtf", path); },
            {peer("unrtf --text", "unrtf", {"unrtf", "--text"}, {"unrtf", "--html"})});
    addCase("EPUB", "epub", [](const std::string& path) { pandocDocument("epub", path, "--metadata title=Роман"); },
            {peer("pandoc -t plain", "pandoc", plain)});
    addCase("FB2", "fb2", [](const std::string& path) { pandocDocument("fb2", path); },
            {peer("pandoc -t plain", "pandoc", {"pandoc", "-f", "fb2", "-t", "plain", "--wrap=none"})});
    addCase("ODT", "odt", [](const std::string& path) { pandocDocument("odt", path); }, {peer("pandoc -t plain", "pandoc", plain)});
    addCase("HTML", "html", [](const std::string& path) { pandocDocument("html", path, "--metadata pagetitle=Роман"); },
            {peer("html2text", "html2text", {"html2text", "-utf8"})});
    // The second "sh" becomes $0 of the script, so the path appended later arrives as $1, ahead of
    // the "-" that sends the text to standard output. exec replaces the shell, so the process that
    // is timed ends up as pdftotext itself.
    addCase("PDF", "pdf", [&](const std::string& path) { writePdf(paragraphs, path); },
            {peer("pdftotext", "pdftotext", {"/bin/sh", "-c", "exec pdftotext -enc UTF-8 \"$1\" -", "sh"})});
    addCase("XML", "xml", [](const std::string& path) { pandocDocument("docbook4", path); },
            {peer("pandoc -t plain", "pandoc", {"pandoc", "-f", "docbook", "-t", "plain", "--wrap=none"})});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_docdb_convert: cannot write the documents: %s\n", e.what());
    return 1;
  }
  // Starts only when g_cases is complete, because the addresses of its elements are handed to the
  // benchmarks below.
  for (FormatCase& c : g_cases) {
    for (Peer& p : c.peers) {
      if (!p.wordsCommand.empty()) {
        std::vector<std::string> command = p.wordsCommand;
        command.push_back(c.hostPath);
        p.text = htmlText(outputOf(command));
      }
    }
    // Runs for every case, even one that a filter leaves out of the benchmarks.
    c.result = convertDocument(c.devicePath.c_str(), c.dbDevicePath.c_str());
    benchmark::RegisterBenchmark(("convert/" + c.label).c_str(), BM_Convert, &c)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kIterations);
    for (Peer& p : c.peers) {
      // A missing program costs only its own row; our conversion and the other peers are still
      // measured.
      if (!onPath(p.program)) {
        std::printf("%s is missing (bench/peers.sh installs it): skipped\n", p.program.c_str());
        continue;
      }
      benchmark::RegisterBenchmark((p.name + "/" + c.label).c_str(), BM_Peer, &c, &p)
          ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kIterations);
    }
  }
  // Whether the run succeeded is not asked, since the source is missing on purpose; what counts is
  // the time until the child gives up.
  for (int i = 0; i < kIterations; ++i)
    g_startup.add(launched_run({g_child, "first-sentence", "/External Card/docs/none.doc", "/Internal Card/none.db"}));
  benchmark::RunSpecifiedBenchmarks();
  // Still needs the temporary root: it reads the databases and runs peers on the documents there.
  printSummary();
  benchmark::Shutdown();
  return 0;
}
