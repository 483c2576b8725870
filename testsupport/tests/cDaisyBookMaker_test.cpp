/*
 * Checks the DAISY book writer by reading back what it wrote. Cases fill Options, call write and
 * get a Book, which describes the clips, levels and links the files should hold. The XML files are
 * parsed again with libxml2 and queried with XPath, so the files and the Book have to agree. The
 * binary navigation file is checked at fixed offsets, as a 512-byte header followed by one
 * 1020-byte record per clip, and the audio is probed and decoded with the ffprobe and ffmpeg
 * tools. The helpers keep no state between cases, and each book is written under its own temporary
 * root.
 */
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using DaisyMaker = cDaisyBookMaker;

// In XPath 1.0 a name without a prefix matches only elements in no namespace, so queries on
// namespaced files pass one of these and write their names with "x:".
constexpr const char* kXhtml = "http://www.w3.org/1999/xhtml";
constexpr const char* kOpf = "http://openebook.org/namespaces/oeb-package/1.0/";
constexpr const char* kNcx = "http://www.daisy.org/z3986/2005/ncx/";
constexpr const char* kSmil20 = "http://www.w3.org/2001/SMIL20/";

// One parsed file, read as the conversion reads it: no network, no DTD, no entities.
class cXml {
public:
  // The flags keep libxml2 from printing its messages; the last one is taken from the context
  // instead and kept with the path, so that a failed check can show it.
  explicit cXml(const std::string& path)
  {
    // The context frees itself, but it does not own the finished document. That stays with m_doc
    // until the destructor.
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    m_doc = xmlCtxtReadFile(context.get(), path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Returning here leaves m_error empty, which is how callers recognise success.
    if (m_doc != nullptr && context->wellFormed) return;
    const xmlError* error = xmlCtxtGetLastError(context.get());
    m_error = path + ": " + (error != nullptr && error->message != nullptr ? error->message : "not parsed");
  }
  ~cXml()
  {
    if (m_doc != nullptr) xmlFreeDoc(m_doc);
  }
  // A copy would free the same document twice.
  cXml(const cXml&) = delete;
  cXml& operator=(const cXml&) = delete;

  // Empty when the file is well-formed XML.
  const std::string& error() const { return m_error; }

  // The DOCTYPE line alone creates the internal subset, so the public identifier can be read
  // although the DTD is not loaded. Empty when there is no DOCTYPE or it has no public identifier.
  std::string publicId() const
  {
    const xmlDtd* dtd = m_doc != nullptr ? xmlGetIntSubset(m_doc) : nullptr;
    return dtd != nullptr && dtd->ExternalID != nullptr ? reinterpret_cast<const char*>(dtd->ExternalID) : "";
  }
  std::string encoding() const
  {
    return m_doc != nullptr && m_doc->encoding != nullptr ? reinterpret_cast<const char*>(m_doc->encoding) : "";
  }
  // Empty when the file was not parsed or its root is in no namespace.
  std::string rootNamespace() const
  {
    const xmlNode* root = m_doc != nullptr ? xmlDocGetRootElement(m_doc) : nullptr;
    return root != nullptr && root->ns != nullptr ? reinterpret_cast<const char*>(root->ns->href) : "";
  }

  // Nodes that `expression` selects from `from` (the document when null), with the prefix "x"
  // bound to `ns` and "dc" to Dublin Core.
  std::vector<xmlNode*> select(const std::string& expression, const char* ns = "", xmlNode* from = nullptr) const
  {
    std::vector<xmlNode*> nodes;
    if (m_doc == nullptr) return nodes;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(m_doc),
                                                                             xmlXPathFreeContext);
    xmlXPathRegisterNs(context.get(), BAD_CAST "x", BAD_CAST ns);
    xmlXPathRegisterNs(context.get(), BAD_CAST "dc", BAD_CAST "http://purl.org/dc/elements/1.1/");
    // A relative expression such as "x:a/@href" now starts at this node. One that begins with "/"
    // or "//" still searches the whole document.
    if (from != nullptr) context->node = from;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(BAD_CAST expression.c_str(), context.get()), xmlXPathFreeObject);
    // No result means the expression could not be evaluated. A missing node set means nothing
    // matched or the value is not a set of nodes. Callers see an empty list in these cases.
    if (result == nullptr || result->nodesetval == nullptr) return nodes;
    // The pointers lead into m_doc and outlive the result object, but not this cXml.
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
    return nodes;
  }

  // The text of the first node selected, empty when none.
  std::string text(const std::string& expression, const char* ns = "", xmlNode* from = nullptr) const
  {
    const auto nodes = select(expression, ns, from);
    // The selected node may also be an attribute, as in "x:a/@href"; its content is then the
    // attribute's value.
    return nodes.empty() ? "" : content(nodes.front());
  }

  // For an element this is the text of all its descendants joined together. libxml2 returns an
  // allocated copy, which has to go back through xmlFree, and a null must be replaced before a
  // std::string is built from it.
  static std::string content(const xmlNode* node)
  {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
  }
  // A missing attribute and an empty one both give "", so a comparison with "" does not tell them
  // apart.
  static std::string attribute(const xmlNode* node, const char* name)
  {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
  }
  static std::string name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

private:
  xmlDoc* m_doc = nullptr;
  std::string m_error;
};

// Runs a shell command and returns its standard output, or nothing when the pipe cannot be opened.
// The exit status is dropped, so callers judge by the text and add 2>&1 where the messages matter.
std::string output(const std::string& command)
{
  std::string text;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  if (pipe == nullptr) return text;
  char buffer[4096];
  // Appends by length, because decoded audio contains zero bytes that would end a C string.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

// Reads the raw bytes, with no newline translation; a file that cannot be opened gives an empty
// string, so callers check the size before using offsets.
std::string readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Four bytes must be present at the offset, since the copy checks nothing. memcpy is used because
// the bytes of a string need not be aligned for an int32_t.
int32_t word(const std::string& bytes, size_t offset)
{
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);  // the host is little-endian, as the file
  return value;
}

// Cuts a fixed-width field at its first zero byte. With no zero byte the whole width comes back,
// so a field that lost its terminator shows up as one character too long.
std::string field(const std::string& bytes, size_t offset, size_t width)
{
  const std::string value = bytes.substr(offset, width);
  return value.substr(0, value.find('\0'));
}

// SMIL 1.0 "npt=1.500s" and DTB "0:00:01.500" times as this maker writes them.
int32_t nptMs(const std::string& text)
{
  // Skips "npt=" and lets stod stop at the "s": "npt=1.500s" gives 1.5 and then 1500. Rounding
  // matters because a decimal fraction times 1000 can land just below the whole number.
  return static_cast<int32_t>(std::lround(std::stod(text.substr(4)) * 1000));
}
int32_t clockMs(const std::string& text)
{
  int hours = 0, minutes = 0, seconds = 0, millis = 0;
  // All four parts must be read, otherwise -1, which no clip time equals. The digits after the
  // point are taken as whole milliseconds, so three of them are needed: "0:00:01.500" gives 1 *
  // 1000 + 500 = 1500, but ".5" would count as 5.
  if (std::sscanf(text.c_str(), "%d:%2d:%2d.%3d", &hours, &minutes, &seconds, &millis) != 4) return -1;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
}

// Comparing the error text with "" instead of testing a flag makes a failure show the file and the
// parser's message.
void expectWellFormed(const DaisyMaker::Book& book)
{
  for (const std::string& path : book.xmlFiles) EXPECT_EQ(cXml(path).error(), "");
}

// The clips that have a navigation point, as (index, level mask, class index, page, label).
struct Marked {
  size_t clip;
  uint32_t mask;
  int32_t classIndex;
  int32_t page;
  std::string label;
  // Comparing two vectors of Marked needs this; all five fields take part.
  bool operator==(const Marked&) const = default;
};
// Lets GoogleTest print a readable mark when two lists differ, in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Marked& m)
{
  return out << "{clip " << m.clip << " mask " << m.mask << " class " << m.classIndex << " page " << m.page << " '"
             << m.label << "'}";
}
// Clips without a mark are left out and the others keep their index, so an equal list also proves
// that the clips between them carry nothing. A label alone is enough to be listed.
std::vector<Marked> marked(const DaisyMaker::Book& book)
{
  std::vector<Marked> result;
  for (size_t i = 0; i < book.clips.size(); ++i) {
    const auto& clip = book.clips[i];
    if (clip.levelMask != 0 || clip.classIndex != 0 || clip.page != 0 || !clip.label.empty())
      result.push_back({i, clip.levelMask, clip.classIndex, clip.page, clip.label});
  }
  return result;
}

// Pairs 0 to 5 stand for heading levels 1 to 6, pair 6 for pages and pair 7 for groups; the prev
// and next arrays use the same numbers. A level 2 heading at a page start thus has the mask 2 + 64
// = 66, or 0x42.
constexpr uint32_t bit(int pair) { return 1u << pair; }

}  // namespace

TEST(DaisyBookMaker, Daisy202BookIsWellFormedAndHoldsWhatWasAsked)
{
  cTempDeviceRoot root;
  DaisyMaker::Options options;
  options.title = "Война и мир";
  // The ampersand and quotes here, and the angle brackets in a heading below, must be escaped in
  // the files: unescaped they would break the parse or come back changed.
  options.author = "Л. Толстой & \"компания\"";
  options.clips = 12;
  options.smilFiles = 4;  // clips 0-2, 3-5, 6-8, 9-11; the last is named by no point
  options.audioFiles = 2;
  options.headings = {{0, 1, "Том первый", ""}, {4, 2, "Часть <1>", ""}};
  options.pages = {{2, 1}, {4, 2}};
  options.groups = {{8, "Приложение"}};
  const auto book = DaisyMaker::write(root.hostPath("/External Card/Books/w"), options);

  ASSERT_EQ(book.entryPath, root.hostPath("/External Card/Books/w/ncc.html"));
  // The navigation document comes first, then the four SMIL files.
  ASSERT_EQ(book.xmlFiles.size(), 5u);
  expectWellFormed(book);

  const cXml ncc(book.entryPath);
  EXPECT_EQ(ncc.publicId(), "-//W3C//DTD XHTML 1.0 Transitional//EN");
  EXPECT_EQ(ncc.rootNamespace(), kXhtml);
  const auto meta = [&](const std::string& name) {
    return ncc.text("/x:html/x:head/x:meta[@name='" + name + "']/@content", kXhtml);
  };
  EXPECT_EQ(meta("dc:title"), options.title);
  EXPECT_EQ(meta("dc:creator"), options.author);
  EXPECT_EQ(meta("ncc:charset"), "utf-8");
  EXPECT_EQ(meta("ncc:depth"), "2");

  struct Element {
    std::string name, cls, href, label;
    bool operator==(const Element&) const = default;
  };
  std::vector<Element> body;
  for (xmlNode* node : ncc.select("/x:html/x:body/*", kXhtml))
    body.push_back({cXml::name(node), cXml::attribute(node, "class"), ncc.text("x:a/@href", kXhtml, node),
                    ncc.text("x:a", kXhtml, node)});
  // Ids count from 1 while clips count from 0: the heading at clip 4 links to t000005, in the
  // second file, which holds clips 3 to 5. Nothing asked for falls in clips 9 to 11, so the fourth
  // file is given a "Sidebar" entry at its first clip.
  const std::vector<Element> expected = {
      {"h1", "title", "part0001.smil#t000001", "Том первый"},
      {"span", "page-normal", "part0001.smil#t000003", "1"},
      {"span", "page-normal", "part0002.smil#t000005", "2"},
      {"h2", "", "part0002.smil#t000005", "Часть <1>"},
      {"div", "group", "part0003.smil#t000009", "Приложение"},
      {"span", "sidebar", "part0004.smil#t000010", "Sidebar"},
  };
  // Stops the case here when the counts differ, since the loop would index past the end of the
  // shorter list.
  ASSERT_EQ(body.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(body[i] == expected[i]) << "NCC element " << i;

  // Every clip is a par of its SMIL file whose text id and audio range are the reported ones.
  size_t clip = 0;
  // The clip counter runs on across the files, so the pars must stand in clip order from the first
  // file to the last.
  for (size_t file = 0; file < book.smilFiles.size(); ++file) {
    const cXml smil(book.folder + "/" + book.smilFiles[file]);
    EXPECT_EQ(smil.publicId(), "-//W3C//DTD SMIL 1.0//EN");
    // Testing name() matches an element whatever its namespace, so the same form of query serves
    // both SMIL versions.
    for (xmlNode* par : smil.select("//*[name()='seq']/*[name()='par']")) {
      ASSERT_LT(clip, book.clips.size());
      const auto& expectedClip = book.clips[clip++];
      EXPECT_EQ(expectedClip.smil, static_cast<int>(file));
      EXPECT_EQ(smil.text("*[name()='text']/@id", "", par), expectedClip.id);
      const auto audio = smil.select("*[name()='seq']/*[name()='audio']", "", par);
      ASSERT_EQ(audio.size(), 1u);
      EXPECT_EQ(cXml::attribute(audio[0], "src"), book.audioFiles[expectedClip.audio]);
      EXPECT_EQ(nptMs(cXml::attribute(audio[0], "clip-begin")), expectedClip.beginMs);
      EXPECT_EQ(nptMs(cXml::attribute(audio[0], "clip-end")), expectedClip.endMs);
    }
  }
  // The loop rules out surplus pars; this rules out missing ones.
  EXPECT_EQ(clip, 12u);
  EXPECT_EQ(cXml(book.xmlFiles[1]).text("(//*[name()='audio'])[2]/@clip-begin"), "npt=1.500s");

  // Audio files hold clips 0-5 and 6-11, each from the file's start.
  EXPECT_EQ(book.clips[5].audio, 0);
  // The second audio file starts at clip 6, so clip 7 begins (7 - 6) * 1500 = 1500 ms into it,
  // while its offset is counted from the start of the book: 7 * 1500 = 10500 ms.
  EXPECT_EQ(book.clips[7].audio, 1);
  EXPECT_EQ(book.clips[7].beginMs, 1500);
  EXPECT_EQ(book.clips[7].endMs, 3000);
  EXPECT_EQ(book.clips[7].offsetMs, 7 * 1500);

  EXPECT_EQ(book.title, options.title);
  EXPECT_EQ(book.charset, "utf-8");
  EXPECT_EQ(book.maxDepth, 2);
  EXPECT_TRUE(book.hasPages);
  EXPECT_TRUE(book.hasGroups);
  EXPECT_EQ(book.totalMs, 12 * 1500);
  // At clip 4 the page comes before the heading, so the heading's label stays.
  const std::vector<Marked> points = {
      {0, bit(0), 0, 0, "Том первый"}, {2, bit(6), 0, 1, "1"},  {4, bit(1) | bit(6), 0, 2, "Часть <1>"},
      {8, bit(7), 0, 0, "Приложение"}, {9, 0, 0, 0, "Sidebar"},
  };
  EXPECT_EQ(marked(book), points);

  // A link of -1 means there is no such point in that direction. The first clip can have nothing
  // before it and the last nothing after it.
  const std::array<int32_t, 8> none = {-1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(book.clips[0].prev, none);
  EXPECT_EQ(book.clips[11].next, none);
  // Clip 3 has no point of its own, so its links show the search in both directions: the level 1
  // heading at 0, pages at 2 and 4, the level 2 heading at 4 and the group at 8.
  const auto& middle = book.clips[3];
  EXPECT_EQ(middle.prev[0], 0);
  EXPECT_EQ(middle.next[0], -1);
  EXPECT_EQ(middle.prev[6], 2);
  EXPECT_EQ(middle.next[6], 4);
  EXPECT_EQ(middle.next[1], 4);
  EXPECT_EQ(middle.next[7], 8);
  EXPECT_EQ(book.clips[4].prev[6], 2);  // a record's own start is neither its prev nor its next
  EXPECT_EQ(book.clips[4].next[6], -1);
}

TEST(DaisyBookMaker, Daisy3BookIsWellFormedAndHoldsWhatWasAsked)
{
  cTempDeviceRoot root;
  DaisyMaker::Options options;
  options.version = DaisyMaker::eDaisy3;
  options.title = "Капитанская дочка";
  options.author = "А. С. Пушкин";
  options.clips = 10;
  options.smilFiles = 2;
  options.packageName = "kapitan";
  // The last field is the class of the navigation point. Left empty, it follows the level: level 2
  // is written as "section" and level 3 as "sub-section".
  options.headings = {{0, 1, "Часть 1", "part"}, {2, 2, "Глава 1", ""}, {5, 3, "Раздел", ""}, {6, 1, "Глава 2", "chapter"}};
  options.pages = {{5, 7}, {9, 8}};
  const auto book = DaisyMaker::write(root.hostPath("/External Card/Books/k"), options);

  ASSERT_EQ(book.entryName, "kapitan.opf");
  // The package file, the navigation file and two SMIL files, in that order.
  ASSERT_EQ(book.xmlFiles.size(), 4u);
  expectWellFormed(book);

  const cXml opf(book.entryPath);
  EXPECT_EQ(opf.rootNamespace(), kOpf);
  EXPECT_EQ(opf.text("//dc:Title"), options.title);
  EXPECT_EQ(opf.text("/x:package/x:manifest/x:item[@id='ncx']/@href", kOpf), "navigation.ncx");
  // The spine holds ids only, so each one is looked up in the manifest for its file name. The
  // result must list the SMIL files in reading order.
  std::vector<std::string> spine;
  for (xmlNode* idref : opf.select("/x:package/x:spine/x:itemref/@idref", kOpf))
    spine.push_back(opf.text("/x:package/x:manifest/x:item[@id='" + cXml::content(idref) + "']/@href", kOpf));
  EXPECT_EQ(spine, book.smilFiles);

  const cXml ncx(book.folder + "/navigation.ncx");
  EXPECT_EQ(ncx.rootNamespace(), kNcx);
  EXPECT_EQ(ncx.encoding(), "utf-8");
  EXPECT_EQ(ncx.text("//x:docTitle/x:text", kNcx), options.title);
  EXPECT_EQ(ncx.text("//x:docAuthor/x:text", kNcx), options.author);

  struct Point {
    // Nesting in the navMap, 1 at the top. Page targets are entered with 0, which no navPoint can
    // have.
    size_t depth;
    std::string cls, label, src;
    int playOrder;
    bool operator==(const Point&) const = default;
  };
  std::vector<Point> points;
  // XPath returns nodes in document order, parents before children, so the points arrive in
  // reading order; depth is the number of enclosing points plus one.
  for (xmlNode* node : ncx.select("//x:navMap//x:navPoint", kNcx))
    points.push_back({ncx.select("ancestor::x:navPoint", kNcx, node).size() + 1, cXml::attribute(node, "class"),
                      ncx.text("x:navLabel/x:text", kNcx, node), ncx.text("x:content/@src", kNcx, node),
                      std::stoi(cXml::attribute(node, "playOrder"))});
  for (xmlNode* node : ncx.select("//x:pageList/x:pageTarget", kNcx))
    points.push_back({0, cXml::attribute(node, "class"), ncx.text("x:navLabel/x:text", kNcx, node),
                      ncx.text("x:content/@src", kNcx, node), std::stoi(cXml::attribute(node, "playOrder"))});
  // playOrder follows the reading order; a page break comes before the heading at its clip.
  const std::vector<Point> expected = {
      {1, "part", "Часть 1", "part0001.smil#p000001", 1},     {2, "section", "Глава 1", "part0001.smil#p000003", 2},
      {3, "sub-section", "Раздел", "part0002.smil#p000006", 4}, {1, "chapter", "Глава 2", "part0002.smil#p000007", 5},
      {0, "pagenum", "7", "part0002.smil#p000006", 3},         {0, "pagenum", "8", "part0002.smil#p000010", 6},
  };
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(points[i] == expected[i]) << "NCX point " << i;

  size_t clip = 0;
  for (const std::string& name : book.smilFiles) {
    const cXml smil(book.folder + "/" + name);
    EXPECT_EQ(smil.publicId(), "-//NISO//DTD dtbsmil 2005-2//EN");
    EXPECT_EQ(smil.rootNamespace(), kSmil20);
    for (xmlNode* par : smil.select("//*[name()='seq']/*[name()='par']")) {
      ASSERT_LT(clip, book.clips.size());
      const auto& expectedClip = book.clips[clip++];
      // Here the id belongs to the par itself; in the 2.02 book above it belongs to the text
      // element inside.
      EXPECT_EQ(cXml::attribute(par, "id"), expectedClip.id);
      EXPECT_EQ(smil.text("*[name()='audio']/@src", "", par), book.audioFiles[expectedClip.audio]);
      EXPECT_EQ(clockMs(smil.text("*[name()='audio']/@clipBegin", "", par)), expectedClip.beginMs);
      EXPECT_EQ(clockMs(smil.text("*[name()='audio']/@clipEnd", "", par)), expectedClip.endMs);
    }
  }
  EXPECT_EQ(clip, 10u);
  EXPECT_EQ(book.clips[1].beginMs, 1500);
  EXPECT_EQ(cXml(book.xmlFiles[2]).text("(//*[name()='audio'])[2]/@clipBegin"), "0:00:01.500");

  EXPECT_EQ(book.maxDepth, 3);
  EXPECT_TRUE(book.hasPages);
  EXPECT_FALSE(book.hasGroups);
  // The third value is the index of the point's class: 13 for part, 14 for chapter, 15 for section
  // and 16 for sub-section, with 0 where a page stands alone. At clip 5 the heading and the page
  // share one record, and the heading's label stays.
  const std::vector<Marked> marks = {
      {0, bit(0), 13, 0, "Часть 1"},
      {2, bit(1), 15, 0, "Глава 1"},
      {5, bit(2) | bit(6), 16, 7, "Раздел"},
      {6, bit(0), 14, 0, "Глава 2"},
      {9, bit(6), 0, 8, ""},  // a page target carries no label
  };
  EXPECT_EQ(marked(book), marks);
}

TEST(DaisyBookMaker, HeadingLevelsFollowTheDepthThatTheBookDeclares)
{
  struct Case {
    const char* name;
    DaisyMaker::eDaisyVersion version;
    std::vector<int> levels;           // one heading per clip, at clips 0, 1, 2 ...
    std::optional<int> nccDepth;
    bool writeNccDepth;
    std::string writtenDepth;          // the ncc:depth meta, empty when left out
    int32_t maxDepth;
    std::vector<uint32_t> masks;       // expected level mask per heading clip
  };
  // In 2.02 the declared depth is written as given but limited when used: 0 is written and counts
  // as 1, 9 is written and counts as 6. With no declaration the book's depth is 0 and no heading
  // gets a level. DAISY 3 takes the depth from the nesting and stops at 6, so the points at levels
  // 7 and 8 have an empty mask.
  const std::vector<Case> cases = {
      {"2.02 deepest level", DaisyMaker::eDaisy202, {1, 2, 3}, std::nullopt, true, "3", 3, {bit(0), bit(1), bit(2)}},
      {"2.02 without depth", DaisyMaker::eDaisy202, {1, 2}, std::nullopt, false, "", 0, {0, 0}},
      {"2.02 depth 0 counts as 1", DaisyMaker::eDaisy202, {1, 2}, 0, true, "0", 1, {bit(0), 0}},
      {"2.02 depth 9 counts as 6", DaisyMaker::eDaisy202, {1, 6, 7}, 9, true, "9", 6, {bit(0), bit(5), 0}},
      {"2.02 shallower depth", DaisyMaker::eDaisy202, {1, 2, 3}, 2, true, "2", 2, {bit(0), bit(1), 0}},
      {"3 nested eight deep", DaisyMaker::eDaisy3, {1, 2, 3, 4, 5, 6, 7, 8, 2}, std::nullopt, true, "", 6,
       {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), 0, 0, bit(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cTempDeviceRoot root;
    DaisyMaker::Options options;
    options.version = c.version;
    // One clip more than there are headings, so the last clip carries nothing but the page.
    options.clips = static_cast<int>(c.levels.size()) + 1;
    options.nccDepth = c.nccDepth;
    options.writeNccDepth = c.writeNccDepth;
    for (size_t i = 0; i < c.levels.size(); ++i)
      options.headings.push_back({static_cast<int>(i), c.levels[i], "H" + std::to_string(i), ""});
    options.pages = {{static_cast<int>(c.levels.size()), 3}};
    const auto book = DaisyMaker::write(root.hostPath("/External Card/b"), options);
    expectWellFormed(book);

    EXPECT_EQ(book.maxDepth, c.maxDepth);
    for (size_t i = 0; i < c.masks.size(); ++i) {
      EXPECT_EQ(book.clips[i].levelMask, c.masks[i]) << "heading " << i;
      EXPECT_EQ(book.clips[i].label, "H" + std::to_string(i));  // a point without level keeps its label
    }
    EXPECT_EQ(book.clips.back().levelMask, bit(6));  // pages do not depend on the depth
    EXPECT_EQ(book.clips.back().page, 3);

    if (c.version == DaisyMaker::eDaisy202) {
      const cXml ncc(book.entryPath);
      EXPECT_EQ(ncc.text("//x:meta[@name='ncc:depth']/@content", kXhtml), c.writtenDepth);
      // Looks for a heading element of the level asked for whose link text is the label. The file
      // keeps the real level, even h7, also where the mask is empty.
      for (size_t i = 0; i < c.levels.size(); ++i)
        EXPECT_EQ(ncc.select("/x:html/x:body/x:h" + std::to_string(c.levels[i]) + "[x:a='H" + std::to_string(i) + "']", kXhtml).size(), 1u);
    } else {
      // Each point sits as deep in the navMap as its level.
      const cXml ncx(book.folder + "/navigation.ncx");
      const auto points = ncx.select("//x:navPoint", kNcx);
      // The loop uses the same index for points and levels, so the counts must agree first.
      ASSERT_EQ(points.size(), c.levels.size());
      for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(ncx.select("ancestor::x:navPoint", kNcx, points[i]).size() + 1, static_cast<size_t>(c.levels[i]));
        EXPECT_EQ(ncx.text("x:navLabel/x:text", kNcx, points[i]), "H" + std::to_string(i));
      }
    }
  }
}

TEST(DaisyBookMaker, NavClassesMapToTheirIndexes)
{
  struct Case {
    const char* navClass;
    int32_t index;
  };
  // The match is exact, including case: "chapter" gives 14 but "Chapter" gives 0, the same as an
  // unknown or empty class.
  const Case cases[] = {{"title", 1},     {"part", 13},         {"chapter", 14}, {"sub-section", 16},
                        {"index-category", 22}, {"Chapter", 0}, {"h1", 0},        {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(DaisyMaker::ncxClassIndex(c.navClass), c.index) << c.navClass;
}

TEST(DaisyBookMaker, NavigationFileBytesFollowTheLayout)
{
  cTempDeviceRoot root;
  DaisyMaker::Options options;
  options.title = std::string(200, 't');   // longer than its field
  options.author = "Автор";
  options.clips = 3;
  options.clipMs = 2000;
  // The label is longer than its field too: 600 characters in 500 bytes leave 499 and a
  // terminating zero, as 200 in the title's 128 leave 127.
  options.headings = {{1, 1, std::string(600, 'l'), ""}};
  options.pages = {{2, 12}};
  options.groups = {{0, "G"}};
  const auto book = DaisyMaker::write(root.hostPath("/External Card/b"), options);
  // The records name the audio files by this prefix, not by the host folder in which the book was
  // really written.
  const std::string prefix = "/External Card/b/";
  const std::string path = root.hostPath("/External Card/b/~DAISY~/ncc.b2");
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(book.writeNavFile(path, prefix));
  EXPECT_EQ(book.compareNavFile(path, prefix), "");

  const std::string bytes = readBytes(path);
  // 512 + 3 * 1020 = 3572 bytes. Asserted first because the reads below rely on it.
  ASSERT_EQ(bytes.size(), 512u + 3 * 1020u);
  EXPECT_EQ(word(bytes, 0), 5);
  EXPECT_EQ(word(bytes, 4), 3);
  EXPECT_EQ(word(bytes, 8), 1);
  EXPECT_EQ(word(bytes, 12), 1);
  EXPECT_EQ(word(bytes, 16), 1);
  // Three clips of 2000 ms.
  EXPECT_EQ(word(bytes, 20), 6000);
  EXPECT_EQ(field(bytes, 24, 128), std::string(127, 't'));
  EXPECT_EQ(field(bytes, 152, 128), "Автор");
  EXPECT_EQ(field(bytes, 280, 32), "utf-8");
  // The rest of the 512-byte header after the charset field is zero.
  EXPECT_EQ(bytes.substr(312, 200), std::string(200, '\0'));

  // Record i starts at 512 + 1020 * i, so record 1 starts at byte 1532.
  const auto record = [&](int i) { return bytes.substr(512 + 1020 * i, 1020); };
  const std::string second = record(1);
  EXPECT_EQ(field(second, 0, 256), "/External Card/b/audio001.mp3");
  EXPECT_EQ(word(second, 256), 2000);
  EXPECT_EQ(word(second, 260), 4000);
  // The links start at 264 with eight bytes for each pair, prev before next, so the next of pair 6
  // is at 264 + 48 + 4 = 316. Clip 1 holds the book's only heading, and a record's own start does
  // not count, so both links of pair 0 are -1.
  EXPECT_EQ(word(second, 264), -1);      // pair 0 prev
  EXPECT_EQ(word(second, 268), -1);      // pair 0 next
  EXPECT_EQ(word(second, 264 + 6 * 8 + 4), 2);  // pair 6 next
  EXPECT_EQ(word(second, 264 + 7 * 8), 0);      // pair 7 prev
  // Pair 7 ends at 328. The twelve words from there up to 376 hold -1, not 0.
  for (int w = 0; w < 12; ++w) EXPECT_EQ(word(second, 328 + 4 * w), -1);
  // The clip's offset in the book: one clip of 2000 ms comes before it.
  EXPECT_EQ(word(second, 376), 2000);
  EXPECT_EQ(word(second, 380), 1);
  EXPECT_EQ(word(second, 384), 0);
  EXPECT_EQ(second.substr(388, 128), std::string(128, '\0'));
  EXPECT_EQ(word(second, 516), 0);
  EXPECT_EQ(field(second, 520, 500), std::string(499, 'l'));
  const std::string third = record(2);
  EXPECT_EQ(word(third, 516), 12);
  // In a 2.02 book the page's number is also its label.
  EXPECT_EQ(field(third, 520, 500), "12");
  EXPECT_EQ(word(third, 264 + 6 * 8), -1);  // its own page is not its prev
  EXPECT_EQ(word(record(0), 380), static_cast<int32_t>(bit(7)));
}

TEST(DaisyBookMaker, ComparingANavigationFileNamesTheFirstDifferingField)
{
  cTempDeviceRoot root;
  DaisyMaker::Options options;
  options.clips = 4;
  options.headings = {{0, 1, "One", ""}, {2, 1, "Two", ""}};
  options.pages = {{1, 5}};
  const auto book = DaisyMaker::write(root.hostPath("/External Card/b"), options);
  const std::string prefix = "/External Card/b/";
  const std::string good = root.hostPath("/good.b2");
  ASSERT_TRUE(book.writeNavFile(good, prefix));
  const std::string bytes = readBytes(good);

  struct Case {
    // Counted from the start of the file. For a record it is 512 + 1020 * index plus the offset
    // inside the record, so the mask of record 1 is at 512 + 1020 + 380 = 1912.
    size_t offset;      // byte of the file to change
    const char* found;  // what the comparison must say
  };
  // The reserved words start at 388 in a record, which puts word 3 at 388 + 3 * 4 = 400. Offsets
  // 30 and 10 fall inside a text field, so a change in the middle of a text must be noticed as
  // well.
  const Case cases[] = {
      {8, "header max_depth: expected 1, got"},
      {30, "header title: expected \"Test book\""},
      {512 + 1020 * 1 + 380, "record 1 level_mask: expected 64, got"},
      {512 + 1020 * 1 + 264 + 8 * 0 + 4, "record 1 links pair 0 next: expected 2, got"},
      {512 + 1020 * 3 + 520, "record 3 label: expected \"\""},
      {512 + 1020 * 2 + 10, "record 2 file: expected \"/External Card/b/audio001.mp3\""},
      {512 + 1020 * 0 + 400, "record 0 reserved word 3: expected 0, got"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so the file has one changed byte and the report can name only
    // that field.
    std::string changed = bytes;
    // XOR with a value other than zero changes the byte whatever it held: the mask 64 becomes 1,
    // and the zero that starts the empty label becomes 'A'.
    changed[c.offset] = static_cast<char>(changed[c.offset] ^ 0x41);
    const std::string path = root.hostPath("/changed.b2");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
    EXPECT_NE(book.compareNavFile(path, prefix).find(c.found), std::string::npos)
        << c.found << "\nreport: " << book.compareNavFile(path, prefix);
  }

  const std::string shorter = root.hostPath("/short.b2");
  // Cuts the file seven bytes into record 2: 512 + 2 * 1020 + 7 = 2559 of 4592 bytes. The report
  // must give both the wrong size and the record that could not be read.
  std::ofstream(shorter, std::ios::binary | std::ios::trunc) << bytes.substr(0, 512 + 1020 * 2 + 7);
  const std::string report = book.compareNavFile(shorter, prefix);
  EXPECT_NE(report.find("size: expected 4592, got 2559"), std::string::npos) << report;
  EXPECT_NE(report.find("record 2: short read"), std::string::npos) << report;
  EXPECT_NE(book.compareNavFile(root.hostPath("/missing.b2"), prefix).find("cannot open"), std::string::npos);
  // The file itself is unchanged; another prefix alters the expected audio path, and the first
  // record is the first to differ.
  EXPECT_NE(book.compareNavFile(good, "/elsewhere/").find("record 0 file"), std::string::npos);
}

// Zero clips is a valid book, unlike a negative count. Its XML must still parse, and its
// navigation file is the 512-byte header alone.
TEST(DaisyBookMaker, BooksWithoutClipsAreEmpty)
{
  for (const auto version : {DaisyMaker::eDaisy202, DaisyMaker::eDaisy3}) {
    cTempDeviceRoot root;
    DaisyMaker::Options options;
    options.version = version;
    options.clips = 0;
    const auto book = DaisyMaker::write(root.hostPath("/External Card/empty"), options);
    expectWellFormed(book);
    EXPECT_TRUE(book.clips.empty());
    EXPECT_EQ(book.totalMs, 0);
    const std::string path = root.hostPath("/empty.b2");
    ASSERT_TRUE(book.writeNavFile(path, "/"));
    EXPECT_EQ(fs::file_size(path), 512u);
    EXPECT_EQ(book.compareNavFile(path, "/"), "");
  }
}

TEST(DaisyBookMaker, AudioFilesDecodeAndCoverTheirClips)
{
  cTempDeviceRoot root;
  DaisyMaker::Options options;
  options.version = DaisyMaker::eDaisy3;
  options.clips = 20;
  options.audioFiles = 2;
  options.clipMs = 5000;
  options.gapMs = 1000;  // six-second steps: five fit in 30 s, so the sixth clip of a file starts over
  const auto book = DaisyMaker::write(root.hostPath("/External Card/audio"), options);
  // Clip 4 begins at 4 * 6000 = 24000 and ends at 29000 ms.
  EXPECT_EQ(book.clips[4].beginMs, 24000);
  EXPECT_EQ(book.clips[5].beginMs, 0);
  EXPECT_EQ(book.clips[10].audio, 1);
  EXPECT_EQ(book.clips[10].beginMs, 0);

  int32_t lastEnd = 0;
  // Positions start over within a file, so the audio has to reach the largest end, 29000 ms, and
  // not the sum of the clip lengths.
  for (const auto& clip : book.clips) lastEnd = std::max(lastEnd, clip.endMs);
  EXPECT_GE(book.audioMs, lastEnd);
  ASSERT_EQ(book.audioFiles.size(), 2u);
  for (const std::string& name : book.audioFiles) {
    const std::string path = book.folder + "/" + name;
    ASSERT_TRUE(fs::exists(path)) << path;
    // noprint_wrappers leaves plain key=value lines, the form the searches below expect.
    const std::string probe = output("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration "
                                     "-of default=noprint_wrappers=1 '" + path + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=16000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;
    const size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // Skips the nine characters of "duration=". The tool reports seconds and the clips are in
    // milliseconds.
    EXPECT_GE(std::stod(probe.substr(at + 9)) * 1000, lastEnd) << probe;
    // Decoding the whole file reports nothing and gives at least the clips' samples.
    const std::string pcm = output("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -ac 1 -ar 16000 - 2>/dev/null");
    // At 16000 Hz a millisecond has 16 samples of 2 bytes, so 29000 ms need at least 928000 bytes.
    EXPECT_GE(pcm.size(), static_cast<size_t>(lastEnd) * 16 * 2);
    // Decodes to nowhere with error messages sent to the pipe, so any output at all means a
    // decoding error.
    EXPECT_EQ(output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
  }
}

TEST(DaisyBookMaker, RejectsOptionsThatMakeNoSuchBook)
{
  struct Case {
    const char* name;
    void (*change)(DaisyMaker::Options&);
  };
  // Several cases rely on the default number of clips being at most 10, so that index 10 is past
  // the end and 11 files are too many. The note cases count from 1: with noteEvery = 2 the notes
  // are clips 1 and 3, which is where the heading and the page are put.
  const Case cases[] = {
      {"negative clips", [](DaisyMaker::Options& o) { o.clips = -1; }},
      {"no SMIL file", [](DaisyMaker::Options& o) { o.smilFiles = 0; }},
      {"more SMIL files than clips", [](DaisyMaker::Options& o) { o.smilFiles = 11; }},
      {"more audio files than clips", [](DaisyMaker::Options& o) { o.audioFiles = 11; }},
      {"empty clips", [](DaisyMaker::Options& o) { o.clipMs = 0; }},
      {"negative gap", [](DaisyMaker::Options& o) { o.gapMs = -1; }},
      {"heading past the end", [](DaisyMaker::Options& o) { o.headings = {{10, 1, "x", ""}}; }},
      {"heading level 0", [](DaisyMaker::Options& o) { o.headings = {{0, 0, "x", ""}}; }},
      {"page before the start", [](DaisyMaker::Options& o) { o.pages = {{-1, 1}}; }},
      {"negative page number", [](DaisyMaker::Options& o) { o.pages = {{0, -1}}; }},
      {"group past the end", [](DaisyMaker::Options& o) { o.groups = {{10, "g"}}; }},
      {"package in a folder", [](DaisyMaker::Options& o) { o.packageName = "../book"; }},
      {"DAISY 3 groups", [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.groups = {{0, "g"}}; }},
      {"DAISY 3 first heading below level 1",
       [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.headings = {{0, 2, "x", ""}}; }},
      {"note every clip", [](DaisyMaker::Options& o) { o.noteEvery = 1; }},
      {"DAISY 3 notes", [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.noteEvery = 3; }},
      {"heading at a note", [](DaisyMaker::Options& o) { o.noteEvery = 2; o.headings = {{1, 1, "x", ""}}; }},
      {"page at a note", [](DaisyMaker::Options& o) { o.noteEvery = 2; o.pages = {{3, 1}}; }},
      {"DAISY 3 par links", [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.linksToPars = true; }},
      {"DAISY 2.02 first edition", [](DaisyMaker::Options& o) { o.firstEdition = true; }},
      {"DAISY 2.02 page values", [](DaisyMaker::Options& o) { o.pageValuesOnly = true; }},
      {"DAISY 2.02 pars under the body", [](DaisyMaker::Options& o) { o.parsUnderBody = true; }},
      {"DAISY 2.02 note references in links", [](DaisyMaker::Options& o) { o.noteRefEvery = 2; }},
      {"DAISY 2.02 shared playOrder", [](DaisyMaker::Options& o) { o.pagesShareHeadingOrder = true; }},
      {"DAISY 3 note reference spans", [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.noteRefSpans = {1}; }},
      {"DAISY 3 page span class", [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.pageSpanClass = "x"; }},
      {"note reference span past the end", [](DaisyMaker::Options& o) { o.noteRefSpans = {10}; }},
      {"first edition sharing playOrder",
       [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.firstEdition = true; o.pagesShareHeadingOrder = true; }},
      {"DAISY 3 level skipped",
       [](DaisyMaker::Options& o) { o.version = DaisyMaker::eDaisy3; o.headings = {{0, 1, "a", ""}, {1, 3, "b", ""}}; }},
  };
  for (const Case& c : cases) {
    cTempDeviceRoot root;
    DaisyMaker::Options options;
    c.change(options);
    EXPECT_THROW(DaisyMaker::write(root.hostPath("/b"), options), std::invalid_argument) << c.name;
    EXPECT_FALSE(root.exists("/b")) << c.name;  // nothing is written for a refused book
  }
  // The same levels out of order are refused in DAISY 3 only after sorting by clip.
  cTempDeviceRoot root;
  DaisyMaker::Options options;
  options.version = DaisyMaker::eDaisy3;
  // Given as level 2 then level 1, but in clip order it is level 1 at clip 1 and level 2 at clip
  // 3, which is a proper nesting.
  options.headings = {{3, 2, "b", ""}, {1, 1, "a", ""}};
  EXPECT_NO_THROW(DaisyMaker::write(root.hostPath("/b"), options));
}

namespace {

// The checks below look at exact spelling and at byte order marks, which a parsed tree would no
// longer show.
std::string contentOf(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(DaisyBookMaker, ProductionShapesAreWrittenAsToolsWriteThem)
{
  cTempDeviceRoot root;
  DaisyMaker::Options d202;
  d202.clips = 6;
  d202.headings = {{0, 1, "One", ""}, {3, 2, "Two", ""}};
  d202.linksToPars = true;
  // Of the six clips, every third is a note: clips 2 and 5, whose ids end in 3 and 6.
  d202.noteEvery = 3;
  d202.byteOrderMarks = true;
  d202.longFractions = true;
  const auto book202 = DaisyMaker::write(root.hostPath("/p202"), d202);
  for (const std::string& path : book202.xmlFiles) {
    EXPECT_EQ(cXml(path).error(), "");
    EXPECT_EQ(contentOf(path).substr(0, 3), "\xEF\xBB\xBF") << path;
  }
  const std::string ncc = contentOf(book202.entryPath);
  EXPECT_TRUE(contains(ncc, "href=\"part0001.smil#par000001\"")) << "links name the par";
  const std::string smil = contentOf(book202.folder + "/" + book202.smilFiles[0]);
  // The seq opens at the clip before the note and has that clip's number. The note is the next
  // par, number 3, marked as a footnote.
  EXPECT_TRUE(contains(smil, "<seq id=\"note000002\">\n<par endsync=\"last\" id=\"par000002\">"));
  EXPECT_TRUE(contains(smil, "id=\"par000003\" system-required=\"footnote-on\""));
  // Notes have an audio file of their own, so the first one begins at 0 there. The seven decimals
  // come from longFractions.
  EXPECT_TRUE(contains(smil, "src=\"notes.mp3\" clip-begin=\"npt=0.0000000s\""));
  EXPECT_EQ(book202.audioFiles.back(), "notes.mp3");
  // The notes file is the last in the list, and the clip refers to it by that index.
  EXPECT_EQ(book202.clips[2].audio, static_cast<int>(book202.audioFiles.size()) - 1);

  DaisyMaker::Options d3;
  d3.version = DaisyMaker::eDaisy3;
  d3.clips = 4;
  d3.headings = {{0, 1, "One", ""}};
  d3.pages = {{1, 7}};
  d3.firstEdition = true;
  d3.pageValuesOnly = true;
  const auto book3 = DaisyMaker::write(root.hostPath("/p3"), d3);
  for (const std::string& path : book3.xmlFiles) {
    EXPECT_EQ(cXml(path).error(), "");
    // With these options no XML file of the book declares a default namespace or holds a
    // playOrder, and the audio is WAV instead of MP3.
    EXPECT_FALSE(contains(contentOf(path), "xmlns=\"")) << path;
    EXPECT_FALSE(contains(contentOf(path), "playOrder")) << path;
  }
  const std::string ncx = contentOf(book3.xmlFiles[1]);
  EXPECT_TRUE(contains(ncx, "<pageTarget type=\"normal\" value=\"7\""));
  EXPECT_TRUE(contains(ncx, "</text><audio src=\"audio001.wav\""));
  EXPECT_TRUE(contains(ncx, "-//NISO//DTD ncx v1.1.0//EN"));
  EXPECT_EQ(book3.audioFiles[0], "audio001.wav");
  EXPECT_EQ(contentOf(book3.folder + "/" + book3.audioFiles[0]).substr(0, 4), "RIFF");

  d202.parsWithoutText = true;
  // The options of the first book are used again, so the notes have to be switched off here.
  d202.noteEvery = 0;
  const auto bare = DaisyMaker::write(root.hostPath("/bare"), d202);
  EXPECT_FALSE(contains(contentOf(bare.folder + "/" + bare.smilFiles[0]), "<text"));
}

TEST(DaisyBookMaker, FoundShapesAreWrittenAsToolsWriteThem)
{
  cTempDeviceRoot root;
  DaisyMaker::Options d3;
  d3.version = DaisyMaker::eDaisy3;
  d3.clips = 6;
  d3.headings = {{0, 1, "One", ""}, {3, 2, "Two", ""}};
  d3.pages = {{0, 1}, {3, 2}, {5, 3}};
  d3.parsUnderBody = true;
  d3.noteRefEvery = 3;
  d3.pagesShareHeadingOrder = true;
  const auto book3 = DaisyMaker::write(root.hostPath("/f3"), d3);
  for (const std::string& path : book3.xmlFiles) EXPECT_EQ(cXml(path).error(), "");
  const std::string smil = contentOf(book3.folder + "/" + book3.smilFiles[0]);
  EXPECT_FALSE(contains(smil, "<seq")) << "the pars stand in the body";
  EXPECT_TRUE(contains(smil, "<body>\n<par id=\"p000001\" class=\"pagenum\">"));
  // With noteRefEvery = 3 the third clip is a reference: its audio stands inside a link within the
  // par.
  EXPECT_TRUE(contains(smil, "<par id=\"p000003\" customTest=\"noteref\">\n<a href=\"#note000003\"><audio src="));
  EXPECT_EQ(book3.clips.size(), 6u) << "note references are clips";
  const std::string ncx = contentOf(book3.xmlFiles[1]);
  // The page and the heading at clip 0 share playOrder 1 and those at clip 3 share 2, so the page
  // at clip 5 gets 3; counted separately it would be 5. The ids still count each entry, hence
  // page000005.
  EXPECT_TRUE(contains(ncx, "<navPoint class=\"chapter\" id=\"nav000002\" playOrder=\"1\">"));
  EXPECT_TRUE(contains(ncx, "value=\"1\" id=\"page000001\" playOrder=\"1\">"));
  EXPECT_TRUE(contains(ncx, "value=\"3\" id=\"page000005\" playOrder=\"3\">"));
  // The heading and the page of one clip both reach its record, the heading's class last.
  EXPECT_EQ(book3.clips[3].levelMask, 0x42u);
  EXPECT_EQ(book3.clips[3].page, 2);
  EXPECT_EQ(book3.clips[3].classIndex, 15);

  DaisyMaker::Options d202;
  d202.clips = 6;
  d202.headings = {{0, 1, "One", ""}};
  d202.pages = {{2, 1}};
  d202.noteRefSpans = {1, 4};
  d202.pageSpanClass = "Page-Normal pagenum";
  const auto book202 = DaisyMaker::write(root.hostPath("/f202"), d202);
  const std::string ncc = contentOf(book202.entryPath);
  EXPECT_TRUE(contains(ncc, "<span class=\"noteref\" id=\"nav000002\"><a href=\"part0001.smil#t000002\">1</a></span>"));
  // Three counts meet here: the label numbers the references, the span id numbers the entries of
  // the document, and the link numbers the clips. The second reference is the fourth entry and
  // stands at clip 4, so it links to t000005.
  EXPECT_TRUE(contains(ncc, "<span class=\"noteref\" id=\"nav000004\"><a href=\"part0001.smil#t000005\">2</a></span>"));
  EXPECT_TRUE(contains(ncc, "<span class=\"Page-Normal pagenum\" id=\"page000003\">"));
  // A note reference is no navigation point; its label still reaches the record.
  EXPECT_EQ(book202.clips[1].levelMask, 0u);
  EXPECT_EQ(book202.clips[1].label, "1");
  // The page still gets its bit although its span has another class than "page-normal".
  EXPECT_EQ(book202.clips[2].levelMask, 0x40u);
}

TEST(DaisyBookMaker, FiftyThousandClipsAreWrittenWhole)
{
  for (const auto version : {DaisyMaker::eDaisy202, DaisyMaker::eDaisy3}) {
    SCOPED_TRACE(version == DaisyMaker::eDaisy202 ? "DAISY 2.02" : "DAISY 3");
    cTempDeviceRoot root;
    DaisyMaker::Options options;
    options.version = version;
    options.clips = 50000;
    options.smilFiles = 500;
    options.audioFiles = 4;
    // A heading at every 100th clip makes 500 of them, with the four levels taken in turn; a page
    // at every 25th makes 2000.
    options.headings = DaisyMaker::spreadHeadings(options.clips, 100, {1, 2, 3, 2});
    options.pages = DaisyMaker::spreadPages(options.clips, 25);
    // Groups are refused in DAISY 3, so only the 2.02 book has them.
    if (version == DaisyMaker::eDaisy202) options.groups = DaisyMaker::spreadGroups(options.clips, 5000);
    const auto book = DaisyMaker::write(root.hostPath("/External Card/big"), options);

    size_t pars = 0;
    for (const std::string& path : book.xmlFiles) {
      const cXml xml(path);
      ASSERT_EQ(xml.error(), "");
      pars += xml.select("//*[name()='seq']/*[name()='par']").size();
    }
    // All XML files are searched, but only the SMIL files contribute pars.
    EXPECT_EQ(pars, 50000u);
    EXPECT_EQ(book.totalMs, 50000 * 1500);
    EXPECT_EQ(book.maxDepth, 3);
    const auto& last = book.clips.back();
    EXPECT_EQ(last.offsetMs, 49999 * 1500);
    // The last heading is number 499 counted from 0, and 499 mod 4 = 3 gives level 2 at clip
    // 49900. One step back is level 3 at 49800, and the nearest level 1 is number 496, at 49600.
    EXPECT_EQ(last.prev[0], 49600);  // headings at every 100th clip: levels 1, 2, 3, 2 in turn
    EXPECT_EQ(last.prev[1], 49900);
    EXPECT_EQ(last.prev[2], 49800);
    EXPECT_EQ(last.prev[6], 49975);
    // Four files of 12500 clips each: 49999 / 12500 gives index 3.
    EXPECT_EQ(last.audio, 3);
    EXPECT_EQ(book.clips[49900].label, "Heading 500");
    EXPECT_EQ(book.clips[49975].page, 2000);
  }
}
