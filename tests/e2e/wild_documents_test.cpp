// The text-document mode on documents as they are found on users' cards rather than as our
// own fixtures write them: an RTF in a Mac code page, an EPUB 3 whose poem stands in div
// blocks, an HTML page in KOI8-R that declares no charset, a DOCX whose part inflates to
// gigabytes, a document whose file name is not UTF-8, and an EPUB guide written by hand: its
// chapters without DOCTYPE or XHTML namespace, HTML's named characters in them, one broken.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/cZipMaker.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/inflating_docx.h"
#include "testsupport/pandoc_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace wild_documents_test {
namespace {

using namespace e2e_steps;

uint64_t treeSize(const fs::path& folder)
{
  uint64_t total = 0;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file(error)) total += entry.file_size(error);
  return total;
}

class DocumentsAsFound : public cTextDocumentsTest {};

TEST_F(DocumentsAsFound, AnRtfInTheMacRomanCodePageReadsItsOwnSentences)
{
  // As a Mac word processor saves it: the code page named once, every character above ASCII
  // as a Mac Roman byte escape (0xC7 and 0xC8 guillemets, 0xD1 an em dash, 0xC9 an ellipsis).
  writeFile("Mac.rtf",
            "{\\rtf1\\mac\\ansicpg10000\\cocoartf2639\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
            "{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\f0\\fs24 \\cf0 "
            "The sea is wide \\'d1 and deep.\\par\n\\'c7Sail on\\'c8, said the captain\\'c9\\par\n}");
  expectReadFromItsStart({"The sea is wide — and deep.", "«Sail on», said the captain…"});
}

TEST_F(DocumentsAsFound, AnEpubWhosePoemStandsInDivBlocksReadsItsBody)
{
  // Common e-book tools keep a poem's lines in div blocks; pandoc writes them so from HTML.
  const std::string html =
      "<html><head><title>Стихи</title></head><body>"
      "<p>Посвящается морю.</p>"
      "<div>Белеет парус одинокий.</div><div>В тумане моря голубом.</div><div>Что ищет он в краю далёком?</div>"
      "<p>Примечание автора.</p></body></html>";
  const std::string source = hostPath("poem.html");
  writeFile("poem.html", html);
  std::string error;
  ASSERT_TRUE(pandoc_write_from(source, "html", "epub3", hostPath("Парус.epub"), "--metadata title=Парус", &error))
      << error;
  fs::remove(source);
  expectReadFromItsStart({"Посвящается морю.", "Белеет парус одинокий.", "В тумане моря голубом.",
                          "Что ищет он в краю далёком?", "Примечание автора."});
}

TEST_F(DocumentsAsFound, AKoi8rPageWithoutACharsetReadsAsRussian)
{
  const std::string page =
      "<html><head><title>Новости</title></head><body><h1>Новости дня</h1>"
      "<p>Сегодня в городе прошёл сильный дождь.</p><p>Завтра обещают солнечную погоду.</p></body></html>";
  writeFile("Новости.html", iconvRecode("UTF-8", "KOI8-R", page));
  expectReadFromItsStart(
      {"Новости дня", "Сегодня в городе прошёл сильный дождь.", "Завтра обещают солнечную погоду."});
}

TEST_F(DocumentsAsFound, ADocxThatInflatesToGigabytesEndsAtOnceWithAnErrorAndLeavesTheCardAlone)
{
  constexpr uint64_t kCap = 256ull << 20;
  ASSERT_TRUE(write_inflating_docx(hostPath("Бомба.docx"), 10ull << 30));
  const fs::path runtime = m_vocamor.root.hostPath("/Internal Card/RUNTIME");
  const uint64_t before = treeSize(runtime);

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_CONVERSION_ERROR", std::chrono::seconds(20)), "");
  EXPECT_LE(treeSize(runtime), before + kCap);
  EXPECT_EQ(firstLine(m_vocamor.query("PRAGMA integrity_check")), "ok");
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE converted_size > 0")), "0");
  // Nothing is left running: Stop leaves the mode at once, and the next Play fails as fast.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_SYNTH", std::chrono::seconds(10)), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  EXPECT_NE(m_vocamor.spoken("MSGID_CONVERSION_ERROR", std::chrono::seconds(20)), "");
}

TEST_F(DocumentsAsFound, ADocumentWhoseNameIsNotUtf8OpensAndReads)
{
  // A name in KOI8-R bytes, as an old system left it on the card.
  writeFile("\xF0\xC9\xD3\xD8\xCD\xCF.txt",
            iconvRecode("UTF-8", "CP1251", "Письмо пришло из старого города. Его читают вслух.\r\n"));
  expectReadFromItsStart({"Письмо пришло из старого города.", "Его читают вслух."});
}

TEST_F(DocumentsAsFound, AnEpubGuideWrittenByHandReadsItsQuotesAndDashesAndGoesOnPastABrokenChapter)
{
  // As small tools and hand editors write a chapter: an XML declaration, html with only an
  // extension namespace, no DOCTYPE, HTML's named characters; the second chapter is broken.
  const auto chapter = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns:ext=\"http://example.org/ext\">\n<head>"
           "<title>Руководство</title></head>\n<body>\n" + body + "\n</body>\n</html>\n";
  };
  std::string manifest;
  std::string spine;
  for (const char* id : {"ch1", "ch2", "ch3"}) {
    manifest += std::string("<item id=\"") + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += std::string("<itemref idref=\"") + id + "\"/>";
  }
  cZipMaker zip;
  zip.addStored("mimetype", "application/epub+zip")
      .add("META-INF/container.xml",
           "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
           "</container>")
      .add("content.opf",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
           "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Руководство"
           "</dc:title><dc:language>ru</dc:language></metadata><manifest>" + manifest + "</manifest><spine>" + spine +
           "</spine></package>")
      .add("ch1.xhtml", chapter("<p>&laquo;Читалка&raquo; &ndash; программа для чтения книг.</p>\n"
                                "<p>Она открывает книги&nbsp;&mdash; в&nbsp;разных форматах.</p>"))
      .add("ch2.xhtml", chapter("<p>Сломанная <b>глава.</p></b>"))
      .add("ch3.xhtml", chapter("<p>Третья глава читается.</p>"));
  ASSERT_TRUE(zip.write(hostPath("Руководство.epub")));
  expectReadFromItsStart({"«Читалка» – программа для чтения книг.", "Она открывает книги\xC2\xA0— в\xC2\xA0разных форматах.",
                          "Третья глава читается."});
}

}  // namespace
}  // namespace wild_documents_test
