// Small DAISY books written by hand into a temporary device root, the host callbacks recorded,
// and the navigation file read back field by field at its byte offsets.
#pragma once

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/iconv_recode.h"
#include "txtextract/txtextract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace daisy_books {

// ---- The host's callbacks, recorded --------------------------------------------------------

struct ProgressCall {
  unsigned position;
  unsigned maximum;
  // Lets a test compare a whole recorded sequence of progress calls with an expected vector in one
  // EXPECT_EQ.
  bool operator==(const ProgressCall& other) const { return position == other.position && maximum == other.maximum; }
};

// Registers recording callbacks for its lifetime (and nothing after it). The break check
// answers non-zero from its `cancelAt`-th question on (1-based; 0 never); the progress callback
// throws from its `throwAt`-th call on when asked to.
class cHostRecorder {
public:
  // The pointer is set before the callbacks are registered, because each callback reaches the
  // recorder through current() without a null check. There is one slot for the whole process, so
  // only one recorder may live at a time: a second would take over the slot, and the destructor of
  // either would unregister the callbacks for both.
  cHostRecorder()
  {
    current() = this;
    TxtExtractRegisterExeExports(&start, &progress, &stop, &breakCheck);
  }
  ~cHostRecorder()
  {
    // Unregister first and clear the pointer second, so that no registered callback can find
    // current() null.
    TxtExtractRegisterExeExports(nullptr, nullptr, nullptr, nullptr);
    current() = nullptr;
  }
  // The slot holds this object's address, and a copy's destructor would unregister the callbacks
  // while the original is still recording.
  cHostRecorder(const cHostRecorder&) = delete;
  cHostRecorder& operator=(const cHostRecorder&) = delete;

  int starts = 0;
  int stops = 0;
  bool stopAfterStart = true;  // every stop came after a start, with its handle
  std::vector<ProgressCall> progressCalls;
  // One entry per question, so its size is also the number of the question being answered.
  std::vector<int> breakKinds;
  int cancelAt = 0;
  int throwAt = 0;

private:
  // The registered callbacks are plain functions with no parameter that carries the recorder,
  // hence this shared slot. A static inside an inline function is one object for the whole
  // program, so the header needs no source file to define it.
  static cHostRecorder*& current()
  {
    static cHostRecorder* recorder = nullptr;
    return recorder;
  }
  // Gives each start its own non-null handle, the first being 0x1001 and the second 0x1002, so a
  // handle left over from an earlier start is noticed. The value is only compared and never
  // dereferenced.
  static void* handleOf(int start) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + start)); }

  static void* start(void* unused)
  {
    cHostRecorder* self = current();
    EXPECT_EQ(unused, nullptr);
    // The count goes up before the handle is made, so handleOf(starts) is the latest handle
    // whenever progress() and stop() compare. Starts that overlap do not fit this: the first
    // handle counts as foreign once a second start has been made.
    return handleOf(++self->starts);
  }
  static int progress(void* handle, unsigned position, unsigned maximum)
  {
    cHostRecorder* self = current();
    EXPECT_EQ(handle, handleOf(self->starts));
    // The call is recorded before the throw is decided, so the throwing call is itself in the
    // list. With throwAt 1 the size is 1 at the first call, and that call throws.
    self->progressCalls.push_back({position, maximum});
    if (self->throwAt != 0 && static_cast<int>(self->progressCalls.size()) >= self->throwAt)
      throw std::runtime_error("host failed");
    return 0;
  }
  static void stop(void* handle)
  {
    cHostRecorder* self = current();
    ++self->stops;
    // A count of stops above that of starts means a stop without a start of its own. After one
    // start, stop(0x1001) leaves the flag true, while a second stop gives 2 > 1 and clears it.
    // Nothing sets the flag back, so one bad stop shows at the end of the test.
    if (self->stops > self->starts || handle != handleOf(self->starts)) self->stopAfterStart = false;
  }
  static int breakCheck(int kind)
  {
    cHostRecorder* self = current();
    // Recording first makes the size the 1-based number of this question. With cancelAt 3 the
    // first two questions get 0, the third and all later ones 1.
    self->breakKinds.push_back(kind);
    return self->cancelAt != 0 && static_cast<int>(self->breakKinds.size()) >= self->cancelAt ? 1 : 0;
  }
};

// ---- Book files -----------------------------------------------------------------------------

// "<head>" metas of an NCC.
struct NccMeta {
  std::string title = "Book title";
  std::string creator = "Book author";
  // Goes only into the "ncc:charset" meta. The XML declaration and the Content-type meta say utf-8
  // whatever stands here, so another value makes the declarations disagree.
  std::string charset = "utf-8";
  std::string depth = "6";  // empty: no "ncc:depth" meta
};

// Title, creator and body are inserted as they are, without escaping, so a caller must pass text
// that is already valid markup: an ampersand has to arrive as an entity. The title is written
// twice, as the title element and as dc:title.
inline std::string nccHtml(const std::string& body, const NccMeta& meta = NccMeta{}, bool withNamespace = true)
{
  std::string head = "<meta http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\"/>\n<title>" + meta.title +
                     "</title>\n<meta name=\"dc:title\" content=\"" + meta.title + "\"/>\n<meta name=\"dc:creator\" content=\"" +
                     meta.creator + "\"/>\n<meta name=\"ncc:charset\" content=\"" + meta.charset + "\"/>\n";
  if (!meta.depth.empty()) head += "<meta name=\"ncc:depth\" content=\"" + meta.depth + "\"/>\n";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n" +
         std::string(withNamespace ? "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n" : "<html>\n") + "<head>\n" +
         head + "</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// One NCC body element linking to `href`.
inline std::string nccItem(const std::string& element, const std::string& href, const std::string& text,
                           const std::string& cls = "", const std::string& id = "")
{
  // An empty class or id leaves the attribute out altogether instead of writing an empty one.
  std::string attributes;
  if (!cls.empty()) attributes += " class=\"" + cls + "\"";
  if (!id.empty()) attributes += " id=\"" + id + "\"";
  return "<" + element + attributes + "><a href=\"" + href + "\">" + text + "</a></" + element + ">\n";
}

// The times are strings that the writers copy unchanged, so each book chooses its own notation,
// such as "npt=1.500s", "0:00:02.5" or "2000ms".
struct AudioClip {
  std::string src;
  std::string begin;
  std::string end;
};

// A SMIL 1.0 par: a text element with `textId` and its audio in a seq.
inline std::string smil10Par(const std::string& textId, const std::vector<AudioClip>& audio)
{
  // The id sits on the text element and not on the par, so a link such as "a.smil#t2" names an
  // element inside the par whose audio it means. dtbPar puts the id on the par itself.
  std::string par = "<par endsync=\"last\">\n<text src=\"ncc.html#x\" id=\"" + textId + "\"/>\n<seq>\n";
  for (const AudioClip& clip : audio)
    par += "<audio src=\"" + clip.src + "\" clip-begin=\"" + clip.begin + "\" clip-end=\"" + clip.end + "\"/>\n";
  return par + "</seq>\n</par>\n";
}

// The duration of the outer seq is a fixed 100 s, whatever the clips add up to, so it says nothing
// about the real length of the book.
inline std::string smil10(const std::string& pars)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" \"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n"
         "<smil>\n<head>\n<meta name=\"ncc:generator\" content=\"hand\"/>\n<layout><region id=\"txtView\"/></layout>\n"
         "</head>\n<body>\n<seq dur=\"100.0s\">\n" +
         pars + "</seq>\n</body>\n</smil>\n";
}

// A DTB SMIL par with `id` and one audio element.
inline std::string dtbPar(const std::string& id, const AudioClip& clip)
{
  // Text and audio are direct children of the par here, with no seq between them, and the clip
  // attributes are spelled clipBegin and clipEnd instead of clip-begin and clip-end.
  return "<par id=\"" + id + "\">\n<text src=\"book.xml#" + id + "\"/>\n<audio src=\"" + clip.src + "\" clipBegin=\"" +
         clip.begin + "\" clipEnd=\"" + clip.end + "\"/>\n</par>\n";
}

inline std::string dtbSmil(const std::string& pars,
                           const std::string& publicId = "-//NISO//DTD dtbsmil 2005-2//EN")
{
  // An empty public id drops the whole DOCTYPE. Any other value replaces only the public id, while
  // the system id stays the 2005-2 one.
  std::string doctype;
  if (!publicId.empty())
    doctype = "<!DOCTYPE smil PUBLIC \"" + publicId + "\" \"http://www.daisy.org/z3986/2005/dtbsmil-2005-2.dtd\">\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
         "<smil xmlns=\"http://www.w3.org/2001/SMIL20/\">\n<head>\n<meta name=\"dtb:uid\" content=\"book\"/>\n"
         "</head>\n<body>\n<seq id=\"root\">\n" +
         pars + "</seq>\n</body>\n</smil>\n";
}

struct ManifestItem {
  std::string id;
  std::string href;
  std::string mediaType;
};

// Manifest and spine come as separate lists and are not checked against each other, so a test can
// write a spine that names an unknown id. Spine entries are manifest ids, not file names, and they
// keep the order given. A caller's dcMetadata replaces the whole default block.
inline std::string opfPackage(const std::vector<ManifestItem>& items, const std::vector<std::string>& spine,
                              const std::string& dcMetadata =
                                  "<dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                  "xmlns:oebpackage=\"http://openebook.org/namespaces/oeb-package/1.0/\">\n"
                                  "<dc:Title>Book title</dc:Title>\n<dc:Publisher>Publisher</dc:Publisher>\n"
                                  "<dc:Identifier id=\"uid\">book</dc:Identifier>\n</dc-metadata>\n")
{
  std::string manifest;
  for (const ManifestItem& item : items)
    manifest += "<item id=\"" + item.id + "\" href=\"" + item.href + "\" media-type=\"" + item.mediaType + "\"/>\n";
  std::string itemrefs;
  for (const std::string& idref : spine) itemrefs += "<itemref idref=\"" + idref + "\"/>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE package PUBLIC \"+//ISBN 0-9673008-1-9//DTD OEB 1.2 Package//EN\" "
         "\"http://openebook.org/dtds/oeb-1.2/oebpkg12.dtd\">\n"
         "<package xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\" unique-identifier=\"uid\">\n"
         "<metadata>\n" +
         dcMetadata + "</metadata>\n<manifest>\n" + manifest + "</manifest>\n<spine>\n" + itemrefs +
         "</spine>\n</package>\n";
}

// The usual manifest: the package, the NCX with id "ncx" and the SMIL files s1.smil, s2.smil ...
inline std::vector<ManifestItem> manifestOf(int smilCount, const std::string& ncxHref = "book.ncx")
{
  // With smilCount 2 the list is opf, ncx, s1 and s2. Another ncxHref changes only the file name,
  // the id stays "ncx".
  std::vector<ManifestItem> items{{"opf", "book.opf", "text/xml"}, {"ncx", ncxHref, "application/x-dtbncx+xml"}};
  for (int i = 1; i <= smilCount; ++i)
    items.push_back({"s" + std::to_string(i), "s" + std::to_string(i) + ".smil", "application/smil"});
  return items;
}

// Yields the same ids s1, s2 ... as manifestOf, so both need the same count for every SMIL file to
// be in the spine.
inline std::vector<std::string> spineOf(int smilCount)
{
  std::vector<std::string> spine;
  for (int i = 1; i <= smilCount; ++i) spine.push_back("s" + std::to_string(i));
  return spine;
}

// Children go after the content element and inside this navPoint, so nested calls build the levels
// of the tree. One label is written per point; a point with several has to be spelled out by hand,
// as daisy3Ncx does.
inline std::string navPoint(const std::string& id, const std::string& cls, const std::string& playOrder,
                            const std::string& label, const std::string& src, const std::string& children = "")
{
  return "<navPoint id=\"" + id + "\" class=\"" + cls + "\" playOrder=\"" + playOrder + "\">\n<navLabel><text>" +
         label + "</text></navLabel>\n<content src=\"" + src + "\"/>\n" + children + "</navPoint>\n";
}

// The id is made from playOrder, "pt3" for "3", so two targets with the same playOrder also share
// an id. The text serves both as the value attribute and as the label.
inline std::string pageTarget(const std::string& playOrder, const std::string& text, const std::string& src,
                              const std::string& type = "normal", const std::string& cls = "pagenum")
{
  return "<pageTarget id=\"pt" + playOrder + "\" class=\"" + cls + "\" type=\"" + type + "\" value=\"" + text +
         "\" playOrder=\"" + playOrder + "\">\n<navLabel><text>" + text + "</text></navLabel>\n<content src=\"" + src +
         "\"/>\n</pageTarget>\n";
}

inline std::string ncx(const std::string& navPoints, const std::string& pageTargets = "",
                       const std::string& encoding = "UTF-8")
{
  // Without page targets the pageList element is missing altogether, not merely empty. The
  // encoding argument changes only the XML declaration: the returned bytes are not recoded, which
  // is up to the caller.
  std::string pageList;
  if (!pageTargets.empty()) pageList = "<pageList>\n<navLabel><text>Pages</text></navLabel>\n" + pageTargets + "</pageList>\n";
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?>\n"
         "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" \"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n"
         "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"en\">\n<head>\n"
         "<meta name=\"dtb:uid\" content=\"book\"/>\n<meta name=\"dtb:depth\" content=\"2\"/>\n</head>\n"
         "<docTitle><text>Book title</text></docTitle>\n<docAuthor><text>Book author</text></docAuthor>\n"
         "<navMap>\n<navLabel><text>Contents</text></navLabel>\n" +
         navPoints + "</navMap>\n" + pageList + "</ncx>\n";
}

// ---- The navigation file, read at its offsets ------------------------------------------------

class cNavFile {
public:
  // Takes the content of the whole file. The accessors below use offsets written out as numbers,
  // not the layout header's constants, and do not compare a record index with count().
  explicit cNavFile(std::string bytes) : m_bytes(std::move(bytes)) {}

  size_t size() const { return m_bytes.size(); }
  int32_t word(size_t offset) const
  {
    // A read past the end fails the test but still returns 0, so the remaining expectations are
    // evaluated too.
    if (offset + 4 > m_bytes.size()) {
      ADD_FAILURE() << "word at " << offset << " lies past the file's " << m_bytes.size() << " bytes";
      return 0;
    }
    uint32_t value = 0;
    // Puts the word together from the low byte up, whatever the host's byte order: DC 05 00 00
    // gives 0x5DC, which is 1500. The cast to uint8_t matters where char is signed, as a byte FF
    // would otherwise widen to FFFFFFFF and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(m_bytes[offset + i])) << (8 * i);
    return static_cast<int32_t>(value);
  }
  // The bytes of a text field up to its terminator; a field without one fails the test.
  std::string text(size_t offset, size_t width) const
  {
    // substr shortens the field if the file ends within it, and throws std::out_of_range if the
    // offset lies beyond the end.
    const std::string field = m_bytes.substr(offset, width);
    const size_t end = field.find('\0');
    // A field filled to its full width has no room for the terminator and fails as well, so 127
    // bytes are the most a 128-byte field may hold.
    if (end == std::string::npos) {
      ADD_FAILURE() << "text at " << offset << " has no terminator";
      return field;
    }
    // The rest of the field must be zeros, which catches remains of an earlier, longer text. The
    // failure is not fatal, and the text is returned all the same.
    EXPECT_EQ(field.find_first_not_of('\0', end), std::string::npos) << "bytes after the terminator at " << offset;
    return field.substr(0, end);
  }

  int32_t version() const { return word(0); }
  int32_t count() const { return word(4); }
  int32_t maxDepth() const { return word(8); }
  int32_t hasPages() const { return word(12); }
  int32_t hasGroups() const { return word(16); }
  int32_t totalMs() const { return word(20); }
  // The three texts follow one another: 24 + 128 = 152, 152 + 128 = 280, and 280 + 32 = 312, where
  // the header's reserved tail begins.
  std::string title() const { return text(24, 128); }
  std::string author() const { return text(152, 128); }
  std::string charset() const { return text(280, 32); }

  // Records of 1020 bytes follow the 512-byte header without gaps, so record 0 starts at 512,
  // record 1 at 1532 and record 2 at 2552.
  static size_t record(size_t index) { return 512 + 1020 * index; }
  std::string file(size_t i) const { return text(record(i), 256); }
  int32_t begin(size_t i) const { return word(record(i) + 256); }
  int32_t end(size_t i) const { return word(record(i) + 260); }
  // The links are eight pairs of previous and next, one pair per level. Level 2 has its previous
  // link at 264 + 16 = 280 and its next link at 284; level 7 ends at 328, where the reserved words
  // begin.
  int32_t prev(size_t i, int level) const { return word(record(i) + 264 + 8 * level); }
  int32_t next(size_t i, int level) const { return word(record(i) + 268 + 8 * level); }
  int32_t offset(size_t i) const { return word(record(i) + 376); }
  // Bit k is set when the record starts something on level k, which is how expectLinksFollowLevels
  // reads it.
  uint32_t levelMask(size_t i) const { return static_cast<uint32_t>(word(record(i) + 380)); }
  int32_t classIndex(size_t i) const { return word(record(i) + 384); }
  int32_t page(size_t i) const { return word(record(i) + 516); }
  // The last field: 520 + 500 = 1020, the end of the record.
  std::string label(size_t i) const { return text(record(i) + 520, 500); }

  // The constant parts: the header's reserved tail, every record's reserved words.
  void expectReservedBytes() const
  {
    // The bytes are indexed directly here, so the file must hold at least the full header. An
    // ASSERT leaves only this function, and the calling test goes on.
    for (size_t b = 312; b < 512; ++b) ASSERT_EQ(m_bytes[b], '\0') << "header byte " << b;
    for (int32_t i = 0; i < count(); ++i) {
      // The twelve words from 328 to 375 hold -1, unlike the 128 zero bytes from 388 to 515
      // between the class index and the page.
      for (size_t w = 0; w < 12; ++w) ASSERT_EQ(word(record(i) + 328 + 4 * w), -1) << "record " << i << " word " << w;
      for (size_t b = 388; b < 516; ++b) ASSERT_EQ(m_bytes[record(i) + b], '\0') << "record " << i << " byte " << b;
    }
  }

  // Every link against the records that start each level, found by a plain search.
  void expectLinksFollowLevels() const
  {
    const int32_t n = count();
    // For each level and record the nearest marked neighbours are looked up afresh. That takes
    // quadratic time, which is fine for small books, and shares no logic with the code under test.
    for (int level = 0; level < 8; ++level) {
      for (int32_t i = 0; i < n; ++i) {
        // -1 stands for no neighbour and also keeps the search going until the first hit. The
        // searches begin at i - 1 and i + 1, so a record is never its own neighbour. If only
        // records 0 and 3 carry the level, record 1 expects 0 and 3, and record 3 expects 0 and
        // -1.
        int32_t before = -1;
        for (int32_t j = i - 1; j >= 0 && before < 0; --j)
          if (levelMask(j) & (1u << level)) before = j;
        int32_t after = -1;
        for (int32_t j = i + 1; j < n && after < 0; ++j)
          if (levelMask(j) & (1u << level)) after = j;
        ASSERT_EQ(prev(i, level), before) << "record " << i << " level " << level;
        ASSERT_EQ(next(i, level), after) << "record " << i << " level " << level;
      }
    }
  }

private:
  std::string m_bytes;
};

// ---- Conversions ------------------------------------------------------------------------------

// The buffer's text in UTF-8, for readable expectations.
inline std::string utf8Of(const char* cp1251) { return iconvRecode("CP1251", "UTF-8", cp1251); }

inline std::string cp1251Of(const std::string& utf8) { return iconvRecode("UTF-8", "CP1251", utf8); }

struct Conversion {
  int result = 0;
  std::string error;  // UTF-8
  // While this is true, `error` stays empty because nothing was read from the buffer.
  bool bufferUntouched = true;
};

// Converts `source` into `destination` with a 1024-byte error buffer, which it also reports on.
inline Conversion convert(const std::string& source, const std::string& destination)
{
  char buffer[1024];
  // The fill shows whether the call wrote anything. Only the first byte is looked at afterwards,
  // so an empty message, which puts a terminator there, counts as written.
  std::memset(buffer, 'Z', sizeof buffer);
  Conversion conversion;
  conversion.result = ConvertDaisy2BIN(source.c_str(), destination.c_str(), buffer, sizeof buffer);
  conversion.bufferUntouched = buffer[0] == 'Z';
  // An untouched buffer must not be recoded: it is all 'Z' without a terminator, and reading it as
  // a C string would run past its end.
  if (!conversion.bufferUntouched) conversion.error = utf8Of(buffer);
  return conversion;
}

// Ends in a slash because put() and expectRecords() append file names to it directly.
constexpr const char* kBook = "/External Card/book/";
constexpr const char* kNavFile = "/External Card/book/~DAISY~/ncc.b2";

// A device root with the book folder and its "~DAISY~" folder.
class cBookRoot : public cTempDeviceRoot {
public:
  cBookRoot() { makeDir("/External Card/book/~DAISY~"); }
  void put(const std::string& name, const std::string& content) const { writeFile(std::string(kBook) + name, content); }
  // Reads the file anew on each call, so it has to be called after the conversion whose result is
  // wanted.
  cNavFile navFile() const { return cNavFile(readFile(kNavFile)); }
};

// ---- Sample books -----------------------------------------------------------------------------

// DAISY 2.02: two SMIL files that use the same text ids, so that each link must find its own
// file. Six clips: a.mp3 0-1.5 s (t1), 1.5-3 s (t2), 3-4 s, 4-5 s (t3); b.mp3 0-2 s (t1),
// 2-2.5 s (t2).
inline std::string daisy202SmilA()
{
  // The par t2 holds two clips that follow on without a gap, 1.5-3 s and 3-4 s, so one link target
  // covers more than one audio element.
  return smil10(smil10Par("t1", {{"a.mp3", "npt=0.000s", "npt=1.500s"}}) +
                smil10Par("t2", {{"a.mp3", "npt=1.500s", "npt=3.000s"}, {"a.mp3", "npt=3.000s", "npt=4.000s"}}) +
                smil10Par("t3", {{"a.mp3", "npt=4.000s", "npt=5.000s"}}));
}

inline std::string daisy202SmilB()
{
  return smil10(smil10Par("t1", {{"b.mp3", "npt=0s", "npt=2s"}}) + smil10Par("t2", {{"b.mp3", "npt=2s", "npt=2.5s"}}));
}

// Headings h1 and h2 (depth 2 unless `meta` says otherwise), page 1, a group, a second h1 and a
// link without fragment.
inline void writeDaisy202Book(const cBookRoot& root, NccMeta meta = NccMeta{})
{
  root.put("a.smil", daisy202SmilA());
  root.put("b.smil", daisy202SmilB());
  // "6" is the default of NccMeta and is taken to mean that no depth was given. It becomes 2, the
  // deepest heading in this body. An explicit "6" cannot be told from the default and is changed
  // as well.
  if (meta.depth == "6") meta.depth = "2";
  // The items follow the order of the audio, first through a.smil and then through b.smil. The
  // fragments t1 and t2 occur in both files, so only file name and fragment together identify a
  // target.
  root.put("ncc.html",
           nccHtml(nccItem("h1", "a.smil#t1", "Title", "title", "h1") + nccItem("h2", "a.smil#t2", "Section", "", "h2") +
                       nccItem("span", "a.smil#t3", "1", "page-normal", "p1") +
                       nccItem("div", "b.smil#t1", "Group", "group", "g1") + nccItem("h1", "b.smil#t2", "Chapter 2", "", "h3") +
                       nccItem("p", "b.smil", "No fragment"),
                   meta));
}

// DAISY 3: s1.smil (a.mp3 0-1 s p1, 1-2.5 s p2, 2.5-4 s p3) and s2.smil (b.mp3 0-2 s p1, 2-3 s
// p2) with the same par ids; a chapter with a section, page 1, an appendix with labels in two
// languages, page 2.
inline std::string daisy3SmilOne()
{
  return dtbSmil(dtbPar("p1", {"a.mp3", "0:00:00", "0:00:01"}) + dtbPar("p2", {"a.mp3", "0:00:01", "0:00:02.5"}) +
                 dtbPar("p3", {"a.mp3", "0:00:02.5", "0:00:04"}));
}

inline std::string daisy3SmilTwo()
{
  // Mixes units on purpose of the same moment: p1 ends at "2s" and p2 begins at "2000ms".
  return dtbSmil(dtbPar("p1", {"b.mp3", "0s", "2s"}) + dtbPar("p2", {"b.mp3", "2000ms", "3s"}));
}

inline std::string daisy3Ncx()
{
  // The play orders interleave the two lists: chapter 1, section 2, page target 3, appendix 4,
  // page target 5. In the file all page targets come after the navMap, so document order and play
  // order differ.
  return ncx(navPoint("n1", "chapter", "1", "Chapter 1", "s1.smil#p1",
                      navPoint("n2", "section", "2", "Section 1.1", "s1.smil#p2")) +
                 "<navPoint id=\"n3\" class=\"appendix\" playOrder=\"4\">\n<navLabel><text>Appendix</text></navLabel>\n"
                 "<navLabel xml:lang=\"ru\"><text>Приложение</text></navLabel>\n<content src=\"s2.smil#p1\"/>\n</navPoint>\n",
             pageTarget("3", "1", "s1.smil#p3") + pageTarget("5", "2", "s2.smil#p2"));
}

inline void writeDaisy3Book(const cBookRoot& root)
{
  // The names written here must match the hrefs from manifestOf: book.opf, book.ncx, s1.smil and
  // s2.smil.
  root.put("book.opf", opfPackage(manifestOf(2), spineOf(2)));
  root.put("book.ncx", daisy3Ncx());
  root.put("s1.smil", daisy3SmilOne());
  root.put("s2.smil", daisy3SmilTwo());
}

constexpr const char* kNccPath = "/External Card/book/ncc.html";
constexpr const char* kOpfPath = "/External Card/book/book.opf";

// One record as a test expects it; the file is the audio name below the book folder.
struct ExpectedRecord {
  const char* file;
  // Times in milliseconds, so a clip from 1.5 s to 3 s has begin 1500 and end 3000.
  int32_t begin, end, offset;
  uint32_t mask;
  int32_t classIndex;
  int32_t page;
  const char* label;
  // Indexed by level, with -1 for no neighbour. Spell out all eight values: elements left out of
  // an initializer become 0, which is a link to record 0.
  int32_t prev[8];
  int32_t next[8];
};

// Checks every field of the file's records against `expected`, in order.
inline void expectRecords(const cNavFile& file, const std::vector<ExpectedRecord>& expected)
{
  // Runs over `expected` and not over the file, so a test that cares about surplus records has to
  // compare count() itself.
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const ExpectedRecord& r = expected[i];
    // The file stores the full device path, so the book folder is put in front of the short name.
    EXPECT_EQ(file.file(i), std::string(kBook) + r.file);
    EXPECT_EQ(file.begin(i), r.begin);
    EXPECT_EQ(file.end(i), r.end);
    EXPECT_EQ(file.offset(i), r.offset);
    EXPECT_EQ(file.levelMask(i), r.mask);
    EXPECT_EQ(file.classIndex(i), r.classIndex);
    EXPECT_EQ(file.page(i), r.page);
    EXPECT_EQ(file.label(i), r.label);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(file.prev(i, k), r.prev[k]) << "level " << k;
      EXPECT_EQ(file.next(i, k), r.next[k]) << "level " << k;
    }
  }
}

}  // namespace daisy_books
