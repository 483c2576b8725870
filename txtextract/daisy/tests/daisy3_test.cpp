// DAISY 3 books converted through the export, the navigation file read back at its offsets.
#include "txtextract/daisy/ncx_classes.h"
#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <string>

namespace daisy3_test {

using namespace daisy_books;

namespace {

// A book of one SMIL file s1.smil with `pars` and the NCX `ncxContent`.
void writeOneSmilBook(const cBookRoot& root, const std::string& pars, const std::string& ncxContent)
{
  // The manifest and spine list one SMIL file, so the records of the navigation file come from
  // `pars` alone and in their order.
  root.put("book.opf", opfPackage(manifestOf(1), spineOf(1)));
  root.put("book.ncx", ncxContent);
  root.put("s1.smil", dtbSmil(pars));
}

// Par number i has the id "p<i>" and plays second i-1 to i of a.mp3. parsOf(2) gives p1 from 0s to
// 1s and p2 from 1s to 2s, so the link "s1.smil#p2" belongs to record 1: the record index is one
// less than the number in the id.
std::string parsOf(int count)
{
  std::string pars;
  for (int i = 1; i <= count; ++i)
    pars += dtbPar("p" + std::to_string(i), {"a.mp3", std::to_string(i - 1) + "s", std::to_string(i) + "s"});
  return pars;
}

}  // namespace

// The reference case: a complete book with chapters, a section, pages and two audio files, checked
// field by field. The tests below change one property each and check only what it affects.
TEST(Daisy3, NavigationFileMatchesTheBookByteByByte)
{
  const cBookRoot root;
  writeDaisy3Book(root);
  const cHostRecorder host;
  const Conversion conversion = convert(kOpfPath, kNavFile);
  ASSERT_EQ(conversion.result, 1) << conversion.error;
  EXPECT_TRUE(conversion.bufferUntouched);

  const cNavFile file = root.navFile();
  // A 512-byte header and then five records of 1020 bytes, 5612 bytes in all. Nothing may follow
  // the last record.
  ASSERT_EQ(file.size(), 512u + 5 * 1020);
  EXPECT_EQ(file.version(), 5);
  EXPECT_EQ(file.count(), 5);
  EXPECT_EQ(file.maxDepth(), 2);
  EXPECT_EQ(file.hasPages(), 1);
  EXPECT_EQ(file.hasGroups(), 0);
  // The clips of a.mp3 last 4000 ms and those of b.mp3 3000 ms.
  EXPECT_EQ(file.totalMs(), 7000);
  EXPECT_EQ(file.title(), "Book title");
  EXPECT_EQ(file.author(), "Book author");
  EXPECT_EQ(file.charset(), "UTF-8");
  file.expectReservedBytes();

  // Each row holds the audio file, the clip's begin and end, its start in the whole book, level
  // mask, class index, page, label, then the previous and next record for each level. Slot n of
  // the two lists belongs to bit n of the mask, so slot 6 goes with the page bit 0x40. Record 0
  // has next {3, 1, ..., 2}: the next chapter is record 3, the next section record 1, the next
  // page record 2. Record 3 begins at 0 in b.mp3 but at 4000 in the book.
  const std::vector<ExpectedRecord> expected = {
      {"a.mp3", 0, 1000, 0, 0x01, 14, 0, "Chapter 1", {-1, -1, -1, -1, -1, -1, -1, -1}, {3, 1, -1, -1, -1, -1, 2, -1}},
      {"a.mp3", 1000, 2500, 1000, 0x02, 15, 0, "Section 1.1", {0, -1, -1, -1, -1, -1, -1, -1}, {3, -1, -1, -1, -1, -1, 2, -1}},
      {"a.mp3", 2500, 4000, 2500, 0x40, 0, 1, "", {0, 1, -1, -1, -1, -1, -1, -1}, {3, -1, -1, -1, -1, -1, 4, -1}},
      {"b.mp3", 0, 2000, 4000, 0x01, 20, 0, "Appendix. Приложение", {0, 1, -1, -1, -1, -1, 2, -1}, {-1, -1, -1, -1, -1, -1, 4, -1}},
      {"b.mp3", 2000, 3000, 6000, 0x40, 0, 2, "", {3, 1, -1, -1, -1, -1, 2, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  expectRecords(file, expected);

  // Progress after the package, then before every record; a DAISY 3 book is never cancelled.
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_TRUE(host.stopAfterStart);
  EXPECT_TRUE(host.breakKinds.empty());
  // 10 comes after the package. The records then share the range from 20 to 100: with five of them
  // each step is 80 / 5 = 16, giving 20, 36, 52, 68 and 84.
  const std::vector<ProgressCall> progress = {{10, 100}, {20, 100}, {36, 100}, {52, 100}, {68, 100}, {84, 100}};
  EXPECT_EQ(host.progressCalls, progress);
}

// When the page target and the heading share both playOrder and clip, one record carries both.
// When the clips differ, each record keeps its own mark.
TEST(Daisy3, APageTargetKeepsTheNavigationPointOfItsPlayOrder)
{
  // A chapter that starts on a new page: tools give the page target the heading's playOrder.
  struct Case {
    const char* name;
    std::string pages;
    // 0 means that the page belongs to the second clip, so record 0 must stay a plain heading. The
    // checks below choose their expected masks by it.
    int32_t page;
  };
  const Case cases[] = {
      {"page on the heading's clip", pageTarget("1", "5", "s1.smil#p1"), 5},
      {"page on another clip", pageTarget("1", "5", "s1.smil#p2"), 0},
      {"two pages of one playOrder: the later one counts",
       pageTarget("1", "4", "s1.smil#p1") + pageTarget("1", "5", "s1.smil#p1"), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    writeOneSmilBook(root, parsOf(2), ncx(navPoint("n1", "chapter", "1", "Chapter", "s1.smil#p1"), c.pages));
    ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
    const cNavFile file = root.navFile();
    // 0x41 is the first level's bit 0x01 together with the page bit 0x40.
    EXPECT_EQ(file.levelMask(0), c.page != 0 ? 0x41u : 0x01u);
    EXPECT_EQ(file.label(0), "Chapter");
    EXPECT_EQ(file.classIndex(0), 14) << "the page goes first; the heading's class stays";
    EXPECT_EQ(file.page(0), c.page);
    // Record 1 is marked as a page only if the target points to p2; otherwise nothing links to it
    // and its mask is 0.
    EXPECT_EQ(file.levelMask(1), c.page != 0 ? 0u : 0x40u);
    // The page bit doesn't count as depth, so the one chapter gives 1 in every row.
    EXPECT_EQ(file.maxDepth(), 1);
    EXPECT_EQ(file.hasPages(), 1);
    file.expectLinksFollowLevels();
  }
}

// Seven levels of nesting against six level bits. The deepest point keeps its label and class but
// gets no bit, and the depth stays at 6.
TEST(Daisy3, APointSevenDeepHasNoLevel)
{
  std::string points;
  // Built from the inside out: the point of depth 7 is made first without children, and each
  // further round wraps what is there. Depth, playOrder and clip number are the same, so the point
  // of depth n lands in record n-1.
  for (int depth = 7; depth >= 1; --depth) {
    const std::string n = std::to_string(depth);
    points = navPoint("n" + n, "section", n, "Level " + n, "s1.smil#p" + n, points);
  }
  const cBookRoot root;
  writeOneSmilBook(root, parsOf(7), ncx(points));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  EXPECT_EQ(file.maxDepth(), 6);
  // Depths 1 to 6 take the bits 0x01 to 0x20. The next bit, 0x40, marks pages, so a seventh level
  // written there would read as a page.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(file.levelMask(i), 1u << i) << "record " << i;
  EXPECT_EQ(file.levelMask(6), 0u);
  EXPECT_EQ(file.label(6), "Level 7");
  EXPECT_EQ(file.classIndex(6), 15);
  file.expectLinksFollowLevels();
}

// A link that names only a SMIL file marks the first clip of that file and leaves its later clips
// alone. The link is written "S2.SMIL" for a file named s2.smil, so the match also has to ignore
// case.
TEST(Daisy3, ALinkWithoutFragmentAttachesToTheFirstClipOfItsFileOnly)
{
  const cBookRoot root;
  root.put("book.opf", opfPackage(manifestOf(2), spineOf(2)));
  // s1.smil gives records 0 and 1, s2.smil records 2 and 3.
  root.put("s1.smil", dtbSmil(parsOf(2)));
  // Pars without ids give clips without ids.
  root.put("s2.smil", dtbSmil("<par><audio src=\"b.mp3\" clipBegin=\"0s\" clipEnd=\"1s\"/></par>\n"
                              "<par><audio src=\"b.mp3\" clipBegin=\"1s\" clipEnd=\"2s\"/></par>\n"));
  root.put("book.ncx", ncx(navPoint("n1", "chapter", "1", "One", "s1.smil#p1") +
                           navPoint("n2", "chapter", "2", "Two", "S2.SMIL")));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  ASSERT_EQ(file.count(), 4);
  // Records 0 and 2 are the two linked clips. Record 3 has no id either, so a match by empty id
  // alone would wrongly mark it too.
  const uint32_t masks[] = {1, 0, 1, 0};
  const char* labels[] = {"One", "", "Two", ""};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(file.levelMask(i), masks[i]) << "record " << i;
    EXPECT_EQ(file.label(i), labels[i]) << "record " << i;
  }
}

// The NCX lies in nav/, so its link "../s1.smil#p2" climbs back to the book folder. Resolved
// against the package's folder it would leave the book and mark nothing.
TEST(Daisy3, LinksAreRelativeToTheNcxFolder)
{
  const cBookRoot root;
  root.put("book.opf", opfPackage(manifestOf(1, "nav/book.ncx"), spineOf(1)));
  root.put("s1.smil", dtbSmil(parsOf(2)));
  root.put("nav/book.ncx", ncx(navPoint("n1", "chapter", "1", "One", "../s1.smil#p2")));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  // The link names p2, which is record 1, so record 0 stays without a mark.
  EXPECT_EQ(file.levelMask(0), 0u);
  EXPECT_EQ(file.levelMask(1), 1u);
  EXPECT_EQ(file.label(1), "One");
}

// Labels such as "iv" or "A-1" are accepted for front and special pages and give page 0 with the
// page bit set. On a normal page the label "iv" fails the conversion instead, as the error tests
// show.
TEST(Daisy3, FrontAndSpecialPagesWithoutNumberArePagesWithoutNumber)
{
  const cBookRoot root;
  writeOneSmilBook(root, parsOf(3),
                   ncx("", pageTarget("1", "iv", "s1.smil#p1", "front") + pageTarget("2", "A-1", "s1.smil#p2", "special") +
                               pageTarget("3", "7", "s1.smil#p3")));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  // 0 stands for no number, so a reader has to tell a page by its mask and not by this field.
  const int32_t pages[] = {0, 0, 7};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(file.levelMask(i), 0x40u) << "record " << i;
    EXPECT_EQ(file.page(i), pages[i]) << "record " << i;
  }
  // There are no navigation points at all, and pages add no depth.
  EXPECT_EQ(file.maxDepth(), 0);
  EXPECT_EQ(file.hasPages(), 1);
  file.expectLinksFollowLevels();
}

// The value attribute is tried first. If it is missing or isn't a number, the label's text is
// used: with value "iv" and label "4" the page is 4.
TEST(Daisy3, ThePageNumberComesFromItsValueElseFromItsLabel)
{
  struct Case {
    const char* name;
    std::string target;
    int32_t page;
  };
  const Case cases[] = {
      {"value without class",
       "<pageTarget type=\"normal\" value=\"12\" playOrder=\"2\" id=\"t2\"><navLabel><text>12</text>"
       "<audio src=\"a.mp3\" clipBegin=\"0s\" clipEnd=\"1s\"/></navLabel><content src=\"s1.smil#p2\"/></pageTarget>\n",
       12},
      {"value over a label of other words",
       "<pageTarget type=\"normal\" value=\"7\" playOrder=\"2\"><navLabel><text>Page seven</text></navLabel>"
       "<content src=\"s1.smil#p2\"/></pageTarget>\n",
       7},
      {"label alone", "<pageTarget type=\"normal\" playOrder=\"2\"><navLabel><text>9</text></navLabel>"
                      "<content src=\"s1.smil#p2\"/></pageTarget>\n",
       9},
      {"roman value, figure label",
       "<pageTarget type=\"normal\" value=\"iv\" class=\"pagenum\" playOrder=\"2\"><navLabel><text>4</text></navLabel>"
       "<content src=\"s1.smil#p2\"/></pageTarget>\n",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    // The heading is on p1 and the target on p2 with a later playOrder, so the page is read from
    // record 1, free of any heading.
    writeOneSmilBook(root, parsOf(2), ncx(navPoint("n1", "chapter", "1", "Chapter", "s1.smil#p1"), c.target));
    ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
    const cNavFile file = root.navFile();
    EXPECT_EQ(file.levelMask(1), 0x40u);
    EXPECT_EQ(file.page(1), c.page);
    EXPECT_EQ(file.hasPages(), 1);
  }
}

// Without playOrder the order comes from the document: points One, One.One and Two, then the page
// target. The page is thus applied after the point Two, on the same clip.
TEST(Daisy3, PointsWithoutPlayOrderTakeTheirDocumentOrder)
{
  // The first edition's NCX: no playOrder at all, no namespace. Each point follows the key
  // before it, so the page target after a point of the same clip comes later and clears its
  // class, as a later point of the same playOrder would.
  const std::string points =
      "<navPoint id=\"n1\" class=\"chapter\"><navLabel><text>One</text></navLabel><content src=\"s1.smil#p1\"/>"
      "<navPoint id=\"n2\" class=\"section\"><navLabel><text>One.One</text></navLabel><content src=\"s1.smil#p2\"/>"
      "</navPoint></navPoint>\n"
      "<navPoint id=\"n3\" class=\"chapter\"><navLabel><text>Two</text></navLabel><content src=\"s1.smil#p3\"/></navPoint>\n";
  // It points to p3, the clip of "Two", so that one record has to take a heading and a page.
  const std::string pages = "<pageTarget type=\"normal\" value=\"3\"><navLabel><text>3</text></navLabel>"
                            "<content src=\"s1.smil#p3\"/></pageTarget>\n";
  std::string content = ncx(points, pages);
  // Strips the namespace from what ncx() wrote. The string must match its output to the letter,
  // leading space included; if it isn't found, replace throws and the test fails.
  content.replace(content.find(" xmlns=\"http://www.daisy.org/z3986/2005/ncx/\""),
                  std::string(" xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"").size(), "");
  const cBookRoot root;
  writeOneSmilBook(root, parsOf(3), content);
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  EXPECT_EQ(file.maxDepth(), 2);
  const uint32_t masks[] = {0x1, 0x2, 0x41};
  const char* labels[] = {"One", "One.One", "Two"};
  // "Two" has the class chapter, index 14, but the page applied after it leaves 0. With a shared
  // playOrder, as in APageTargetKeepsTheNavigationPointOfItsPlayOrder, the page goes first and 14
  // remains.
  const int32_t classes[] = {14, 15, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(file.levelMask(i), masks[i]) << "record " << i;
    EXPECT_EQ(file.label(i), labels[i]) << "record " << i;
    EXPECT_EQ(file.classIndex(i), classes[i]) << "record " << i;
  }
  EXPECT_EQ(file.page(2), 3);
  file.expectLinksFollowLevels();
}

// The NCX is item 1 of the manifest. With its id changed, only the media type is left to find it
// by.
TEST(Daisy3, TheNcxIsFoundByItsMediaTypeWhenItsIdIsAnother)
{
  const cBookRoot root;
  std::vector<ManifestItem> items = manifestOf(1);
  items[1].id = "toc";
  root.put("book.opf", opfPackage(items, spineOf(1)));
  root.put("book.ncx", ncx(navPoint("n1", "chapter", "1", "One", "s1.smil#p1")));
  root.put("s1.smil", dtbSmil(parsOf(1)));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  EXPECT_EQ(root.navFile().label(0), "One");
}

// Such items are passed over and the rest of the book is converted. An NCX outside the book, by
// contrast, fails the conversion.
TEST(Daisy3, SpineItemsReachingOutsideTheBookAreSkipped)
{
  const cBookRoot root;
  // The outside file exists and is a valid SMIL file, so it is left out because of its place and
  // not because it can't be opened.
  root.writeFile("/External Card/other.smil", dtbSmil(parsOf(1)));
  std::vector<ManifestItem> items = manifestOf(1);
  // Both items name the same file, one through ".." and one by its absolute path.
  items.push_back({"out", "../other.smil", "application/smil"});
  items.push_back({"abs", "/External Card/other.smil", "application/smil"});
  // The outside items stand before and after s1, so a skipped item must neither end the spine nor
  // shift what follows.
  root.put("book.opf", opfPackage(items, {"out", "s1", "abs"}));
  root.put("book.ncx", ncx(""));
  root.put("s1.smil", dtbSmil(parsOf(2)));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  // Only the two clips of s1.smil count. Each outside item would have added one more.
  EXPECT_EQ(root.navFile().count(), 2);
  EXPECT_EQ(root.navFile().file(0), "/External Card/book/a.mp3");
}

TEST(Daisy3, TheDcPrefixMayBeDeclaredOnThePackage)
{
  const cBookRoot root;
  writeDaisy3Book(root);
  // This metadata uses dc:Title without declaring the prefix, which alone fails the conversion.
  // The replace of length 0 below inserts the declaration before the unique-identifier attribute,
  // on the package element itself.
  std::string package = opfPackage(manifestOf(2), spineOf(2),
                                   "<dc-metadata>\n<dc:Title>Book title</dc:Title>\n</dc-metadata>\n");
  package.replace(package.find("unique-identifier"), 0, "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" ");
  root.put("book.opf", package);
  const Conversion conversion = convert(kOpfPath, kNavFile);
  EXPECT_EQ(conversion.result, 1) << conversion.error;
}

// The encoding is stored as it is spelled, "utf-8" staying in small letters. Without a declared
// encoding the field is empty; no default is filled in.
TEST(Daisy3, TheCharsetIsTheNcxsDeclaredEncoding)
{
  struct Case {
    std::string declaration;
    std::string charset;
  };
  const Case cases[] = {{"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "utf-8"},
                        {"<?xml version=\"1.0\"?>", ""},
                        {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    const cBookRoot root;
    std::string content = ncx(navPoint("n1", "chapter", "1", "One", "s1.smil#p1"));
    // Swaps everything before the first newline, so it relies on ncx() writing the XML declaration
    // alone on the first line. In the last row the content then begins with the newline.
    content.replace(0, content.find('\n'), c.declaration);
    writeOneSmilBook(root, parsOf(1), content);
    ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
    EXPECT_EQ(root.navFile().charset(), c.charset);
  }
}

// The labels of a point are joined with ". ". If the empty one took part, the result would begin
// with a stray separator, ". One. Two".
TEST(Daisy3, EmptyLabelsAreLeftOutOfTheJoinedLabel)
{
  const cBookRoot root;
  writeOneSmilBook(root, parsOf(1),
                   ncx("<navPoint id=\"n1\" class=\"chapter\" playOrder=\"1\">\n<navLabel><text></text></navLabel>\n"
                       "<navLabel><text>One</text><audio src=\"x.mp3\"/></navLabel>\n<navLabel><text>Two</text></navLabel>\n"
                       "<content src=\"s1.smil#p1\"/>\n</navPoint>\n"));
  ASSERT_EQ(convert(kOpfPath, kNavFile).result, 1);
  EXPECT_EQ(root.navFile().label(0), "One. Two");
}

// The index is the position in this list counted from 1, and 0 means an unknown class. Case and
// spaces count, so "Chapter" and "chapter " are both unknown.
TEST(Daisy3, ClassesAreToldExactly)
{
  // The order matters, as the index is what the navigation file stores: chapter is 14, section 15
  // and appendix 20, the numbers expected in the tests above. Moving an entry would change the
  // meaning of files already written.
  const char* classes[] = {"title",        "jacket",      "front",        "title-page",    "copyright-page",
                           "acknowledgments", "prolog",   "introduction", "dedication",    "foreword",
                           "preface",      "print-toc",   "part",         "chapter",       "section",
                           "sub-section",  "minor-head",  "bibliography", "glossary",      "appendix",
                           "index",        "index-category"};
  for (int i = 0; i < 22; ++i) EXPECT_EQ(daisy_ncx_class_index(classes[i]), i + 1) << classes[i];
  EXPECT_EQ(daisy_ncx_class_index("Chapter"), 0);
  EXPECT_EQ(daisy_ncx_class_index("chapter "), 0);
  EXPECT_EQ(daisy_ncx_class_index(""), 0);
}

}  // namespace daisy3_test
