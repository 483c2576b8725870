// EPUB books through the conversion front: where the package and the chapters are found, the
// spine's order and media types, ids and sections across chapters, hrefs as URLs, the layouts
// of Calibre, Sigil and pandoc, links and note references, broken books, a user stop, and
// progress over many chapters.
#include "documents/EPUB/EPUB_Parser.h"
#include "documents/convrows/tests/converter_fixture.h"
#include "documents/sax/tests/sax_rows_expect.h"

#include "app/keyboard/kbd_codes.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "testsupport/cZipMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace converter_test;
using sax_test::ExpectedRow;
using sax_test::expectRows;

namespace {

std::string container(const std::string& fullPath)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"" + fullPath + "\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>";
}

// A package of EPUB 2 form; `manifest` and `spine` are the elements' contents.
std::string package(const std::string& manifest, const std::string& spine)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"uid\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Книга</dc:title></metadata>"
         "<manifest>" + manifest + "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>";
}

// The default type is the one the parser accepts for chapters, so a test names a type only to have
// the item ignored. The values are not escaped, so a quote or ampersand must come already written
// as an entity.
std::string item(const std::string& id, const std::string& href, const std::string& type = "application/xhtml+xml")
{
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}

// extra is put right after the closing quote of idref, so it must begin with a space, as "
// linear=\"no\"" does.
std::string itemref(const std::string& id, const std::string& extra = std::string())
{
  return "<itemref idref=\"" + id + "\"" + extra + "/>";
}

// An XHTML 1.1 chapter, which may use HTML's named characters without declaring them.
std::string chapter(const std::string& body)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Глава</title></head><body>" + body +
         "</body></html>";
}

cZipMaker book(const std::string& opfPath, const std::string& opf)
{
  cZipMaker zip;
  // The parser does not read mimetype; it stands first and uncompressed as the EPUB container
  // format asks. Chapters are chained on by the caller, and one it leaves out is a chapter missing
  // from the archive.
  zip.addStored("mimetype", "application/epub+zip").add("META-INF/container.xml", container(opfPath)).add(opfPath, opf);
  return zip;
}

// Adds EPUB writing and a page check to the common converter fixture. Each book goes to the same
// path, so a case must be converted before the next one is written.
class cEpubConvertTest : public cConverterTest {
protected:
  std::string writeEpub(const cZipMaker& zip)
  {
    const std::string path = "/External Card/book.epub";
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
    // The archive is written through the host path, while the converter is given the device path.
    EXPECT_TRUE(zip.write(m_root.hostPath(path)));
    return path;
  }

  // The first page's start and the page count; -1 when the database has no pages.
  int pageCount()
  {
    cSentenceDb db;
    if (!db.open(kDbPath)) return -1;
    int32_t offset = -1;
    int32_t count = 0;
    const int found = db.offsetOfPage(1, offset, count);
    db.close();
    // A page must be found and begin at offset 0; any other answer gives -1, which fails the
    // callers' checks for at least one page.
    return found == 1 && offset == 0 ? count : -1;
  }
};

// Converts one small book per case and compares the rows it leaves. Items are picked by media
// type, not by file extension: h.html of type text/html is ignored, while index_split_000.html is
// read because its item says XHTML. An idref without an item, such as nothere, is passed over.
// Chapters without text to read, such as the Calibre title page or Sigil's contents list, use up
// no id, so the next row is still 2.
TEST_F(cEpubConvertTest, TheSpinesChaptersAreStoredInOrder)
{
  // The heading and the words beside the paragraph give no row, so this chapter yields one
  // sentence. The spine puts it first although the manifest and the archive list it second, which
  // is why its sentence has id 2 and the other chapter starts at 3.
  const std::string two = chapter("<h1>Заголовок</h1><div>Текст вне абзаца.<p>Первая глава.</p></div>");
  // For the href with escapes the folder is "OPS/pkg/": the fragment is cut, %20 becomes a space
  // and ".." drops pkg, giving "OPS/Text/Глава 1.xhtml". From "OPS/", "../../evil.xhtml" drops OPS
  // and then has nothing left to drop, so it is refused. Ids with quotes match because both sides
  // are compared after the XML parser has decoded &quot;.
  const struct {
    const char* name;
    cZipMaker zip;
    // Each row is an id, a text, a flag that is 1 for the first sentence of a paragraph, the
    // running number of its section and the section's depth; the last two are 0 outside sections.
    // In the sections case the nested section is number 2 at depth 2, and the next chapter's
    // section is number 3 at depth 1, since the count does not restart.
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"package in a folder, first id 2, ids run on",
       book("OEBPS/content.opf", package(item("c1", "Text/one.xhtml") + item("c2", "Text/two.xhtml"),
                                         itemref("c2") + itemref("c1")))
           .add("OEBPS/Text/one.xhtml", chapter("<p>Вторая глава. Её конец.</p>"))
           .add("OEBPS/Text/two.xhtml", two),
       {{2, "Первая глава.", 1, 0, 0}, {3, "Вторая глава.", 1, 0, 0}, {4, "Её конец.", 0, 0, 0}}},
      {"package at the root, linear=no converted in spine order",
       book("content.opf", package(item("a", "a.xhtml") + item("b", "b.xhtml"),
                                   itemref("a", " linear=\"no\"") + itemref("b")))
           .add("a.xhtml", chapter("<p>Обложка.</p>"))
           .add("b.xhtml", chapter("<p>Текст.</p>")),
       {{2, "Обложка.", 1, 0, 0}, {3, "Текст.", 1, 0, 0}}},
      {"only XHTML items are chapters",
       book("content.opf", package(item("h", "h.html", "text/html") + item("x", "x.xhtml") +
                                       item("d", "d.xml", "application/x-dtbook+xml") + item("i", "i.png", "image/png"),
                                   itemref("h") + itemref("x") + itemref("d") + itemref("i") + itemref("nothere")))
           .add("h.html", chapter("<p>HTML.</p>"))
           .add("x.xhtml", chapter("<p>XHTML.</p>"))
           .add("d.xml", chapter("<p>DTBook.</p>")),
       {{2, "XHTML.", 1, 0, 0}}},
      {"hrefs are URLs: escapes, fragments and .. resolved",
       book("OPS/pkg/book.opf", package(item("g", "../Text/%D0%93%D0%BB%D0%B0%D0%B2%D0%B0%201.xhtml#start") +
                                            item("n", "./Text/../../Text/next.xhtml"),
                                        itemref("g") + itemref("n")))
           .add("OPS/Text/Глава 1.xhtml", chapter("<p>Глава один.</p>"))
           .add("OPS/Text/next.xhtml", chapter("<p>Глава два.</p>")),
       {{2, "Глава один.", 1, 0, 0}, {3, "Глава два.", 1, 0, 0}}},
      {"an href that leaves the archive is skipped",
       book("OPS/book.opf", package(item("e", "../../evil.xhtml") + item("s", "/OPS/safe.xhtml"),
                                    itemref("e") + itemref("s")))
           .add("evil.xhtml", chapter("<p>Чужое.</p>"))
           .add("OPS/safe.xhtml", chapter("<p>Своё.</p>")),
       {{2, "Своё.", 1, 0, 0}}},
      {"a package written with prefixes, an id with quotes",
       book("content.opf",
            "<?xml version=\"1.0\"?><opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
            "<opf:manifest><opf:item id=\"a'b&quot;c\" href=\"q.xhtml\" media-type=\"application/xhtml+xml\"/>"
            "</opf:manifest><opf:spine><opf:itemref idref=\"a'b&quot;c\"/></opf:spine></opf:package>")
           .add("q.xhtml", chapter("<p>Найдено.</p>")),
       {{2, "Найдено.", 1, 0, 0}}},
      {"sections run on across chapters, named characters read",
       book("content.opf", package(item("a", "a.xhtml") + item("b", "b.xhtml"), itemref("a") + itemref("b")))
           .add("a.xhtml", chapter("<section><p>Раз&nbsp;&mdash; два.</p><section><p>Три.</p></section></section>"))
           .add("b.xhtml", chapter("<section><p>Четыре.</p></section>")),
       {{2, "Раз\xC2\xA0\xE2\x80\x94 два.", 1, 1, 1}, {3, "Три.", 1, 2, 2}, {4, "Четыре.", 1, 3, 1}}},
      {"a Calibre book",
       book("content.opf", package(item("titlepage", "titlepage.xhtml") + item("html1", "index_split_000.html") +
                                       item("ncx", "toc.ncx", "application/x-dtbncx+xml"),
                                   itemref("titlepage") + itemref("html1")))
           .add("titlepage.xhtml", chapter("<div class=\"calibre\"><svg xmlns=\"http://www.w3.org/2000/svg\"/></div>"))
           .add("index_split_000.html",
                "<?xml version='1.0' encoding='utf-8'?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                "<title>Unknown</title></head><body class=\"calibre\"><div class=\"calibre1\">"
                "<p class=\"calibre2\">Абзац\nв две строки.</p><p class=\"calibre2\"><span>Второй.</span></p>"
                "</div></body></html>"),
       {{2, "Абзац\nв две строки.", 1, 0, 0}, {3, "Второй.", 1, 0, 0}}},
      {"a Sigil EPUB 3 book",
       book("OEBPS/content.opf",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><package version=\"3.0\" unique-identifier=\"BookId\" "
            "xmlns=\"http://www.idpf.org/2007/opf\"><metadata/><manifest>" +
                item("Section0001.xhtml", "Text/Section0001.xhtml") +
                "<item id=\"nav.xhtml\" href=\"Text/nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
                "</manifest><spine>" + itemref("nav.xhtml", " linear=\"no\"") + itemref("Section0001.xhtml") +
                "</spine></package>")
           .add("OEBPS/Text/nav.xhtml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol><li>"
                "<a href=\"Section0001.xhtml\">Глава</a></li></ol></nav></body></html>")
           .add("OEBPS/Text/Section0001.xhtml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title></title></head><body>"
                "<h1>Глава</h1><p>Сноска<a epub:type=\"noteref\" href=\"#n1\">1</a> здесь.</p></body></html>"),
       {{2, "Сноска здесь.", 1, 0, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert(writeEpub(c.zip)), 0) << c.name;
    expectRows(rows(), c.rows, c.name);
    EXPECT_GE(pageCount(), 1) << c.name;
  }
}

// Covers a failure at each step of the parser: container, rootfile, full-path, package, chapter
// list and chapters. The front answers 3 with no rows in each case, so the message is what tells
// them apart.
TEST_F(cEpubConvertTest, ABookThatCannotBeReadWholeFails)
{
  const std::string opf = package(item("a", "a.xhtml") + item("b", "b.xhtml"), itemref("a") + itemref("b"));
  const struct {
    const char* name;
    cZipMaker zip;
    // Start of the expected message, or null where it is not checked: for the missing package it
    // begins with the package's own path.
    const char* error;
  } cases[] = {
      {"no container", cZipMaker().add("content.opf", opf), "META-INF/container.xml not found in "},
      {"no rootfile",
       cZipMaker().add("META-INF/container.xml",
                       "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles/></container>"),
       "rootfile element not found in "},
      {"no full-path",
       cZipMaker().add("META-INF/container.xml",
                       "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                       "<rootfile media-type=\"application/oebps-package+xml\"/></rootfiles></container>"),
       "full-path attribute empty or not found in <rootfile> "},
      {"no package", cZipMaker().add("META-INF/container.xml", container("OEBPS/content.opf")), nullptr},
      {"no XHTML chapter", book("content.opf", package(item("c", "c.css", "text/css"), itemref("c"))), "Playlist empty for "},
      {"no chapter in the archive", book("content.opf", opf), "Content file not found in "},
      {"every chapter broken or missing",
       book("content.opf", opf).add("a.xhtml", chapter("<p>А.</i></p>")), "Parse error "},
      {"a package not well-formed", book("content.opf", opf.substr(0, 120)), "Parse error "},
  };
  // With two bad chapters the first in the spine gives the message: in the broken case that is the
  // parse error of a.xhtml, although b.xhtml is missing too. The package cut to 120 bytes ends
  // inside its start tag, so it has no root to read.
  for (const auto& c : cases) {
    const std::string path = writeEpub(c.zip);
    EXPECT_EQ(convert(path), 3) << c.name;
    EXPECT_TRUE(rows().empty()) << c.name;
    if (c.error == nullptr) continue;
    // convert returns a code alone, so the parser is run again directly on the same file to read
    // its message.
    EPUB_Parser parser(path, kDbPath);
    EXPECT_NE(parser.run(), EPUB_Parser::eDone) << c.name;
    // rfind from position 0 can match at the start only, so this is a prefix test; the rest of the
    // message holds the path and, for parse errors, the XML library's own text.
    EXPECT_EQ(parser.errorText().rfind(c.error, 0), 0u) << c.name << ": " << parser.errorText();
  }
  EXPECT_EQ(convert(writeDocument("text.epub", "Не архив.")), 3);
}

// No progress callback is passed here, so the stop comes from the pending key alone. The
// conversion returns 1 and leaves no rows, not even those of the first paragraph.
TEST_F(cEpubConvertTest, AStopRollsEverythingBack)
{
  const std::string path = writeEpub(book("content.opf", package(item("a", "a.xhtml"), itemref("a")))
                                         .add("a.xhtml", chapter("<p>Один.</p><p>Два.</p>")));
  const struct {
    int key;
    // Stop is used up by ending the conversion, so nothing is left pending; the joystick key also
    // ends it but stays for whoever reads the keyboard next.
    int pendingAfter;
  } cases[] = {{eScanStop, 0}, {eScanJoystickRight, eScanJoystickRight}};
  for (const auto& c : cases) {
    kbd_init();
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(convert(path), 1) << c.key;
    EXPECT_TRUE(rows().empty()) << c.key;
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter) << c.key;
  }
}

// Every report the converter makes; asks to stop at call `stopAt` (1-based; 0 never).
struct EpubProgressLog {
  std::vector<int> values;
  size_t stopAt = 0;
  // Static because the converter takes a plain function pointer; the log itself travels through
  // context.
  static int callback(int percent, void* context)
  {
    auto* self = static_cast<EpubProgressLog*>(context);
    self->values.push_back(percent);
    // The value is stored before the count is compared, so stopAt 1 stops at the first call, and 0
    // never matches because the size is at least 1.
    return self->values.size() == self->stopAt ? 1 : 0;
  }
};

// A book of many small chapters of equal size, as split by some tools (one per poem or page).
cZipMaker manyChapters(int count)
{
  std::string manifest;
  std::string spine;
  for (int i = 0; i < count; ++i) {
    const std::string id = "c" + std::to_string(i);
    manifest += item(id, "Text/" + id + ".xhtml");
    spine += itemref(id);
  }
  cZipMaker zip = book("OEBPS/content.opf", package(manifest, spine));
  for (int i = 0; i < count; ++i) {
    const std::string name = "OEBPS/Text/c" + std::to_string(i) + ".xhtml";
    // Counting from 100000 keeps six digits in each number, so the chapters have the same length
    // in bytes and weigh the same in the progress. One sentence each means one row per chapter.
    zip.add(name, chapter("<p>Глава " + std::to_string(100000 + i) + ".</p>"));
  }
  return zip;
}

// The conversion reports how much of the book's chapters it has read, so that the progress said
// follows the work; the hundred waits for the pages and indexes (99 stands for it until then); a
// stop asked through the report cancels.
TEST_F(cEpubConvertTest, ProgressFollowsTheChaptersRead)
{
  // With 2000 equal chapters a percent is 20 chapters, so no whole percent is jumped over: chapter
  // 20 brings 20 * 100 / 2000 = 1, and the 19 after it repeat that percent and are not reported.
  constexpr int kChapters = 2000;
  const std::string path = writeEpub(manyChapters(kChapters));
  EpubProgressLog progress;
  ASSERT_EQ(convert(path, EpubProgressLog::callback, &progress), 0);
  EXPECT_EQ(rows().size(), static_cast<size_t>(kChapters));
  std::vector<int> percents;
  for (int value : progress.values)
    if (value >= 0) percents.push_back(value);
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 99);
  // Equal chapters: every whole percent is passed on the way, each once (the last read held at 99).
  for (int percent = 1; percent <= 98; ++percent)
    EXPECT_EQ(std::count(percents.begin(), percents.end(), percent), 1) << percent;
  // The parser reports a change to 99 after chapter 1980 and a change to 100 after the last. The
  // second reaches the callback as 99 too, which makes two.
  EXPECT_EQ(std::count(percents.begin(), percents.end(), 99), 2);

  EpubProgressLog stopping;
  // About half the calls of the full run, so the stop falls inside the book.
  stopping.stopAt = progress.values.size() / 2;
  EXPECT_EQ(convert(path, EpubProgressLog::callback, &stopping), 1);
  // No call may follow the one that asked to stop.
  EXPECT_EQ(stopping.values.size(), stopping.stopAt);
  EXPECT_TRUE(rows().empty());
}

// A block's own text is a paragraph only while no paragraph stands directly beside it. In the
// quotation both "Вне." and "После." are dropped because of the p element between them. In the
// last case "До." is read, as a div follows it, but "После." is lost once the inner paragraph has
// passed. A line break starts a new sentence within the same paragraph, hence flag 0 for "Вторая
// строка.". The term of the definition list gives no row, while its definition does.
TEST_F(cEpubConvertTest, ABlockWithoutParagraphsIsAParagraphTextBesideParagraphsIsNot)
{
  const struct {
    const char* name;
    std::string body;
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"a poem's lines in divs",
       "<div class=\"line-block\">Первая строка.<br />\nВторая строка.</div><div>Третья строка.</div>",
       {{2, "Первая строка.", 1, 0, 0}, {3, "Вторая строка.", 0, 0, 0}, {4, "Третья строка.", 1, 0, 0}}},
      {"list items, a definition and preformatted text",
       "<ul><li>Пункт один.</li><li>Пункт два.</li></ul><dl><dt>Термин</dt><dd>Определение.</dd></dl>"
       "<pre>Строка кода.</pre>",
       {{2, "Пункт один.", 1, 0, 0}, {3, "Пункт два.", 1, 0, 0}, {4, "Определение.", 1, 0, 0},
        {5, "Строка кода.", 1, 0, 0}}},
      {"a quotation of paragraphs is read by its paragraphs",
       "<blockquote>Вне.<p>Цитата.</p>После.</blockquote>", {{2, "Цитата.", 1, 0, 0}}},
      {"headings and link text stay out, nested blocks each a paragraph",
       "<section><div><h2>Заголовок</h2>Текст<a href=\"#n1\">1</a> дальше.<div>Внутри.</div></div></section>",
       {{2, "Текст дальше.", 1, 1, 1}, {3, "Внутри.", 1, 1, 1}}},
      {"text before a nested block is read, text after a paragraph beside it is not",
       "<div>До.<div><p>Абзац.</p></div>После.</div>", {{2, "До.", 1, 0, 0}, {3, "Абзац.", 1, 0, 0}}},
  };
  for (const auto& c : cases) {
    const cZipMaker zip = book("content.opf", package(item("c", "c.xhtml"), itemref("c"))).add("c.xhtml", chapter(c.body));
    EXPECT_EQ(convert(writeEpub(zip)), 0) << c.name;
    expectRows(rows(), c.rows, c.name);
  }
}

// An EPUB 3 chapter as Sigil and Calibre write it: the epub namespace declared for note
// references and asides.
std::string chapter3(const std::string& body)
{
  // The epub prefix must be declared here, or epub:type in a body would use an unbound prefix. The
  // title in the head is not expected among the texts.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>Guide</title></head><body>" + body + "</body></html>";
}

// A link's words belong to its sentence wherever it stands; only note references (and a
// note's link back to its reference) are left out, the note read where the book keeps it.
TEST_F(cEpubConvertTest, ALinksWordsStayInTheirSentenceANoteReferenceDoesNot)
{
  // Note references are told by epub:type, by role or by class, and a type may be one word of a
  // list, as in "biblioref noteref". Links back from a note are left out likewise: doc-backlink,
  // footnote-back and _idFootnoteAnchor. What stays must join up: "Раз1, два[2]." reads "Раз,
  // два." without its references, and the tab before "Вторая." is gone.
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> texts;
  } cases[] = {
      {"a link in the middle", "<p>Лицензия <a href=\"https://creativecommons.org\">Creative Commons</a> разрешает копии.</p>",
       {"Лицензия Creative Commons разрешает копии."}},
      {"a link as the subject at the start",
       "<p class=\"calibre1\"><a href=\"https://calibre-ebook.com\" class=\"calibre3\">Calibre</a> is an e-book "
       "management tool.</p>",
       {"Calibre is an e-book management tool."}},
      {"a link at the end", "<p>Licensed under a <a href=\"https://cc.org\">Creative Commons license</a>.</p>",
       {"Licensed under a Creative Commons license."}},
      {"inline markup inside the link",
       "<p>Читайте <a href=\"ch2.xhtml\"><em>вторую</em> <span class=\"b\"><strong>главу</strong></span></a> "
       "потом.</p>",
       {"Читайте вторую главу потом."}},
      {"a note reference left out, the note read in its aside",
       "<p>Книга вышла в 2006 году.<a epub:type=\"noteref\" href=\"#fn1\" id=\"fnref1\"><sup>1</sup></a> "
       "<a href=\"https://calibre-ebook.com\">Calibre</a> растёт.</p>"
       "<aside epub:type=\"footnote\" id=\"fn1\"><p>Сначала иначе.</p></aside>",
       {"Книга вышла в 2006 году.", "Calibre растёт.", "Сначала иначе."}},
      {"note references by role, among other types, and pandoc's link back from the note",
       "<p>Раз<a href=\"#fn1\" class=\"footnote-ref\" role=\"doc-noteref\"><sup>1</sup></a>, два<a "
       "epub:type=\"biblioref noteref\" href=\"#fn2\">[2]</a>.</p><section epub:type=\"footnotes\"><ol>"
       "<li id=\"fn1\" epub:type=\"footnote\"><p>Первая.<a href=\"#fnref1\" class=\"footnote-back\" "
       "role=\"doc-backlink\">\xE2\x86\xA9\xEF\xB8\x8E</a></p></li></ol></section>",
       {"Раз, два.", "Первая."}},
      {"EPUB 2 note references as pandoc and InDesign mark them",
       "<p>Раз<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\"><sup>1</sup></a>, два<a "
       "class=\"_idFootnoteLink _idGenColorInherit\" href=\"#footnote-001\">2</a>.</p><div class=\"footnotes\"><ol>"
       "<li id=\"fn1\"><p>Первая.<a href=\"#fnref1\" class=\"footnote-back\">\xE2\x86\xA9\xEF\xB8\x8E</a></p></li>"
       "</ol></div><div class=\"_idFootnote\"><p><a class=\"_idFootnoteAnchor _idGenColorInherit\" "
       "href=\"#footnote-001-backlink\">2</a>\tВторая.</p></div>",
       {"Раз, два.", "Первая.", "Вторая."}},
      {"a table of contents' links stay out of the text", "<nav epub:type=\"toc\"><ol><li><a href=\"c.xhtml\">Глава</a>"
       "</li></ol></nav><p>Текст.</p>", {"Текст."}},
  };
  for (const auto& c : cases) {
    const cZipMaker zip = book("OEBPS/content.opf", package(item("c", "Text/c.xhtml"), itemref("c")))
                              .add("OEBPS/Text/c.xhtml", chapter3(c.body));
    EXPECT_EQ(convert(writeEpub(zip)), 0) << c.name;
    EXPECT_EQ(texts(), c.texts) << c.name;
  }
}

TEST_F(cEpubConvertTest, ABookWrittenByPandocReadsBack)
{
  const std::string path = pandocDocument("pandoc.epub",
                                          "# Глава первая\n\nМороз и солнце. День чудесный!\n\n"
                                          "Ещё ты дремлешь, друг прелестный.\n\n## Часть вторая\n\n"
                                          "Пора, красавица, проснись.\n",
                                          "epub", "--metadata title=Стихи");
  ASSERT_EQ(convert(path), 0);
  // The text starts in section 2, so number 1 is already taken before the first chapter's section.
  // The second-level heading opens section 3 at depth 2. "День чудесный!" has flag 0, being the
  // second sentence of its paragraph.
  const std::vector<ExpectedRow> expected = {
      {2, "Мороз и солнце.", 1, 2, 1},
      {3, "День чудесный!", 0, 2, 1},
      {4, "Ещё ты дремлешь, друг прелестный.", 1, 2, 1},
      {5, "Пора, красавица, проснись.", 1, 3, 2},
  };
  expectRows(rows(), expected, "pandoc");
  EXPECT_EQ(pageCount(), 1);
}

// pandoc marks note references by epub:type in EPUB 3 and by class alone in EPUB 2.
TEST_F(cEpubConvertTest, ABookWithLinksAndANoteWrittenByPandocReadsTheLinksAndTheNoteOnce)
{
  for (const char* format : {"epub2", "epub3"}) {
    const std::string path = pandocDocument("pandoc.epub", sax_test::kLinksAndNoteMarkdown, format,
                                            "--metadata title=Справка");
    ASSERT_EQ(convert(path), 0) << format;
    // The outer parentheses keep the commas of the list from being read as separate macro
    // arguments.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Лицензия Creative Commons разрешает копии.", "Calibre читает книги.",
                                                 "Текст сноски."}))
        << format;
  }
}

// A chapter as small tools and hand editors write it: an XML declaration, then html with at
// most an extension namespace, no DOCTYPE, HTML's named characters as they please.
std::string bareChapter(const std::string& body, const std::string& html = "<html xmlns:ext=\"http://example.org/ext\">")
{
  // html must be a complete start tag, as nothing is added to it; one without attributes gives a
  // chapter with no namespace at all.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + html + "<head><title>Глава</title></head><body>" + body +
         "</body></html>";
}

// Chapters read alike whatever DOCTYPE and namespaces they declare or leave out: HTML's named
// characters become the characters they name, numeric ones too, an unknown name stays as it
// is written; paragraphs, line breaks, links and note references read as in any chapter.
TEST_F(cEpubConvertTest, NamedCharactersAreKnownWithOrWithoutADoctype)
{
  // UTF-8 for «Книга» and an en dash, what &laquo;, &raquo; and &ndash; of the first case must
  // turn into.
  const std::string laquoRaquoNdash = "\xC2\xAB\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0\xC2\xBB \xE2\x80\x93";
  // Names are case-sensitive: &laquo; is known, &Laquo; is not and stays as text. A name declared
  // in the chapter's own DOCTYPE, &author;, works beside the HTML ones. In the Latin-1 case &shy;
  // leaves nothing behind, so the sentence ends in "™.". The three Windows-1251 letters must come
  // out as "Мир" in UTF-8, with the named quotes around them.
  const struct {
    const char* name;
    std::string xhtml;
    // A hex escape takes every hex digit that follows it, so the expected texts close the literal
    // after \xA0 or \xAC and open a new one before a digit: "\xA0" "2010".
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"no DOCTYPE, an extension namespace only",
       bareChapter("<p>&laquo;Книга&raquo; &ndash; руководство.</p>"),
       {{2, laquoRaquoNdash + " руководство.", 1, 0, 0}}},
      {"no DOCTYPE, no namespace, no declaration",
       "<html><body><p>Раз&nbsp;&mdash; два, &copy;&nbsp;2010&hellip;</p></body></html>",
       {{2, "Раз\xC2\xA0\xE2\x80\x94 два, \xC2\xA9\xC2\xA0" "2010\xE2\x80\xA6", 1, 0, 0}}},
      {"numeric references beside named ones",
       bareChapter("<p>&#171;Да&#xBB;&nbsp;&mdash; &#8470;&#x00A0;5.</p>"),
       {{2, "\xC2\xAB\xD0\x94\xD0\xB0\xC2\xBB\xC2\xA0\xE2\x80\x94 \xE2\x84\x96\xC2\xA0" "5.", 1, 0, 0}}},
      {"an unknown name stays as written",
       bareChapter("<p>Знак &foo; и &Laquo; остаются &amp; &lt;тег&gt;.</p>"),
       {{2, "Знак &foo; и &Laquo; остаются & <тег>.", 1, 0, 0}}},
      {"Latin-1 letters, Greek and symbols under the XHTML 1.1 DOCTYPE",
       chapter("<p>Caf&eacute; &Ouml;l &alpha;&Omega; &euro;5 &rarr; &trade;&shy;.</p>"),
       {{2, "Caf\xC3\xA9 \xC3\x96l \xCE\xB1\xCE\xA9 \xE2\x82\xAC" "5 \xE2\x86\x92 \xE2\x84\xA2.", 1, 0, 0}}},
      {"HTML5's DOCTYPE without an identifier",
       chapter3("<p>&laquo;Три&raquo;&hellip;</p>"), {{2, "\xC2\xAB\xD0\xA2\xD1\x80\xD0\xB8\xC2\xBB\xE2\x80\xA6", 1, 0, 0}}},
      {"a DOCTYPE with an internal subset of its own",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE html [<!ENTITY author \"Пушкин\">]>\n<html><body>"
       "<p>&author;&nbsp;&ndash; поэт.</p></body></html>",
       {{2, "Пушкин\xC2\xA0\xE2\x80\x93 поэт.", 1, 0, 0}}},
      {"a byte-order mark, comments and an instruction before the root",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- &nbsp; сделано вручную -->\n"
       "<?xml-stylesheet href=\"a.css\"?>\n<html><body><p>Один&nbsp;&mdash; два.</p></body></html>",
       {{2, "Один\xC2\xA0\xE2\x80\x94 два.", 1, 0, 0}}},
      {"a Windows-1251 chapter",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<html><body><p>&laquo;\xCC\xE8\xF0&raquo;</p></body></html>",
       {{2, "\xC2\xAB\xD0\x9C\xD0\xB8\xD1\x80\xC2\xBB", 1, 0, 0}}},
      {"without the XHTML namespace: line breaks, links, note references and sections",
       bareChapter("<section><div>Строка один.<br/>Строка два.</div><p>Читайте <a href=\"c2.xhtml\">главу</a>"
                   "&nbsp;&mdash; сноска<a class=\"footnote-ref\" href=\"#n1\">1</a> здесь.</p>"
                   "<h2>Заголовок</h2></section>", "<html>"),
       {{2, "Строка один.", 1, 1, 1}, {3, "Строка два.", 0, 1, 1},
        {4, "Читайте главу\xC2\xA0\xE2\x80\x94 сноска здесь.", 1, 1, 1}}},
  };
  for (const auto& c : cases) {
    const cZipMaker zip = book("OEBPS/content.opf", package(item("c", "Text/c.xhtml"), itemref("c")))
                              .add("OEBPS/Text/c.xhtml", c.xhtml);
    EXPECT_EQ(convert(writeEpub(zip)), 0) << c.name;
    expectRows(rows(), c.rows, c.name);
  }
}

// A chapter that does not parse keeps the rows it gave before its error and costs only
// itself: the book goes on with the next chapter, ids and sections running on, and opens.
TEST_F(cEpubConvertTest, ABrokenChapterCostsOnlyItself)
{
  const std::string opf = package(item("a", "a.xhtml") + item("b", "b.xhtml") + item("c", "c.xhtml"),
                                  itemref("a") + itemref("b") + itemref("c"));
  const struct {
    const char* name;
    std::string second;  // empty: the chapter is missing from the archive
    // In the first case "Два А." is kept, the paragraph with the stray end tag is lost and "Два
    // В." is not reached, so the last chapter gets id 4. In the second the two sections opened
    // before the error stay counted, which makes the last chapter's section number 3, but closing
    // the broken document brings the depth back, so it is 1 and not 3.
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"broken in its middle",
       bareChapter("<p>Два А.</p><p>Два Б.</i></p><p>Два В.</p>"),
       {{2, "Один.", 1, 0, 0}, {3, "Два А.", 1, 0, 0}, {4, "Три.", 1, 1, 1}}},
      {"broken inside a section, a note reference and a paragraph",
       bareChapter("<section><section><p>Два<a class=\"footnote-ref\" href=\"#n\">1 &#0; </a></p></section></section>"),
       {{2, "Один.", 1, 0, 0}, {3, "Три.", 1, 3, 1}}},
      {"cut off", "<?xml version=\"1.0\"?>\n<html><body><p>Два.</p><p>Обры",
       {{2, "Один.", 1, 0, 0}, {3, "Два.", 1, 0, 0}, {4, "Три.", 1, 1, 1}}},
      {"missing", "", {{2, "Один.", 1, 0, 0}, {3, "Три.", 1, 1, 1}}},
  };
  for (const auto& c : cases) {
    cZipMaker zip = book("content.opf", opf);
    zip.add("a.xhtml", chapter("<p>Один.</p>")).add("c.xhtml", chapter("<section><p>Три.</p></section>"));
    // Without the entry, b stays in the manifest and the spine, so the parser looks for it and
    // fails to read it.
    if (!c.second.empty()) zip.add("b.xhtml", c.second);
    // The answer is 0 in spite of the bad chapter, because the parser gives up a book for its
    // chapters only if no row was stored.
    EXPECT_EQ(convert(writeEpub(zip)), 0) << c.name;
    expectRows(rows(), c.rows, c.name);
    EXPECT_GE(pageCount(), 1) << c.name;
  }
}

}  // namespace
