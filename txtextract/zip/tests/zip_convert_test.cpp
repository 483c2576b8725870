// ConvertZip2Txt on DOCX, ODT and EPUB containers written by the tests.
#include "txtextract/zip/tests/office_fixtures.h"

#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zip_convert_test {

using namespace office_fixtures;

namespace {

// Device paths, as the exported function expects them; the temporary root maps them to files on
// the host.
constexpr const char* kSource = "/External Card/doc.zip";
constexpr const char* kText = "/Internal Card/RUNTIME/doc.txt";
// The interface takes three working files, but only this first one is expected to be written.
constexpr const char* kWork1 = "/Internal Card/RUNTIME/work1";
constexpr const char* kWork2 = "/Internal Card/RUNTIME/work2";
constexpr const char* kWork3 = "/Internal Card/RUNTIME/work3";

// The progress callback is a plain function pointer without a context argument, so what it records
// and when it cancels have to be globals.
std::vector<int> g_percents;
// The number of the progress call that cancels, counted from 1; 0 cancels nothing, because the
// count is at least 1 when it is compared.
int g_cancelAt = 0;

void recordProgress(int percent, unsigned char* cancel)
{
  // Each call must come with a cleared cancel byte, since the converter promises the host a 0
  // there.
  EXPECT_EQ(*cancel, 0);
  g_percents.push_back(percent);
  // The percentage is recorded first, so the cancelling call is itself counted and the list ends
  // up with exactly g_cancelAt entries.
  if (static_cast<int>(g_percents.size()) == g_cancelAt) *cancel = 1;
}

struct Result {
  int result;
  std::string text;
};

// Writes the container, converts it and reads the text back. The cancel setting is left alone, so
// a test that passes recordProgress must set g_cancelAt itself.
Result convert(const cTempDeviceRoot& root, const cZipMaker& zip, TxtProgressFn progress = nullptr)
{
  // Without this a text left by an earlier conversion in the same test could pass for the result
  // of this one.
  root.remove(kText);
  EXPECT_TRUE(zip.write(root.hostPath(kSource)));
  g_percents.clear();
  const int result = ConvertZip2Txt(kSource, kText, progress, kWork1, kWork2, kWork3);
  return {result, root.readFile(kText)};
}

Book threeChapters()
{
  // The navigation document is in the manifest but not in the spine, so its words must not appear
  // in the text.
  Book book;
  book.manifest =
      "<item id=\"nav\" href=\"Text/nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
      "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
      "<item id=\"c2\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
      "<item id=\"c3\" href=\"Text/ch3.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  // The spine's order, not the manifest's, is the reading order.
  book.spine = "<itemref idref=\"c3\"/>\n<itemref idref=\"c1\"/>\n<itemref idref=\"c2\" linear=\"yes\"/>\n";
  // The archive's order differs from the spine's as well, so neither the entries nor the manifest
  // can give the expected order by chance.
  book.files = {
      {"OEBPS/Text/nav.xhtml", chapter("Nav", "<nav epub:type=\"toc\"><ol><li><a href=\"ch1.xhtml\">One</a></li></ol></nav>")},
      {"OEBPS/Text/ch1.xhtml", chapter("One", "<h1 class=\"calibre1\">One</h1>\n<p class=\"calibre2\">First&nbsp;text.</p>")},
      {"OEBPS/Text/ch2.xhtml", chapter("Two", "<p>Second<br/>text &amp; more.</p>")},
      {"OEBPS/Text/ch3.xhtml", chapter("Three", "<p>\xD0\x90\xD1\x8F</p>")},
  };
  return book;
}

}  // namespace

// The main part is found without regard to letter case, but under no other name.
TEST(TxtExtractZip, DocxWithoutMimetypeInEitherLetterCase)
{
  const cTempDeviceRoot root;
  // Covers a word split over two runs, a line break inside a paragraph and an escaped ampersand.
  // The UTF-8 bytes D0 90 must come out as the single Windows-1251 byte C0, and each paragraph
  // ends with a line break.
  const std::string body = docxParagraph(docxRun("Hel") + docxRun("lo") + "<w:r><w:br/></w:r>" + docxRun("\xD0\x90")) +
                           docxParagraph(docxRun("World &amp; more"));
  for (const char* entry : {"word/document.xml", "Word/Document.xml"}) {
    SCOPED_TRACE(entry);
    const Result converted = convert(root, docx(body, entry));
    EXPECT_EQ(converted.result, 1);
    EXPECT_EQ(converted.text, "Hello\n\xC0\nWorld & more\n");
  }
  // The relationship in the fixture still names word/document.xml, and with no such entry the
  // conversion fails.
  EXPECT_EQ(convert(root, docx(body, "word/other.xml")).result, 0);
}

TEST(TxtExtractZip, OdtByItsStoredMimetype)
{
  const cTempDeviceRoot root;
  // The span lies in the middle of a word, so inline markup must not add a blank: "Par", "t" and "
  // one" become "Part one".
  const std::string text = "<text:h text:style-name=\"H1\" text:outline-level=\"1\">Title</text:h>"
                           "<text:p text:style-name=\"P1\">Par<text:span text:style-name=\"T1\">t</text:span> one</text:p>";
  Result converted = convert(root, odt(text));
  EXPECT_EQ(converted.result, 1);
  EXPECT_EQ(converted.text, "Title\nPart one\n");

  // The same text is refused when the mimetype is deflated, and next when it names a spreadsheet.
  EXPECT_EQ(convert(root, odt(text, false)).result, 0);
  EXPECT_EQ(convert(root, odt(text, true, "application/vnd.oasis.opendocument.spreadsheet")).result, 0);
  // The right type is in there, but behind 256 other characters. The entry is then 295 bytes long,
  // above the limit of 255, and must be refused before its content is searched.
  EXPECT_EQ(convert(root, odt(text, true, std::string(256, 'a') + "application/vnd.oasis.opendocument.text")).result, 0);
}

TEST(TxtExtractZip, EpubChaptersInSpineOrderWithProgressInEqualShares)
{
  const cTempDeviceRoot root;
  g_cancelAt = 0;
  // The text shows the order c3, c1, c2 and that chapters are appended with their own line breaks.
  // The non-breaking space in "First&nbsp;text." is expected as a plain space.
  const Result converted = convert(root, epub(threeChapters()), &recordProgress);
  EXPECT_EQ(converted.result, 1);
  EXPECT_EQ(converted.text, "\n\xC0\xFF\n\nOne\nFirst text.\n\nSecond\ntext & more.\n");
  // Each chapter: its extraction to half its share, its conversion to the whole.
  EXPECT_EQ(g_percents, (std::vector<int>{0, 16, 16, 33, 33, 50, 50, 66, 66, 83, 83, 100}));
}

// A chapter of zero bytes is no failure, and the book around it still converts.
TEST(TxtExtractZip, AnEmptyChapterStillTakesItsShare)
{
  const cTempDeviceRoot root;
  Book book;
  book.manifest = "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                  "<item id=\"c2\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  book.spine = "<itemref idref=\"c1\"/>\n<itemref idref=\"c2\"/>\n";
  book.files = {{"OEBPS/Text/ch1.xhtml", chapter("One", "<p>Text</p>")}, {"OEBPS/Text/ch2.xhtml", ""}};
  g_cancelAt = 0;
  const Result converted = convert(root, epub(book), &recordProgress);
  EXPECT_EQ(converted.result, 1);
  EXPECT_EQ(converted.text, "\nText\n");
  // The empty entry delivers no block, so extraction reports its end separately: (10000 + 5000) /
  // 200 = 75. The second 75 is the start of its conversion, which reports nothing further, so the
  // list does not reach 100.
  EXPECT_EQ(g_percents, (std::vector<int>{0, 25, 25, 50, 50, 75, 75}));
}

TEST(TxtExtractZip, EpubPackageAtTheRootOrInAFolder)
{
  struct Case {
    const char* packagePath;
    const char* chapterEntry;
    const char* href;
  };
  // The package's folder decides where an href leads: from "OPS/book/" the href
  // "../Text/ch1.xhtml" is the entry "OPS/Text/ch1.xhtml". The last two cases need the escapes and
  // the entity decoded and the fragment cut before the entry can be found.
  const Case cases[] = {
      {"content.opf", "ch1.xhtml", "ch1.xhtml"},
      {"OEBPS/content.opf", "OEBPS/ch1.xhtml", "ch1.xhtml"},
      {"OPS/book/package.opf", "OPS/Text/ch1.xhtml", "../Text/ch1.xhtml"},
      {"OEBPS/content.opf", "OEBPS/Text/chapter 1.xhtml", "Text/chapter%201.xhtml#start"},
      {"OEBPS/content.opf", "OEBPS/Text/a&b.xhtml", "Text/a&amp;b.xhtml"},
  };
  const cTempDeviceRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapterEntry);
    Book book;
    book.packagePath = c.packagePath;
    book.manifest = std::string("<item id=\"c1\" href=\"") + c.href + "\" media-type=\"application/xhtml+xml\"/>\n";
    book.spine = "<itemref idref=\"c1\"/>\n";
    book.files = {{c.chapterEntry, chapter("One", "<p>Text</p>")}};
    const Result converted = convert(root, epub(book));
    EXPECT_EQ(converted.result, 1);
    EXPECT_EQ(converted.text, "\nText\n");
  }
}

// Each package is written differently but means the same one-chapter book, so the expected text
// does not change.
TEST(TxtExtractZip, EpubPackagesAsOtherToolsWriteThem)
{
  struct Case {
    const char* name;
    std::string manifest;
    std::string spine;
    std::string manifestTag = "manifest";
    std::string spineTag = "spine";
  };
  // In the third case the letters "id" occur inside "video.xhtml" before the real attribute. In
  // the last one the spine also refers to an image, to an id that no item has and to the
  // navigation file; these are passed over and do not fail the book.
  const Case cases[] = {
      {"single quotes and blanks around =",
       "<item id = 'c1' href= 'Text/ch1.xhtml'\n media-type ='application/xhtml+xml'/>\n", "<itemref idref='c1' />\n"},
      {"prefixed elements", "<opf:item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
       "<opf:itemref idref=\"c1\"/>\n", "opf:manifest", "opf:spine"},
      {"an id inside another attribute's value first",
       "<item href=\"Text/video.xhtml\" media-type=\"image/png\" id=\"v\"/>\n"
       "<item href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\" id=\"c1\"/>\n",
       "<itemref idref=\"c1\"/>\n"},
      {"a longer name that ends like another",
       "<item data-id=\"x\" id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
       "<itemref idref=\"c1\"/>\n"},
      {"spine items without a text item are left out",
       "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
       "<itemref idref=\"cover\"/>\n<itemref idref=\"missing\"/>\n<itemref idref=\"c1\"/>\n<itemref idref=\"ncx\"/>\n"},
  };
  const cTempDeviceRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    book.manifest = c.manifest;
    book.spine = c.spine;
    book.manifestTag = c.manifestTag;
    book.spineTag = c.spineTag;
    // A prefix on the elements has to be declared on the package element, so its opening and
    // closing tags are changed together.
    if (c.manifestTag != "manifest") {
      book.packageOpen = "<opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\" version=\"2.0\">";
      book.packageClose = "</opf:package>";
    }
    book.files = {{"OEBPS/Text/ch1.xhtml", chapter("One", "<p>Text</p>")}};
    const Result converted = convert(root, epub(book));
    EXPECT_EQ(converted.result, 1);
    EXPECT_EQ(converted.text, "\nText\n");
  }
}

// The first chapter declares no encoding and is read as UTF-8; the second declares windows-1251,
// so its byte C0 stays as it is.
TEST(TxtExtractZip, ContainerXmlIsUtf8UntilItSaysOtherwise)
{
  const cTempDeviceRoot root;
  Book book;
  book.manifest = "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                  "<item id=\"c2\" href=\"c2.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  book.spine = "<itemref idref=\"c1\"/>\n<itemref idref=\"c2\"/>\n";
  book.files = {{"OEBPS/c1.xhtml", "<!DOCTYPE html>\n<html><body><p>\xD0\x90</p></body></html>"},
                {"OEBPS/c2.xhtml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><html><body>\xC0</body></html>"}};
  const Result converted = convert(root, epub(book));
  EXPECT_EQ(converted.result, 1);
  // Neither body holds a line break, so the two letters stand side by side: appending a chapter
  // adds no separator.
  EXPECT_EQ(converted.text, "\xC0\xC0");
}

TEST(TxtExtractZip, BrokenBooksGiveNothing)
{
  struct Case {
    const char* name;
    std::string manifest;
    std::string spine;
    bool chapterWritten;
  };
  // The faults are caught at different steps. An item without its media type or href, or a spine
  // item without its idref, stops the package scan; an empty spine and an href above the root both
  // leave the reading list empty; a chapter without an entry fails when it is looked up.
  const Case cases[] = {
      {"empty reading list", "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n", "", true},
      {"chapter entry missing", "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
       "<itemref idref=\"c1\"/>\n", false},
      {"item without a media type", "<item id=\"c1\" href=\"Text/ch1.xhtml\"/>\n", "<itemref idref=\"c1\"/>\n", true},
      {"text item without its href", "<item id=\"c1\" media-type=\"application/xhtml+xml\"/>\n", "<itemref idref=\"c1\"/>\n",
       true},
      {"spine item without its idref", "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
       "<itemref id=\"c1\"/>\n", true},
      {"href above the archive's root",
       "<item id=\"c1\" href=\"../../../../../Internal Card/RUNTIME/x.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
       "<itemref idref=\"c1\"/>\n", true},
  };
  const cTempDeviceRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    book.manifest = c.manifest;
    book.spine = c.spine;
    // Except where the absent chapter is the point, the file is written, so the failure must come
    // from the package.
    if (c.chapterWritten) book.files = {{"OEBPS/Text/ch1.xhtml", chapter("One", "<p>Text</p>")}};
    EXPECT_EQ(convert(root, epub(book)).result, 0);
  }

  // The package sits in its usual place, but without the container description nothing leads to
  // it.
  cZipMaker noContainer;
  noContainer.addStored("mimetype", "application/epub+zip").add("OEBPS/content.opf", package(threeChapters()));
  EXPECT_EQ(convert(root, noContainer).result, 0);
  // Here the description exists but names no package, and in the next archive it names one that
  // has no entry.
  cZipMaker noRootfile;
  noRootfile.addStored("mimetype", "application/epub+zip").add("META-INF/container.xml", "<container><rootfiles/></container>");
  EXPECT_EQ(convert(root, noRootfile).result, 0);
  cZipMaker noPackage;
  noPackage.addStored("mimetype", "application/epub+zip")
      .add("META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>");
  EXPECT_EQ(convert(root, noPackage).result, 0);

  // The leading signature alone does not make an archive, and a source that does not exist also
  // gives 0.
  root.writeFile(kSource, "PK\x03\x04 not an archive");
  EXPECT_EQ(ConvertZip2Txt(kSource, kText, nullptr, kWork1, kWork2, kWork3), 0);
  EXPECT_EQ(ConvertZip2Txt("/External Card/missing.zip", kText, nullptr, kWork1, kWork2, kWork3), 0);
}

// A cancel must give 0 at whichever step it comes.
TEST(TxtExtractZip, CancelStopsTheConversion)
{
  const cTempDeviceRoot root;
  // Calls 1 and 2 are the start and end of the first extraction, 4 is the end of the first
  // conversion and 6 the end of the second extraction. A cancel at a step's last report therefore
  // still counts.
  for (const int cancelAt : {1, 2, 4, 6}) {
    SCOPED_TRACE(cancelAt);
    g_cancelAt = cancelAt;
    EXPECT_EQ(convert(root, epub(threeChapters()), &recordProgress).result, 0);
    // No further progress call may follow the one that cancelled.
    EXPECT_EQ(static_cast<int>(g_percents.size()), cancelAt);
  }
  // The setting is global, so it is cleared to keep later tests from being cancelled.
  g_cancelAt = 0;
}

TEST(TxtExtractZip, OnlyTheCallersFilesAreWritten)
{
  const cTempDeviceRoot root;
  Book book = threeChapters();
  // Entry names that would climb out of a folder or name an absolute path are only names.
  book.files.push_back({"../../evil.xhtml", "x"});
  // The first of these entries is also in the manifest and the spine below, where its href leads
  // above the root from "OEBPS/". It is left out of the reading list while the other three
  // chapters still convert.
  book.files.push_back({"/tmp/evil.xhtml", "x"});
  book.manifest += "<item id=\"e\" href=\"../../evil.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  book.spine += "<itemref idref=\"e\"/>\n";
  EXPECT_EQ(convert(root, epub(book)).result, 1);

  // Lists every regular file under the device root, relative to it, so an unexpected file anywhere
  // below the root makes the comparison fail.
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.root())) {
    if (entry.is_regular_file()) written.insert(std::filesystem::relative(entry.path(), root.root()).string());
  }
  // The source was written by the test itself; the conversion adds just the text and the first
  // working file, and leaves the other two uncreated.
  EXPECT_EQ(written, (std::set<std::string>{"External Card/doc.zip", "Internal Card/RUNTIME/doc.txt",
                                            "Internal Card/RUNTIME/work1"}));
}

}  // namespace zip_convert_test
