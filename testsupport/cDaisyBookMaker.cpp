/*
 * Generates synthetic DAISY 2.02 and DAISY 3 books together with what a reader should find in
 * them. write() checks the options, sorts pages, headings and groups into one list of entries,
 * places the clips in their SMIL and audio files, and gives entries their ids and play orders. It
 * then works out the expected levels, labels and links per clip, and after that writes the XML
 * files and copies the audio. The Book it returns can write those expectations as a binary
 * navigation file or compare them with one. Audio comes from a per-process cache of sine files
 * made by ffmpeg.
 */
#include "testsupport/cDaisyBookMaker.h"

#include "testsupport/run_program.h"
#include "app/text/xml_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kNccName = "ncc.html";
constexpr const char* kNcxName = "navigation.ncx";
constexpr const char* kGenerator = "vocamor cDaisyBookMaker";
constexpr const char* kCharset = "utf-8";
constexpr const char* kSidebarLabel = "Sidebar";
// Audio files stay short: past this many milliseconds the clips of a file reuse its time
// ranges from the start, so 50 000 clips need only a few seconds of real audio.
constexpr int kMaxAudioSpanMs = 30000;
// Decoders and probes may give a few milliseconds less than the nominal length.
constexpr int kAudioMarginMs = 500;

constexpr size_t kHeaderSize = 512;
// The navigation file is one header of 512 bytes followed by a record of 1020 bytes per clip.
constexpr size_t kRecordSize = 1020;
// A pair is a previous and a next link for one kind of navigation point. Pairs 0 to 5 are heading
// levels 1 to 6, and the same numbers are the bits of a clip's levelMask.
constexpr int kPairs = 8;
constexpr int kPagePair = 6;
constexpr int kGroupPair = 7;

// ---------------------------------------------------------------------------------------------
// Text

std::string number(long long value)
{
  // The longest 64-bit value has 20 characters with its sign. to_chars writes no terminator, so
  // the end comes from the returned pointer.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string padded(long long value, int width)
{
  std::string text = number(value);
  // A value that is already wider is kept whole, so ids grow beyond their width instead of being
  // cut.
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string secondsText(int32_t ms)
{
  return number(ms / 1000) + "." + padded(ms % 1000, 3);
}

// Some tools write clock fractions to seven digits, in ticks of 100 ns.
std::string fraction(int32_t ms, bool longFractions)
{
  // 500 ms give "500", or "5000000" in the long form.
  return padded(ms % 1000, 3) + (longFractions ? "0000" : "");
}

// SMIL 1.0 clip time: "npt=1.500s".
std::string nptTime(int32_t ms, bool longFractions = false)
{
  return "npt=" + number(ms / 1000) + "." + fraction(ms, longFractions) + "s";
}

// SMIL 2 full clock value: "0:00:01.500".
std::string clockTime(int32_t ms, bool longFractions = false)
{
  // Hours are not padded: 3661500 ms give "1:01:01.500".
  const int32_t seconds = ms / 1000;
  return number(seconds / 3600) + ":" + padded(seconds / 60 % 60, 2) + ":" + padded(seconds % 60, 2) + "." +
         fraction(ms, longFractions);
}

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kNotesName = "notes.mp3";

// "hh:mm:ss" of the NCC and SMIL 1.0 time metas.
std::string hmsTime(int64_t ms)
{
  // Whole seconds, with the rest dropped: 59999 ms give "00:00:59".
  const int64_t seconds = ms / 1000;
  return padded(seconds / 3600, 2) + ":" + padded(seconds / 60 % 60, 2) + ":" + padded(seconds % 60, 2);
}

// ---------------------------------------------------------------------------------------------
// Output: files of tens of megabytes are streamed through one buffer.

class cFileOut {
public:
  explicit cFileOut(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wb"))
  {
    // Throwing here is enough: no file is open, and the destructor of a half-built object does not
    // run.
    if (m_file == nullptr) throw std::runtime_error("cDaisyBookMaker: cannot create " + path);
    m_buffer.reserve(kFlushAt + 4096);
  }
  // Releases the handle when an exception cuts the writing short. Text still in the buffer is not
  // written, so a writer has to finish with close().
  ~cFileOut()
  {
    if (m_file != nullptr) std::fclose(m_file);
  }
  cFileOut(const cFileOut&) = delete;
  cFileOut& operator=(const cFileOut&) = delete;

  cFileOut& operator<<(std::string_view text)
  {
    m_buffer.append(text);
    // Tested after the append, so the buffer may pass the limit by the length of one piece before
    // it is emptied.
    if (m_buffer.size() >= kFlushAt) flush();
    return *this;
  }
  cFileOut& operator<<(long long value)
  {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, result.ptr - buffer);
  }
  // With overloads for int and long long a size_t argument would be ambiguous, which is why
  // callers cast sizes to long long.
  cFileOut& operator<<(int value) { return *this << static_cast<long long>(value); }

  // Flushes and closes; a failure anywhere on the way is reported here.
  void close()
  {
    // The last part of the text is usually still in the buffer, and fclose can fail as well, so
    // success is judged after both.
    flush();
    const int result = std::fclose(m_file);
    // Cleared before the throw below, or the destructor would close the same file twice.
    m_file = nullptr;
    if (result != 0 || m_failed) throw std::runtime_error("cDaisyBookMaker: cannot write " + m_path);
  }

private:
  static constexpr size_t kFlushAt = 1 << 20;

  void flush()
  {
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
      m_failed = true;
    m_buffer.clear();
  }

  std::string m_path;
  std::FILE* m_file;
  std::string m_buffer;
  bool m_failed = false;
};

// ---------------------------------------------------------------------------------------------
// Audio: one MP3 per length, made once per process by the ffmpeg tool and copied into books.

class cAudioCache {
public:
  // The object is made on first use and destroyed at normal process exit, which is when its files
  // are removed.
  static cAudioCache& instance()
  {
    static cAudioCache cache;
    return cache;
  }

  // Host path of a mono 16 kHz MP3 (or 16-bit WAV) sine of `ms` milliseconds.
  std::string sample(int ms, bool wav = false)
  {
    // Held while ffmpeg runs, so two threads that ask for the same length do not both make it; the
    // second finds the first one's file.
    const std::lock_guard<std::mutex> lock(m_lock);
    // One map serves both formats: 1500 is the MP3 and -1500 the WAV of that length. The two stay
    // apart as long as ms is positive.
    const int key = wav ? -ms : ms;
    const auto found = m_files.find(key);
    if (found != m_files.end()) return found->second;
    if (m_folder.empty()) makeFolder();
    const std::string path = m_folder + "/sine_" + number(ms) + (wav ? ".wav" : ".mp3");
    std::vector<std::string> codec = {"-c:a", "libmp3lame", "-b:a", "16k"};
    if (wav) codec = {"-c:a", "pcm_s16le"};
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=16000:duration=" + secondsText(ms), "-ac", "1",
                                        "-ar", "16000"};
    command.insert(command.end(), codec.begin(), codec.end());
    command.push_back(path);
    const bool made = runProgram(command);
    std::error_code error;
    // On failure file_size returns the largest value rather than 0, so the error code has to be
    // tested too, and after the call that sets it.
    if (!made || fs::file_size(path, error) == 0 || error)
      throw std::runtime_error("cDaisyBookMaker: the ffmpeg tool could not make " + path);
    // Stored after the checks, so a length that failed is tried again at the next request.
    m_files.emplace(key, path);
    return path;
  }

  ~cAudioCache()
  {
    // A forked child that ends normally must not take the parent's files with it.
    if (m_folder.empty() || getpid() != m_owner) return;
    std::error_code error;
    fs::remove_all(m_folder, error);
  }

private:
  cAudioCache() = default;

  void makeFolder()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vocamor-daisy-audio-XXXXXX";
    // mkdtemp replaces the X characters in place, so from here on pattern holds the real folder
    // name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cDaisyBookMaker: mkdtemp failed");
    m_folder = pattern;
    // The destructor compares this with the process it runs in before it deletes the folder.
    m_owner = getpid();
  }

  std::mutex m_lock;
  std::string m_folder;
  pid_t m_owner = 0;
  std::map<int, std::string> m_files;
};

// ---------------------------------------------------------------------------------------------
// Navigation points in the order the book names them.

enum eEntryKind { eEntryPage, eEntryHeading, eEntryGroup, eEntrySidebar, eEntryNoteRef };

// One navigation point on its way into the NCC or NCX. The text fields come from the options; id
// and playOrder are filled in by write() once the list has its final order.
struct Entry {
  eEntryKind kind = eEntryHeading;
  int clip = 0;
  int level = 0;         // heading level as written (1..)
  int page = 0;
  std::string label;
  std::string navClass;  // DAISY 3 headings
  std::string id;        // id of the NCC element or NCX point
  int playOrder = 0;     // DAISY 3
};

// Used for headings that name no class; level 3 and deeper share the last one.
std::string defaultNavClass(int level)
{
  if (level == 1) return "chapter";
  if (level == 2) return "section";
  return "sub-section";
}

void require(bool condition, const std::string& what)
{
  if (!condition) throw std::invalid_argument("cDaisyBookMaker: " + what);
}

// Rejects option sets that later steps could not lay out, before a file is written. The rule on
// DAISY 3 heading nesting is in write(), because it needs the sorted entries.
void checkOptions(const cDaisyBookMaker::Options& options)
{
  require(options.clips >= 0, "clips must not be negative");
  // A book without clips still has one SMIL and one audio file. Otherwise no more files than clips
  // are accepted, so that each file gets at least one.
  const int most = std::max(options.clips, 1);
  require(options.smilFiles >= 1 && options.smilFiles <= most, "smilFiles must be 1..clips");
  require(options.audioFiles >= 1 && options.audioFiles <= most, "audioFiles must be 1..clips");
  require(options.clipMs >= 1, "clipMs must be positive");
  require(options.gapMs >= 0, "gapMs must not be negative");
  require(!options.packageName.empty() && options.packageName.find('/') == std::string::npos,
          "packageName must be a plain file name");
  // With zero clips this is false for every index, so such a book can have no headings, pages or
  // groups.
  const auto inBook = [&](int clip) { return clip >= 0 && clip < options.clips; };
  for (const auto& heading : options.headings) {
    require(inBook(heading.clip), "a heading starts outside the clips");
    require(heading.level >= 1, "heading levels start at 1");
  }
  for (const auto& page : options.pages) {
    require(inBook(page.clip), "a page starts outside the clips");
    require(page.number >= 0, "page numbers must not be negative");
  }
  for (const auto& group : options.groups) require(inBook(group.clip), "a group starts outside the clips");
  for (const int clip : options.noteRefSpans) require(inBook(clip), "a note reference span is outside the clips");
  const bool daisy202 = options.version == cDaisyBookMaker::eDaisy202;
  require(daisy202 || options.groups.empty(), "groups exist in DAISY 2.02 only");
  // At 1 every clip would be a note and no heading could be placed.
  require(options.noteEvery == 0 || (options.noteEvery >= 2 && daisy202), "noteEvery is 0 or 2 and more, DAISY 2.02 only");
  require(daisy202 || (!options.linksToPars && !options.parsWithoutText), "par links and pars without text are DAISY 2.02 shapes");
  require(!daisy202 || (!options.pageValuesOnly && !options.firstEdition), "page values and the first edition are DAISY 3 shapes");
  require(options.noteRefEvery >= 0, "noteRefEvery must not be negative");
  require(!daisy202 || (!options.parsUnderBody && options.noteRefEvery == 0 && !options.pagesShareHeadingOrder),
          "pars under the body, note references in links and shared page playOrders are DAISY 3 shapes");
  require(daisy202 || (options.noteRefSpans.empty() && options.pageSpanClass == "page-normal"),
          "note reference spans and page span classes are DAISY 2.02 shapes");
  require(!options.pagesShareHeadingOrder || !options.firstEdition, "the first edition has no playOrder to share");
  // The same rule as isNoteClip() below; the two must change together.
  const auto isNote = [&](int clip) { return options.noteEvery != 0 && clip % options.noteEvery == options.noteEvery - 1; };
  for (const auto& heading : options.headings) require(!isNote(heading.clip), "a heading starts at a note");
  for (const auto& page : options.pages) require(!isNote(page.clip), "a page starts at a note");
  for (const auto& group : options.groups) require(!isNote(group.clip), "a group starts at a note");
}

bool isNoteClip(const cDaisyBookMaker::Options& options, int clip)
{
  // With noteEvery 3 the clips 2, 5, 8 are notes. Clip 0 is not one, as noteEvery is at least 2
  // when set, so a note has a clip before it to refer to it.
  return options.noteEvery != 0 && clip % options.noteEvery == options.noteEvery - 1;
}

// Pages, then headings, then groups at each clip, each kind in the order given: a page break
// comes before the heading that follows it, as in real books.
std::vector<Entry> orderEntries(const cDaisyBookMaker::Options& options)
{
  std::vector<Entry> entries;
  for (const auto& page : options.pages) entries.push_back({eEntryPage, page.clip, 0, page.number, number(page.number), "", "", 0});
  for (const auto& heading : options.headings) {
    const std::string navClass = heading.navClass.empty() ? defaultNavClass(heading.level) : heading.navClass;
    entries.push_back({eEntryHeading, heading.clip, heading.level, 0, heading.label, navClass, "", 0});
  }
  for (const auto& group : options.groups) entries.push_back({eEntryGroup, group.clip, 0, 0, group.label, "", "", 0});
  // Note references have no label in the options; they are numbered from 1 in the order given.
  for (size_t i = 0; i < options.noteRefSpans.size(); ++i)
    entries.push_back({eEntryNoteRef, options.noteRefSpans[i], 0, 0, number(static_cast<long long>(i + 1)), "", "", 0});
  // At one clip the order of the eEntryKind values decides, so reordering that enum changes the
  // books. The sort is stable, which keeps entries of one kind as given. Later steps rely on the
  // ascending clip numbers.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.clip != b.clip ? a.clip < b.clip : a.kind < b.kind;
  });
  return entries;
}

// The first clip of each SMIL file, and one past the last clip at the end.
std::vector<int> spread(int clips, int parts)
{
  std::vector<int> first;
  // The product is taken in 64 bits so that it cannot overflow. 10 clips in 3 parts give 0, 3, 6,
  // 10.
  for (int part = 0; part <= parts; ++part) first.push_back(static_cast<int>(static_cast<int64_t>(part) * clips / parts));
  return first;
}

// The DAISY 2.02 reading names each SMIL file only through the NCC: a file that no navigation
// point names gets a sidebar entry at its first clip, as real books name every file.
void nameEverySmil(std::vector<Entry>& entries, const std::vector<int>& smilFirst)
{
  std::vector<bool> named(smilFirst.size() - 1, false);
  for (const Entry& entry : entries) {
    // The first start above the clip belongs to the next file, so one step back is the clip's own.
    // With starts 0, 3, 6, 10, clip 5 finds 6 and lands in file 1.
    const auto it = std::upper_bound(smilFirst.begin(), smilFirst.end(), entry.clip);
    named[it - smilFirst.begin() - 1] = true;
  }
  for (size_t file = 0; file + 1 < smilFirst.size(); ++file) {
    // A file without clips, as in an empty book, has nothing a sidebar could point to.
    if (named[file] || smilFirst[file] == smilFirst[file + 1]) continue;
    Entry sidebar{eEntrySidebar, smilFirst[file], 0, 0, kSidebarLabel, "", "", 0};
    const auto at = std::lower_bound(entries.begin(), entries.end(), sidebar.clip,
                                     [](const Entry& e, int clip) { return e.clip < clip; });
    // Inserted at its sorted place, since ids and text targets are taken from this order
    // afterwards.
    entries.insert(at, sidebar);
  }
}

// ---------------------------------------------------------------------------------------------
// Expectations: what a conversion reads from the book.

struct Applied {
  int pair = -1;          // link pair 0..7, -1 none
  int32_t classIndex = 0;
  int32_t page = 0;
  std::string label;      // as the conversion reads it; empty is not applied
};

// Maps an NCC entry to its effect on a clip. A heading deeper than maxDepth gets no link pair but
// still gives its label, and so do sidebars and note references.
Applied appliedDaisy202(const Entry& entry, int32_t maxDepth)
{
  switch (entry.kind) {
  case eEntryPage: return {kPagePair, 0, entry.page, entry.label};
  case eEntryGroup: return {kGroupPair, 0, 0, entry.label};
  case eEntryHeading: return {entry.level <= maxDepth ? entry.level - 1 : -1, 0, 0, entry.label};
  case eEntrySidebar:
  case eEntryNoteRef: break;
  }
  return {-1, 0, 0, entry.label};
}

Applied appliedDaisy3(const Entry& entry)
{
  // A page target carries neither class nor label, and still overwrites the class index.
  if (entry.kind == eEntryPage) return {kPagePair, 0, entry.page, ""};
  // There are six heading pairs, so a level 7 heading sets its class and label but takes no part
  // in the links.
  return {entry.level <= 6 ? entry.level - 1 : -1, cDaisyBookMaker::ncxClassIndex(entry.navClass), 0, entry.label};
}

// The depth a reader is expected to use. With no depth meta it is 0, and then no heading gets a
// pair. A written 0 counts as 1, and a negative value or one above 6 counts as 6.
int32_t expectedNccDepth(const cDaisyBookMaker::Options& options)
{
  if (!options.writeNccDepth) return 0;
  int depth = 1;
  if (options.nccDepth) {
    depth = *options.nccDepth;
  } else {
    for (const auto& heading : options.headings) depth = std::max(depth, heading.level);
  }
  if (depth > 6 || depth < 0) return 6;
  return depth == 0 ? 1 : depth;
}

// Returns the option unchanged even when it is out of range, so a test can put a bad depth in the
// file; expectedNccDepth() holds what should come of it.
int writtenNccDepth(const cDaisyBookMaker::Options& options)
{
  if (options.nccDepth) return *options.nccDepth;
  int depth = 1;
  for (const auto& heading : options.headings) depth = std::max(depth, heading.level);
  return depth;
}

// Completes the clips, whose begin and end times must already be set, with labels, levels, offsets
// and links. The SMIL and NCC writers use the resulting offsets and total, so it runs before them.
void fillExpectations(cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options,
                      const std::vector<Entry>& entries)
{
  if (options.version == cDaisyBookMaker::eDaisy202) {
    // Set before the entries are applied, because appliedDaisy202() measures heading levels
    // against it.
    book.maxDepth = expectedNccDepth(options);
  } else {
    int deepest = 0;
    for (const auto& heading : options.headings) deepest = std::max(deepest, heading.level);
    book.maxDepth = std::min(deepest, 6);
  }
  // Reordered as a copy; the writers still need the original order.
  std::vector<Entry> applyOrder = entries;
  // Without playOrder the NCX's document order counts: the navigation map before the page list.
  if (options.firstEdition)
    std::stable_partition(applyOrder.begin(), applyOrder.end(), [](const Entry& e) { return e.kind != eEntryPage; });
  for (const Entry& entry : applyOrder) {
    auto& clip = book.clips[entry.clip];
    const Applied applied =
        options.version == cDaisyBookMaker::eDaisy202 ? appliedDaisy202(entry, book.maxDepth) : appliedDaisy3(entry);
    // Overwritten by each entry, even with 0, unlike page and label below. A page followed by a
    // "chapter" heading at one clip leaves 14; in the first edition pages come last, and the same
    // clip ends with 0.
    clip.classIndex = applied.classIndex;
    if (applied.page != 0) clip.page = applied.page;
    if (!applied.label.empty()) clip.label = applied.label;
    // Bits add up over the entries of a clip: a level 1 heading and a page give 1 + 64 = 65.
    if (applied.pair >= 0) clip.levelMask |= 1u << applied.pair;
    if (applied.pair == kPagePair) book.hasPages = true;
    if (applied.pair == kGroupPair) book.hasGroups = true;
  }
  std::array<int32_t, kPairs> last;
  last.fill(-1);
  int64_t sum = 0;
  for (size_t i = 0; i < book.clips.size(); ++i) {
    auto& clip = book.clips[i];
    // The offset is playing time, the sum of the clip lengths before this one. Gaps between clips
    // in the audio file do not count.
    clip.offsetMs = static_cast<int32_t>(sum);
    sum += clip.endMs - clip.beginMs;
    // Copied before the clip's own bits are noted, so a clip does not link to itself. With level 1
    // headings at clips 0 and 4, prev[0] is -1 at clip 0 and 0 at clips 1 to 4.
    clip.prev = last;
    for (int k = 0; k < kPairs; ++k) {
      if (clip.levelMask & (1u << k)) last[k] = static_cast<int32_t>(i);
    }
  }
  book.totalMs = static_cast<int32_t>(sum);
  last.fill(-1);
  // The same walk backwards for the next links: with those headings next[0] is 4 at clips 0 to 3
  // and -1 from clip 4 on. Testing before the decrement lets the unsigned index stop at 0.
  for (size_t i = book.clips.size(); i-- > 0;) {
    auto& clip = book.clips[i];
    clip.next = last;
    for (int k = 0; k < kPairs; ++k) {
      if (clip.levelMask & (1u << k)) last[k] = static_cast<int32_t>(i);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// DAISY 2.02

void writeNcc(const cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options,
              const std::vector<Entry>& entries)
{
  // Counted ahead, because the totals stand in the head, before the entries themselves.
  int pages = 0;
  int headings = 0;
  for (const Entry& entry : entries) {
    pages += entry.kind == eEntryPage;
    headings += entry.kind == eEntryHeading;
  }
  cFileOut out(book.entryPath);
  // A byte order mark counts as one only at the very start of the file, so it goes out before the
  // XML declaration.
  if (options.byteOrderMarks) out << kByteOrderMark;
  out << "<?xml version=\"1.0\" encoding=\"" << kCharset << "\"?>\n"
      << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      << "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"ru\" lang=\"ru\">\n<head>\n"
      << "<meta http-equiv=\"Content-type\" content=\"text/html; charset=" << kCharset << "\"/>\n"
      << "<title>" << xml_escaped(options.title) << "</title>\n"
      << "<meta name=\"dc:title\" content=\"" << xml_escaped(options.title) << "\"/>\n"
      << "<meta name=\"dc:creator\" content=\"" << xml_escaped(options.author) << "\"/>\n"
      << "<meta name=\"dc:format\" content=\"Daisy 2.02\"/>\n"
      << "<meta name=\"dc:identifier\" content=\"vocamor-test-202-" << options.clips << "\"/>\n"
      << "<meta name=\"ncc:charset\" content=\"" << kCharset << "\"/>\n";
  if (options.writeNccDepth) out << "<meta name=\"ncc:depth\" content=\"" << writtenNccDepth(options) << "\"/>\n";
  // The count covers the NCC itself, the SMIL files and the audio files, including the one for
  // notes.
  out << "<meta name=\"ncc:files\" content=\""
      << static_cast<long long>(1 + book.smilFiles.size() + book.audioFiles.size()) << "\"/>\n"
      << "<meta name=\"ncc:generator\" content=\"" << kGenerator << "\"/>\n"
      << "<meta name=\"ncc:multimediaType\" content=\"audioNcc\"/>\n"
      << "<meta name=\"ncc:pageNormal\" content=\"" << pages << "\"/>\n"
      << "<meta name=\"ncc:tocItems\" content=\"" << headings << "\"/>\n"
      << "<meta name=\"ncc:totalTime\" content=\"" << hmsTime(book.totalMs) << "\"/>\n"
      << "</head>\n<body>\n";
  for (const Entry& entry : entries) {
    const auto& clip = book.clips[entry.clip];
    std::string element;
    std::string attributes;
    switch (entry.kind) {
    case eEntryHeading:
      element = "h" + number(entry.level);
      if (entry.clip == 0 && entry.level == 1) attributes = " class=\"title\"";
      break;
    case eEntryPage: element = "span"; attributes = " class=\"" + xml_escaped(options.pageSpanClass) + "\""; break;
    case eEntryGroup: element = "div"; attributes = " class=\"group\""; break;
    case eEntrySidebar: element = "span"; attributes = " class=\"sidebar\""; break;
    case eEntryNoteRef: element = "span"; attributes = " class=\"noteref\""; break;
    }
    // The fragment is the clip's id, so it must name an element that writeSmil10Par() writes: the
    // text element or the par, as chosen in write().
    out << "<" << element << attributes << " id=\"" << entry.id << "\"><a href=\"" << book.smilFiles[clip.smil] << "#"
        << clip.id << "\">" << xml_escaped(entry.label) << "</a></" << element << ">\n";
  }
  out << "</body>\n</html>\n";
  out.close();
}

// The NCC element that each clip's text refers to: the first one at the clip, else the last
// one before it (the section the clip belongs to).
std::vector<std::string> textTargets(size_t clips, const std::vector<Entry>& entries)
{
  std::vector<std::string> targets(clips);
  size_t next = 0;
  std::string current;
  for (size_t i = 0; i < clips; ++i) {
    bool first = true;
    while (next < entries.size() && entries[next].clip == static_cast<int>(i)) {
      // Several entries may stand at one clip, and the first becomes the target. Clips without an
      // entry reuse it: with entries at clips 0 and 3, clips 1 and 2 refer to the entry of clip 0.
      // Before the first entry the target is empty.
      if (first) current = entries[next].id;
      first = false;
      ++next;
    }
    targets[i] = current;
  }
  return targets;
}

// Writes one clip as a par. The serial is the clip index plus one in six digits, the same as in
// the clip's id, so the links from the NCC meet "par000001" or "t000001" here.
void writeSmil10Par(cFileOut& out, const cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options,
                    int index, const std::string& target)
{
  const auto& clip = book.clips[index];
  const std::string serial = padded(index + 1, 6);
  const bool note = isNoteClip(options, index);
  out << "<par endsync=\"last\" id=\"par" << serial << "\"" << (note ? " system-required=\"footnote-on\"" : "") << ">\n";
  // Without a target the link names the file alone, with no "#" left dangling.
  if (!options.parsWithoutText)
    out << "<text src=\"" << kNccName << (target.empty() ? "" : "#") << target << "\" id=\"t" << serial << "\"/>\n<seq>\n";
  out << "<audio src=\"" << book.audioFiles[clip.audio] << "\" clip-begin=\"" << nptTime(clip.beginMs, options.longFractions)
      << "\" clip-end=\"" << nptTime(clip.endMs, options.longFractions) << "\" id=\"aud" << serial << "\"/>\n";
  // Closes the seq that was opened together with the text element, so both conditions must stay
  // the same.
  if (!options.parsWithoutText) out << "</seq>\n";
  out << "</par>\n";
}

// Writes the clips from first up to but not including end. It depends on the offsets and total
// from fillExpectations() for the elapsed time.
void writeSmil10(const cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options, size_t file, int first,
                 int end, const std::vector<std::string>& targets)
{
  int64_t inThisSmil = 0;
  for (int i = first; i < end; ++i) inThisSmil += book.clips[i].endMs - book.clips[i].beginMs;
  // The offset of the first clip is the length of everything before this file. A file past the
  // last clip has no such clip and takes the whole length.
  const int64_t elapsed = first < static_cast<int>(book.clips.size()) ? book.clips[first].offsetMs : book.totalMs;
  cFileOut out(book.folder + "/" + book.smilFiles[file]);
  if (options.byteOrderMarks) out << kByteOrderMark;
  out << "<?xml version=\"1.0\" encoding=\"" << kCharset << "\"?>\n"
      << "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" \"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n"
      << "<smil>\n<head>\n"
      << "<meta name=\"dc:format\" content=\"Daisy 2.02\"/>\n"
      << "<meta name=\"ncc:generator\" content=\"" << kGenerator << "\"/>\n"
      << "<meta name=\"ncc:totalElapsedTime\" content=\"" << hmsTime(elapsed) << "\"/>\n"
      << "<meta name=\"ncc:timeInThisSmil\" content=\"" << hmsTime(inThisSmil) << "\"/>\n"
      << "<layout><region id=\"txtView\"/></layout>\n"
      << "</head>\n<body>\n<seq dur=\"" << secondsText(static_cast<int32_t>(inThisSmil)) << "s\">\n";
  for (int i = first; i < end; ++i) {
    // A note reference and its note form a seq of their own, as production tools write them.
    const bool noteFollows = i + 1 < end && isNoteClip(options, i + 1);
    // A reference and its note share one seq. With noteEvery 3, clip 0 stands alone, 1 and 2 are
    // nested, then 3 alone, then 4 and 5. A note that starts a file, its reference being in the
    // file before, gets a seq to itself.
    const bool nested = noteFollows || isNoteClip(options, i);
    if (nested) out << "<seq id=\"note" << padded(i + 1, 6) << "\">\n";
    writeSmil10Par(out, book, options, i, targets[i]);
    if (noteFollows) {
      // The note is written here, so the loop index moves past it.
      ++i;
      writeSmil10Par(out, book, options, i, targets[i]);
    }
    if (nested) out << "</seq>\n";
  }
  out << "</seq>\n</body>\n</smil>\n";
  out.close();
}

// ---------------------------------------------------------------------------------------------
// DAISY 3

void writePackage(const cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options)
{
  cFileOut out(book.entryPath);
  if (options.byteOrderMarks) out << kByteOrderMark;
  out << "<?xml version=\"1.0\" encoding=\"" << kCharset << "\"?>\n"
      << "<!DOCTYPE package PUBLIC \"+//ISBN 0-9673008-1-9//DTD OEB 1.2 Package//EN\" "
         "\"http://openebook.org/dtds/oeb-1.2/oebpkg12.dtd\">\n"
      << "<package" << (options.firstEdition ? "" : " xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\"")
      << " unique-identifier=\"uid\">\n"
      << "<metadata>\n"
      << "<dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:oebpackage=\"http://openebook.org/namespaces/oeb-package/1.0/\">\n"
      << "<dc:Format>ANSI/NISO Z39.86-" << (options.firstEdition ? "2002" : "2005") << "</dc:Format>\n"
      << "<dc:Title>" << xml_escaped(options.title) << "</dc:Title>\n"
      << "<dc:Creator>" << xml_escaped(options.author) << "</dc:Creator>\n"
      << "<dc:Publisher>vocamor tests</dc:Publisher>\n"
      << "<dc:Identifier id=\"uid\">vocamor-test-3-" << options.clips << "</dc:Identifier>\n"
      << "<dc:Language>ru</dc:Language>\n"
      << "</dc-metadata>\n<x-metadata>\n"
      << "<meta name=\"dtb:multimediaType\" content=\"audioNCX\"/>\n"
      << "<meta name=\"dtb:multimediaContent\" content=\"audio\"/>\n"
      << "<meta name=\"dtb:totalTime\" content=\"" << clockTime(book.totalMs) << "\"/>\n"
      << "</x-metadata>\n</metadata>\n<manifest>\n"
      << "<item id=\"opf\" href=\"" << book.entryName << "\" media-type=\"text/xml\"/>\n"
      << "<item id=\"ncx\" href=\"" << kNcxName << "\" media-type=\"application/x-dtbncx+xml\"/>\n";
  // The spine below refers to these ids, so number and width must be the same in both loops.
  for (size_t i = 0; i < book.smilFiles.size(); ++i)
    out << "<item id=\"smil" << padded(static_cast<long long>(i + 1), 4) << "\" href=\"" << book.smilFiles[i]
        << "\" media-type=\"application/smil\"/>\n";
  for (size_t i = 0; i < book.audioFiles.size(); ++i)
    out << "<item id=\"aud" << padded(static_cast<long long>(i + 1), 3) << "\" href=\"" << book.audioFiles[i]
        << "\" media-type=\"" << (options.firstEdition ? "audio/x-wav" : "audio/mpeg") << "\"/>\n";
  out << "</manifest>\n<spine>\n";
  for (size_t i = 0; i < book.smilFiles.size(); ++i)
    out << "<itemref idref=\"smil" << padded(static_cast<long long>(i + 1), 4) << "\"/>\n";
  out << "</spine>\n</package>\n";
  out.close();
}

// Writes the label and the link shared by headings and page targets. With labelAudio the label
// also carries the clip's own time range as sound.
void writeNavTarget(cFileOut& out, const cDaisyBookMaker::Book& book, const Entry& entry, bool labelAudio = false)
{
  const auto& clip = book.clips[entry.clip];
  out << "<navLabel><text>" << xml_escaped(entry.label) << "</text>";
  if (labelAudio)
    out << "<audio src=\"" << book.audioFiles[clip.audio] << "\" clipBegin=\"" << clockTime(clip.beginMs)
        << "\" clipEnd=\"" << clockTime(clip.endMs) << "\"/>";
  out << "</navLabel>\n<content src=\"" << book.smilFiles[clip.smil] << "#" << clip.id << "\"/>\n";
}

// A playOrder attribute, which the first edition does not know.
std::string playOrderAttribute(const cDaisyBookMaker::Options& options, const Entry& entry)
{
  // The same test chooses the order in which fillExpectations() applies entries: without this
  // attribute the document order counts.
  return options.firstEdition ? std::string() : " playOrder=\"" + number(entry.playOrder) + "\"";
}

// Writes headings as nested navPoints and pages as a flat list after them. That sequence, map
// before pages, is what fillExpectations() assumes for the first edition.
void writeNcx(const cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options,
              const std::vector<Entry>& entries)
{
  int depth = 0;
  int pages = 0;
  int maxPage = 0;
  for (const Entry& entry : entries) {
    if (entry.kind == eEntryHeading) depth = std::max(depth, entry.level);
    if (entry.kind != eEntryPage) continue;
    ++pages;
    maxPage = std::max(maxPage, entry.page);
  }
  cFileOut out(book.folder + "/" + kNcxName);
  if (options.byteOrderMarks) out << kByteOrderMark;
  out << "<?xml version=\"1.0\" encoding=\"" << kCharset << "\"?>\n";
  if (options.firstEdition)
    out << "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx v1.1.0//EN\" \"http://www.loc.gov/nls/z3986/v110/ncx110.dtd\">\n"
        << "<ncx version=\"1.1.0\" xml:lang=\"ru\">\n<head>\n";
  else
    out << "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" \"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n"
        << "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"ru\">\n<head>\n";
  out
      << "<meta name=\"dtb:uid\" content=\"vocamor-test-3-" << options.clips << "\"/>\n"
      << "<meta name=\"dtb:depth\" content=\"" << depth << "\"/>\n"
      << "<meta name=\"dtb:generator\" content=\"" << kGenerator << "\"/>\n"
      << "<meta name=\"dtb:totalPageCount\" content=\"" << pages << "\"/>\n"
      << "<meta name=\"dtb:maxPageNumber\" content=\"" << maxPage << "\"/>\n"
      << "</head>\n"
      << "<docTitle><text>" << xml_escaped(options.title) << "</text></docTitle>\n"
      << "<docAuthor><text>" << xml_escaped(options.author) << "</text></docAuthor>\n"
      << "<navMap>\n";
  int open = 0;
  for (const Entry& entry : entries) {
    if (entry.kind != eEntryHeading) continue;
    // Closes points until the new one can be nested at its level. For levels 1, 2, 2, 1 the second
    // 2 closes one point and the last 1 closes two. write() has refused jumps of more than one
    // level, so the number of open points equals the level once the heading is opened.
    for (; open >= entry.level; --open) out << "</navPoint>\n";
    out << "<navPoint class=\"" << xml_escaped(entry.navClass) << "\" id=\"" << entry.id << "\""
        << playOrderAttribute(options, entry) << ">\n";
    writeNavTarget(out, book, entry);
    ++open;
  }
  for (; open > 0; --open) out << "</navPoint>\n";
  out << "</navMap>\n";
  // A book without pages gets no pageList element at all, rather than an empty one.
  if (pages > 0) {
    out << "<pageList>\n";
    for (const Entry& entry : entries) {
      if (entry.kind != eEntryPage) continue;
      out << "<pageTarget" << (options.pageValuesOnly ? "" : " class=\"pagenum\"") << " type=\"normal\" value=\""
          << entry.page << "\" id=\"" << entry.id << "\"" << playOrderAttribute(options, entry) << ">\n";
      // With pageValuesOnly the target has no class, and its label carries audio beside the text.
      writeNavTarget(out, book, entry, options.pageValuesOnly);
      out << "</pageTarget>\n";
    }
    out << "</pageList>\n";
  }
  out << "</ncx>\n";
  out.close();
}

// The DAISY 3 counterpart of writeSmil10(): one flat run of pars for the clips from first up to
// end, with links going to the par ids.
void writeDtbSmil(const cDaisyBookMaker::Book& book, const cDaisyBookMaker::Options& options, size_t file, int first,
                  int end)
{
  int64_t inThisSmil = 0;
  for (int i = first; i < end; ++i) inThisSmil += book.clips[i].endMs - book.clips[i].beginMs;
  const int32_t elapsed = first < static_cast<int>(book.clips.size()) ? book.clips[first].offsetMs : book.totalMs;
  cFileOut out(book.folder + "/" + book.smilFiles[file]);
  if (options.byteOrderMarks) out << kByteOrderMark;
  out << "<?xml version=\"1.0\" encoding=\"" << kCharset << "\"?>\n";
  if (options.firstEdition)
    out << "<!DOCTYPE smil PUBLIC \"-//NISO//DTD dtbsmil v1.1.0//EN\" \"http://www.loc.gov/nls/z3986/v110/dtbsmil110.dtd\">\n"
        << "<smil>\n<head>\n";
  else
    out << "<!DOCTYPE smil PUBLIC \"-//NISO//DTD dtbsmil 2005-2//EN\" "
           "\"http://www.daisy.org/z3986/2005/dtbsmil-2005-2.dtd\">\n"
        << "<smil xmlns=\"http://www.w3.org/2001/SMIL20/\">\n<head>\n";
  out << "<meta name=\"dtb:uid\" content=\"vocamor-test-3-" << options.clips << "\"/>\n"
      << "<meta name=\"dtb:generator\" content=\"" << kGenerator << "\"/>\n"
      << "<meta name=\"dtb:totalElapsedTime\" content=\"" << clockTime(elapsed) << "\"/>\n"
      << "</head>\n<body>\n";
  // With parsUnderBody the pars stand directly in the body; the closing tag further down tests the
  // same option.
  if (!options.parsUnderBody)
    out << "<seq id=\"mseq\" fill=\"remove\" dur=\"" << clockTime(static_cast<int32_t>(inThisSmil)) << "\">\n";
  for (int i = first; i < end; ++i) {
    const auto& clip = book.clips[i];
    // Counted over the whole book, not per file: with 4 the clips 3, 7, 11 are note references.
    const bool noteRef = options.noteRefEvery != 0 && i % options.noteRefEvery == options.noteRefEvery - 1;
    // Searches the page list for each clip, but only when pars stand under the body, so other
    // large books do not pay for it.
    const bool pageStart = options.parsUnderBody && std::any_of(options.pages.begin(), options.pages.end(),
                                                                [i](const cDaisyBookMaker::Page& p) { return p.clip == i; });
    out << "<par id=\"" << clip.id << "\"" << (pageStart ? " class=\"pagenum\"" : "")
        << (noteRef ? " customTest=\"noteref\"" : "") << ">\n";
    // The link wraps the audio element, so a reader has to look inside it to find the clip.
    if (noteRef) out << "<a href=\"#note" << padded(i + 1, 6) << "\">";
    out << "<audio src=\"" << book.audioFiles[clip.audio] << "\" clipBegin=\"" << clockTime(clip.beginMs, options.longFractions)
        << "\" clipEnd=\"" << clockTime(clip.endMs, options.longFractions) << "\" id=\"aud" << padded(i + 1, 6) << "\"/>";
    if (noteRef) out << "</a>";
    out << "\n</par>\n";
  }
  if (!options.parsUnderBody) out << "</seq>\n";
  out << "</body>\n</smil>\n";
  out.close();
}

// ---------------------------------------------------------------------------------------------
// Navigation file bytes

void put32(std::string& bytes, size_t offset, int64_t value)
{
  // Keeps the low 32 bits, so -1 becomes four 0xFF bytes. The bytes are stored low first whatever
  // the host's order, and the string must already be long enough.
  const uint32_t word = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

int32_t get32(std::string_view bytes, size_t offset)
{
  uint32_t word = 0;
  // Going through unsigned char keeps bytes above 127 from spreading their sign into the higher
  // bits.
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return static_cast<int32_t>(word);
}

// A longer text is cut to the field minus its terminator; the rest of the field stays zero.
void putText(std::string& bytes, size_t offset, size_t width, std::string_view text)
{
  // The limit counts bytes: a field of 128 takes at most 127 of them.
  const size_t length = std::min(text.size(), width - 1);
  std::memcpy(bytes.data() + offset, text.data(), length);
}

// One stretch of a header or record, used to name a difference. The flag text makes the value
// print as a string instead of a 32-bit number.
struct Field {
  size_t offset;
  size_t width;
  const char* name;
  bool text;
};

// Covers the 512 bytes without a gap, so each differing byte falls in a named field. It must
// follow the offsets in navHeaderBytes().
constexpr Field kHeaderFields[] = {
    {0, 4, "version", false},     {4, 4, "audio_fragment_count", false}, {8, 4, "max_depth", false},
    {12, 4, "has_pages", false},  {16, 4, "has_groups", false},          {20, 4, "total_ms", false},
    {24, 128, "title", true},     {152, 128, "author", true},            {280, 32, "charset", true},
    {312, 200, "reserved", false},
};

// Covers the 1020 bytes that navRecordBytes() lays out. The 64 bytes of links are eight pairs of
// two 4-byte numbers.
constexpr Field kRecordFields[] = {
    {0, 256, "file", true},         {256, 4, "clip_begin_ms", false}, {260, 4, "clip_end_ms", false},
    {264, 64, "links", false},      {328, 48, "reserved", false},     {376, 4, "offset_ms", false},
    {380, 4, "level_mask", false},  {384, 4, "class_index", false},   {388, 128, "reserved", false},
    {516, 4, "page", false},        {520, 500, "label", true},
};

std::string fieldText(std::string_view bytes, const Field& field)
{
  // Shown up to the first zero byte. When two fields differ behind their terminator, both sides of
  // the message look the same.
  const std::string_view value = bytes.substr(field.offset, field.width);
  return "\"" + std::string(value.substr(0, value.find('\0'))) + "\"";
}

std::string fieldValue(std::string_view bytes, const Field& field, size_t at)
{
  if (field.text) return fieldText(bytes, field);
  // Steps back from the differing byte to the start of its word: byte 286 in the links, which
  // begin at 264, gives word offset 284.
  const size_t word = field.offset + (at - field.offset) / 4 * 4;
  return number(get32(bytes, word));
}

// The first differing field of two equally long structures, empty when they are equal.
template <size_t N>
std::string firstDifference(std::string_view expected, std::string_view actual, const Field (&fields)[N])
{
  // Walks the expected bytes, so actual must be at least as long.
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
  if (mismatch.first == expected.end()) return {};
  const size_t at = static_cast<size_t>(mismatch.first - expected.begin());
  for (const Field& field : fields) {
    if (at < field.offset || at >= field.offset + field.width) continue;
    std::string where = field.name;
    // Links alternate between previous and next. Byte 284 is word 5 of the field, which is
    // reported as pair 2 next.
    const size_t word = (at - field.offset) / 4;
    if (std::string_view(field.name) == "links")
      where += " pair " + number(static_cast<long long>(word / 2)) + (word % 2 == 0 ? " prev" : " next");
    else if (!field.text && field.width > 4)
      where += " word " + number(static_cast<long long>(word));
    return where + ": expected " + fieldValue(expected, field, at) + ", got " + fieldValue(actual, field, at);
  }
  return "byte " + number(static_cast<long long>(at));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int32_t cDaisyBookMaker::ncxClassIndex(std::string_view navClass)
{
  // The position in this list is the result, so its order is part of the expected file contents.
  // "title" is 1 and "chapter" 14; the match is exact, and an unknown class gives 0.
  static constexpr const char* kClasses[] = {
      "title",   "jacket",    "front",      "title-page", "copyright-page", "acknowledgments", "prolog",
      "introduction", "dedication", "foreword", "preface", "print-toc", "part", "chapter", "section",
      "sub-section", "minor-head", "bibliography", "glossary", "appendix", "index", "index-category",
  };
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    if (navClass == kClasses[i]) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

std::vector<cDaisyBookMaker::Heading> cDaisyBookMaker::spreadHeadings(int clips, int every, const std::vector<int>& levels)
{
  // A step of 0 would keep the loop below from ending, and an empty list of levels would divide by
  // zero.
  require(every >= 1 && !levels.empty(), "spreadHeadings needs a step and levels");
  std::vector<Heading> headings;
  for (int clip = 0; clip < clips; clip += every) {
    const int n = static_cast<int>(headings.size());
    // Levels repeat in turn: with {1, 2, 2} the fourth heading is level 1 again.
    headings.push_back({clip, levels[n % levels.size()], "Heading " + number(n + 1), ""});
  }
  return headings;
}

std::vector<cDaisyBookMaker::Page> cDaisyBookMaker::spreadPages(int clips, int every, int first)
{
  require(every >= 1, "spreadPages needs a step");
  std::vector<Page> pages;
  // The number follows from how many pages exist so far: 10 clips, a step of 4 and first 5 put
  // pages 5, 6 and 7 at clips 0, 4 and 8.
  for (int clip = 0; clip < clips; clip += every) pages.push_back({clip, first + static_cast<int>(pages.size())});
  return pages;
}

std::vector<cDaisyBookMaker::Group> cDaisyBookMaker::spreadGroups(int clips, int every)
{
  require(every >= 1, "spreadGroups needs a step");
  std::vector<Group> groups;
  for (int clip = 0; clip < clips; clip += every) groups.push_back({clip, "Group " + number(groups.size() + 1)});
  return groups;
}

// The path belongs to the cache, is shared by all who ask for this length and goes away at process
// exit. Copy the file before changing or keeping it.
std::string cDaisyBookMaker::sineMp3(int ms) { return cAudioCache::instance().sample(ms); }

cDaisyBookMaker::Book cDaisyBookMaker::write(const std::string& hostFolder, const Options& options)
{
  checkOptions(options);
  const bool daisy3 = options.version == eDaisy3;
  std::vector<Entry> entries = orderEntries(options);
  if (daisy3) {
    // Starting from 0 means that the first heading has to be level 1. Going back up by several
    // levels is allowed.
    int previous = 0;
    for (const Entry& entry : entries) {
      if (entry.kind != eEntryHeading) continue;
      require(entry.level <= previous + 1, "a DAISY 3 heading is more than one level deeper than the one before it");
      previous = entry.level;
    }
  }

  Book book;
  book.folder = hostFolder;
  book.entryName = daisy3 ? options.packageName + ".opf" : kNccName;
  book.entryPath = hostFolder + "/" + book.entryName;
  book.title = options.title;
  book.author = options.author;
  book.charset = kCharset;

  const std::vector<int> smilFirst = spread(options.clips, options.smilFiles);
  const std::vector<int> audioFirst = spread(options.clips, options.audioFiles);
  for (int i = 0; i < options.smilFiles; ++i) book.smilFiles.push_back("part" + padded(i + 1, 4) + ".smil");
  const char* audioExtension = options.firstEdition ? ".wav" : ".mp3";
  for (int i = 0; i < options.audioFiles; ++i) book.audioFiles.push_back("audio" + padded(i + 1, 3) + audioExtension);
  // The notes file comes last, so its index equals options.audioFiles; the clips of notes rely on
  // that below.
  if (options.noteEvery != 0) book.audioFiles.push_back(kNotesName);

  // Clips follow each other in their audio file until its span is used up, then start over.
  int widest = 1;
  // The largest number of clips in one audio file. It caps the slots, so short books do not ask
  // for audio they would not play.
  for (int i = 0; i < options.audioFiles; ++i) widest = std::max(widest, audioFirst[i + 1] - audioFirst[i]);
  const int64_t step = static_cast<int64_t>(options.clipMs) + options.gapMs;
  // Clips of 1500 ms without gaps fit 20 times into 30000 ms. A clip longer than the span still
  // gets one slot.
  const int slots = static_cast<int>(std::clamp<int64_t>(kMaxAudioSpanMs / step, 1, widest));
  // The gap after the last slot is left out. 20 slots of 1500 ms make 30000, and with the margin
  // 30500.
  book.audioMs = static_cast<int>((slots - 1) * step + options.clipMs + kAudioMarginMs);

  book.clips.resize(options.clips);
  // The last bound equals the clip count, so both searches stop inside their lists.
  for (int file = 0, audio = 0, i = 0; i < options.clips; ++i) {
    while (i >= smilFirst[file + 1]) ++file;
    while (i >= audioFirst[audio + 1]) ++audio;
    Clip& clip = book.clips[i];
    clip.smil = file;
    clip.audio = audio;
    // Without text elements there is nothing but the par to link to, so parsWithoutText forces par
    // links.
    const bool parLinks = daisy3 || options.linksToPars || options.parsWithoutText;
    clip.id = (parLinks ? (daisy3 ? "p" : "par") : "t") + padded(i + 1, 6);
    // With 20 slots of 1500 ms, the clip 21 places into its file starts at 21 % 20 * 1500 = 1500
    // ms.
    clip.beginMs = static_cast<int32_t>((i - audioFirst[audio]) % slots * step);
    // Every note plays the start of the notes file.
    if (isNoteClip(options, i)) {
      clip.audio = options.audioFiles;
      clip.beginMs = 0;
    }
    clip.endMs = clip.beginMs + options.clipMs;
  }

  // May insert entries, so it runs before the ids and play orders are given out.
  if (!daisy3) nameEverySmil(entries, smilFirst);
  int playOrder = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    // One counter runs through all kinds: a page followed by a heading gives "page000001" and
    // "nav000002".
    entry.id = (entry.kind == eEntryPage ? "page" : "nav") + padded(static_cast<long long>(i + 1), 6);
    // Entries are ordered page before heading at one clip: the heading takes the page's order.
    const bool shares = options.pagesShareHeadingOrder && i > 0 && entry.kind == eEntryHeading &&
                        entries[i - 1].kind == eEntryPage && entries[i - 1].clip == entry.clip;
    // A heading that shares takes the current number without raising it, so a page and a heading
    // at one clip may both have 1, and the next entry gets 2.
    entry.playOrder = shares ? playOrder : ++playOrder;
  }
  fillExpectations(book, options, entries);

  std::error_code error;
  fs::create_directories(hostFolder, error);
  if (error) throw std::runtime_error("cDaisyBookMaker: cannot create " + hostFolder);
  // The entry file is first in this list, then the NCX if there is one, then the SMIL files in
  // book order.
  book.xmlFiles.push_back(book.entryPath);
  if (daisy3) {
    writePackage(book, options);
    writeNcx(book, options, entries);
    book.xmlFiles.push_back(hostFolder + "/" + kNcxName);
    for (size_t file = 0; file < book.smilFiles.size(); ++file)
      writeDtbSmil(book, options, file, smilFirst[file], smilFirst[file + 1]);
  } else {
    writeNcc(book, options, entries);
    // Worked out once for the whole book, since a file's first clips may belong to a section that
    // began in an earlier file.
    const std::vector<std::string> targets = textTargets(book.clips.size(), entries);
    for (size_t file = 0; file < book.smilFiles.size(); ++file)
      writeSmil10(book, options, file, smilFirst[file], smilFirst[file + 1], targets);
  }
  for (const std::string& smil : book.smilFiles) book.xmlFiles.push_back(hostFolder + "/" + smil);

  // One sample is long enough for the busiest audio file, so it serves for all of them, the notes
  // file included.
  const std::string sample = cAudioCache::instance().sample(book.audioMs, options.firstEdition);
  for (const std::string& audio : book.audioFiles) {
    // Copies, not links: a test that damages one book's audio must not damage the others'.
    fs::copy_file(sample, hostFolder + "/" + audio, fs::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("cDaisyBookMaker: cannot copy audio into " + hostFolder);
  }
  return book;
}

// ---------------------------------------------------------------------------------------------

std::string cDaisyBookMaker::Book::navHeaderBytes() const
{
  // Starts from zeros, so short texts are terminated and the reserved tail from byte 312 needs no
  // writing.
  std::string bytes(kHeaderSize, '\0');
  put32(bytes, 0, 5);
  put32(bytes, 4, static_cast<int64_t>(clips.size()));
  put32(bytes, 8, maxDepth);
  put32(bytes, 12, hasPages ? 1 : 0);
  put32(bytes, 16, hasGroups ? 1 : 0);
  put32(bytes, 20, totalMs);
  putText(bytes, 24, 128, title);
  putText(bytes, 152, 128, author);
  putText(bytes, 280, 32, charset);
  return bytes;
}

// The prefix is joined to the audio name as it stands, so it has to bring its own separator. An
// index past the last clip throws std::out_of_range.
std::string cDaisyBookMaker::Book::navRecordBytes(size_t index, std::string_view folderPrefix) const
{
  const Clip& clip = clips.at(index);
  std::string bytes(kRecordSize, '\0');
  putText(bytes, 0, 256, std::string(folderPrefix) + audioFiles[clip.audio]);
  put32(bytes, 256, clip.beginMs);
  put32(bytes, 260, clip.endMs);
  for (int k = 0; k < kPairs; ++k) {
    // Pair k takes eight bytes, previous then next: pair 2 lies at 280 and 284.
    put32(bytes, 264 + 8 * k, clip.prev[k]);
    put32(bytes, 268 + 8 * k, clip.next[k]);
  }
  // These 48 bytes are filled with -1, while the reserved 128 bytes from 388 stay zero; a
  // comparison checks both.
  for (int word = 0; word < 12; ++word) put32(bytes, 328 + 4 * word, -1);
  put32(bytes, 376, clip.offsetMs);
  put32(bytes, 380, clip.levelMask);
  put32(bytes, 384, clip.classIndex);
  put32(bytes, 516, clip.page);
  putText(bytes, 520, 500, clip.label);
  return bytes;
}

// Replaces an existing file. A failure to create or write gives false instead of an exception, and
// a partly written file may stay behind.
bool cDaisyBookMaker::Book::writeNavFile(const std::string& hostPath, std::string_view folderPrefix) const
{
  try {
    cFileOut out(hostPath);
    out << navHeaderBytes();
    for (size_t i = 0; i < clips.size(); ++i) out << navRecordBytes(i, folderPrefix);
    out.close();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Returns an empty string when the file matches, else a readable report.
std::string cDaisyBookMaker::Book::compareNavFile(const std::string& hostPath, std::string_view folderPrefix) const
{
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return "cannot open " + hostPath;
  const uint64_t expectedSize = kHeaderSize + kRecordSize * clips.size();
  std::error_code error;
  const uint64_t size = fs::file_size(hostPath, error);
  std::string report;
  // A wrong size does not end the comparison, so the report can also show which records differ.
  // Surplus records at the end show up in this line alone.
  if (size != expectedSize)
    report = "size: expected " + number(static_cast<long long>(expectedSize)) + ", got " +
             number(static_cast<long long>(size)) + "\n";

  std::string actual(kHeaderSize, '\0');
  if (!in.read(actual.data(), kHeaderSize)) return report + "header: short read";
  std::string difference = firstDifference(navHeaderBytes(), actual, kHeaderFields);
  if (!difference.empty()) report += "header " + difference + "\n";

  constexpr int kShown = 5;
  int differing = 0;
  actual.resize(kRecordSize);
  for (size_t i = 0; i < clips.size(); ++i) {
    // The file ends early, so the remaining records cannot be compared; what was found up to here
    // is returned with it.
    if (!in.read(actual.data(), kRecordSize)) return report + "record " + number(static_cast<long long>(i)) + ": short read";
    difference = firstDifference(navRecordBytes(i, folderPrefix), actual, kRecordFields);
    if (difference.empty()) continue;
    // All differing records are counted but five are listed: with 12 of them the report ends in
    // "and 7 more records differ".
    if (++differing <= kShown) report += "record " + number(static_cast<long long>(i)) + " " + difference + "\n";
  }
  if (differing > kShown) report += "and " + number(differing - kShown) + " more records differ\n";
  return report;
}
