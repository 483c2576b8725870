// ODT documents through the conversion front: the container's mimetype, what is stored of
// headings, lists, tables, spaces, sections, links and notes, broken containers, a user stop,
// and a document written by pandoc.
#include "documents/convrows/tests/converter_fixture.h"
#include "documents/sax/tests/sax_rows_expect.h"

#include "app/keyboard/kbd_codes.h"
#include "documents/ODT/cDocZipArchive.h"
#include "documents/ODT/tests/inflating_zip.h"
#include "testsupport/cZipMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace converter_test;
using sax_test::ExpectedRow;
using sax_test::expectRows;

namespace {

constexpr const char* kMimetype = "application/vnd.oasis.opendocument.text";

std::string odtContent(const std::string& text)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\">"
         "<office:body><office:text>" + text + "</office:text></office:body></office:document-content>";
}

class cOdtConvertTest : public cConverterTest {
protected:
  std::string writeOdt(const cZipMaker& zip)
  {
    const std::string path = "/External Card/doc.odt";
    EXPECT_TRUE(zip.write(m_root.hostPath(path)));
    return path;
  }

  std::string writeOdt(const std::string& body)
  {
    return writeOdt(cZipMaker().addStored("mimetype", kMimetype).add("content.xml", odtContent(body)));
  }
};

TEST_F(cOdtConvertTest, ParagraphsAreStoredHeadingsAreNot)
{
  const struct {
    const char* name;
    std::string body;
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"a heading is dropped, paragraphs with spans kept",
       "<text:h text:outline-level=\"1\">Заголовок</text:h><text:p>Первый <text:span>абзац</text:span>. Ещё.</text:p>",
       {{1, "Первый абзац.", 1, 0, 0}, {2, "Ещё.", 0, 0, 0}}},
      {"lists and table cells",
       "<text:list><text:list-item><text:p>Пункт один.</text:p></text:list-item></text:list>"
       "<table:table><table:table-row><table:table-cell><text:p>Ячейка.</text:p></table:table-cell>"
       "</table:table-row></table:table>",
       {{1, "Пункт один.", 1, 0, 0}, {2, "Ячейка.", 1, 0, 0}}},
      {"spaces, tabs and line breaks written as elements part the words",
       "<text:p>раз<text:s text:c=\"3\"/>два<text:tab/>три<text:line-break/>четыре</text:p>",
       {{1, "раз два три четыре", 1, 0, 0}}},
      {"sections count",
       "<text:section text:name=\"s1\"><text:p>Внутри раздела.</text:p></text:section><text:p>Снаружи.</text:p>",
       {{1, "Внутри раздела.", 1, 1, 1}, {2, "Снаружи.", 1, 1, 0}}},
      {"a LibreOffice footnote and comment are read after the paragraph they stand in, its text whole",
       "<text:p>До сноски<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
       "<text:note-body><text:p>Текст сноски.</text:p></text:note-body></text:note> и после неё."
       "<office:annotation><dc:creator>Автор</dc:creator><dc:date>2024-05-01T10:00:00</dc:date>"
       "<text:p>Замечание.</text:p></office:annotation></text:p><text:p>Дальше.</text:p>",
       {{1, "До сноски и после неё.", 1, 0, 0},
        {2, "Текст сноски.", 1, 0, 0},
        {3, "Замечание.", 1, 0, 0},
        {4, "Дальше.", 1, 0, 0}}},
      {"a paragraph in a text frame still parts the paragraph around it",
       "<text:p>До рамки<draw:frame><draw:text-box><text:p>Подпись.</text:p></draw:text-box></draw:frame> после."
       "</text:p>",
       {{1, "До рамки", 1, 0, 0}, {2, "Подпись.", 1, 0, 0}, {3, "после.", 1, 0, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert(writeOdt(c.body)), 0) << c.name;
    expectRows(rows(), c.rows, c.name);
  }
}

// A link's words belong to its sentence wherever it stands; a footnote's citation is left out
// and its body read after the paragraph, so that the sentence around it stays whole.
TEST_F(cOdtConvertTest, ALinksWordsStayInTheirSentenceANoteCitationDoesNot)
{
  const std::string link = "xlink:type=\"simple\" text:style-name=\"Internet_20_link\" "
                           "text:visited-style-name=\"Visited_20_Internet_20_Link\" xlink:href=";
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> texts;
  } cases[] = {
      {"a link in the middle",
       "<text:p text:style-name=\"P1\">Лицензия <text:a " + link + "\"https://creativecommons.org\">Creative "
       "Commons</text:a> разрешает копии.</text:p>",
       {"Лицензия Creative Commons разрешает копии."}},
      {"a link as the subject at the start",
       "<text:p><text:a " + link + "\"https://calibre-ebook.com/\">Calibre</text:a> is an e-book management tool.</text:p>",
       {"Calibre is an e-book management tool."}},
      {"a link at the end",
       "<text:p>Licensed under a <text:a " + link + "\"https://cc.org\">Creative Commons license</text:a>.</text:p>",
       {"Licensed under a Creative Commons license."}},
      {"spans and a space element inside the link",
       "<text:p>Читайте <text:a " + link + "\"#c2\"><text:span text:style-name=\"T1\">вторую</text:span><text:s/>"
       "главу</text:a> потом.</text:p>",
       {"Читайте вторую главу потом."}},
      {"a footnote's citation left out in the middle of a sentence, an endnote at its end",
       "<text:p>Книга<text:note text:id=\"ftn1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
       "<text:note-body><text:p text:style-name=\"Footnote\">Первая сноска.</text:p><text:p>Её второй абзац.</text:p>"
       "</text:note-body></text:note> вышла в 2006 году.<text:note text:id=\"ftn2\" text:note-class=\"endnote\">"
       "<text:note-citation text:label=\"*\">*</text:note-citation><text:note-body><text:p>Концевая <text:a " + link +
       "\"https://x.org\">ссылка</text:a>.</text:p></text:note-body></text:note></text:p><text:p>Дальше.</text:p>",
       {"Книга вышла в 2006 году.", "Первая сноска.", "Её второй абзац.", "Концевая ссылка.", "Дальше."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert(writeOdt(c.body)), 0) << c.name;
    EXPECT_EQ(texts(), c.texts) << c.name;
  }
}

TEST_F(cOdtConvertTest, OnlyAnOdtContainerIsConverted)
{
  const std::string content = odtContent("<text:p>Текст.</text:p>");
  const struct {
    const char* name;
    cZipMaker zip;
    int result;
  } cases[] = {
      {"mimetype ending in a line feed", cZipMaker().addStored("mimetype", std::string(kMimetype) + "\n").add("content.xml", content), 6},
      {"another document type",
       cZipMaker().addStored("mimetype", "application/vnd.oasis.opendocument.spreadsheet").add("content.xml", content), 6},
      {"no mimetype", cZipMaker().add("content.xml", content), 6},
      {"a mimetype too long for any type", cZipMaker().addStored("mimetype", std::string(300, 'a')).add("content.xml", content), 6},
      {"no content.xml", cZipMaker().addStored("mimetype", kMimetype).add("styles.xml", content), 3},
      {"content.xml not well-formed",
       cZipMaker().addStored("mimetype", kMimetype).add("content.xml", content.substr(0, content.size() - 30)), 3},
      {"a deflated mimetype is read too", cZipMaker().add("mimetype", kMimetype).add("content.xml", content), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert(writeOdt(c.zip)), c.result) << c.name;
    EXPECT_EQ(texts(), c.result == 0 ? std::vector<std::string>{"Текст."} : std::vector<std::string>{}) << c.name;
  }
}

// A document whose container or content cannot be read failed to convert; it is no document
// of another format: an empty file, a file that is no archive, an archive cut short, a missing
// file, and a content.xml that inflates past the converter's limit (a zip bomb), which is
// refused without its text being kept.
TEST_F(cOdtConvertTest, AnUnreadableContainerOrContentIsAConversionError)
{
  std::string whole;
  ASSERT_TRUE(cZipMaker()
                  .addStored("mimetype", kMimetype)
                  .add("content.xml", odtContent("<text:p>Текст.</text:p>"))
                  .write(m_root.hostPath("/External Card/whole.odt")));
  whole = m_root.readFile("/External Card/whole.odt");
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
  std::string block;
  while (block.size() < (1u << 20) - 100) block += "<text:p>Строка за строкой, страница за страницей.</text:p>";
  const uint32_t blocks = static_cast<uint32_t>(cDocZipArchive::kMaxEntrySize / block.size()) + 8;
  ASSERT_TRUE(inflating_zip::write(m_root.hostPath("/External Card/bomb.odt"), {{"mimetype", kMimetype}}, "content.xml",
                                   head, block, blocks, "</office:text></office:body></office:document-content>"));
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"empty", writeDocument("empty.odt", "")},
      {"not an archive", writeDocument("plain.odt", "Просто текст, не архив.")},
      {"cut short", writeDocument("cut.odt", whole.substr(0, whole.size() / 2))},
      {"missing", "/External Card/missing.odt"},
      {"zip bomb", "/External Card/bomb.odt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert(c.path), 3) << c.name;
    EXPECT_TRUE(rows().empty()) << c.name;
  }
}

TEST_F(cOdtConvertTest, AStopRollsEverythingBack)
{
  const std::string path = writeOdt("<text:p>Один.</text:p><text:p>Два.</text:p>");
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(convert(path), 1);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(kbd_pending_key(), 0);
}

TEST_F(cOdtConvertTest, ADocumentWrittenByPandocReadsBack)
{
  const std::string path = pandocDocument("pandoc.odt",
                                          "# Глава первая\n\nМороз и солнце. День чудесный!\n\n"
                                          "- Ещё ты дремлешь, друг прелестный.\n\n## Часть вторая\n\n"
                                          "| Пора | красавица |\n|---|---|\n| проснись. | Открой |\n",
                                          "odt");
  ASSERT_EQ(convert(path), 0);
  EXPECT_EQ(paragraphStarts(), (std::vector<std::string>{"Мороз и солнце.", "Ещё ты дремлешь, друг прелестный.",
                                                         "Пора", "красавица", "проснись.", "Открой"}));
  EXPECT_EQ(texts().size(), 7u);
}

TEST_F(cOdtConvertTest, ABookWithLinksAndANoteWrittenByPandocReadsTheLinksAndTheNoteOnce)
{
  const std::string path = pandocDocument("pandoc.odt", sax_test::kLinksAndNoteMarkdown, "odt");
  ASSERT_EQ(convert(path), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Лицензия Creative Commons разрешает копии.",
                                                "Текст сноски.", "Calibre читает книги."}));
}

}  // namespace
