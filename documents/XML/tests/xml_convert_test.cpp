// The XML converter as the front runs it: DocBook paragraphs, the runs of flat Word XML
// packages, long paragraphs cut at full stops, other XML stored as nothing, rejected XML (malformed,
// empty, an entity bomb) a conversion error, stops at every point of the work, and hostile documents.
#include "documents/convrows/tests/converter_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "app/text/cu_convert.h"
#include "app/utils/filename_speech.h"
#include "documents/tokenizer/ru_sent_tokenize.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace converter_test;

namespace {

// Every report the converter makes; asks to stop at call `stopAt` (1-based; 0 never).
struct ProgressLog {
  std::vector<int> values;
  size_t stopAt = 0;
  static int callback(int percent, void* context)
  {
    auto* self = static_cast<ProgressLog*>(context);
    self->values.push_back(percent);
    return self->values.size() == self->stopAt ? 1 : 0;
  }
};

const char* const kDocBookHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" "
    "\"http://www.oasis-open.org/docbook/xml/4.1.2/docbookx.dtd\">\n";

std::string docBook(const std::string& body) { return kDocBookHead + std::string("<article>\n") + body + "</article>\n"; }

// A flat Word package as Word writes it ("Word XML Document"), the document part among others
// and its w prefix declared in the middle of the declarations.
std::string flatWord(const std::string& paragraphs, bool withDocumentPart = true)
{
  std::string out =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
      "<?mso-application progid=\"Word.Document\"?>\n"
      "<pkg:package xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\">\n"
      "<pkg:part pkg:name=\"/_rels/.rels\" pkg:contentType=\"application/vnd.openxmlformats-package.relationships+xml\">"
      "<pkg:xmlData><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships></pkg:xmlData></pkg:part>\n";
  if (withDocumentPart) {
    out +=
        "<pkg:part pkg:name=\"/word/document.xml\" "
        "pkg:contentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\">\n"
        "<pkg:xmlData>\n"
        "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">\n"
        "<w:body>\n" +
        paragraphs +
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>\n"
        "</w:body>\n</w:document>\n</pkg:xmlData>\n</pkg:part>\n";
  }
  out +=
      "<pkg:part pkg:name=\"/word/styles.xml\" pkg:contentType=\"application/xml\"><pkg:xmlData>"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:style w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style><w:p><w:r><w:t>Стиль.</w:t></w:r></w:p>"
      "</w:styles></pkg:xmlData></pkg:part>\n"
      "</pkg:package>\n";
  return out;
}

std::string run(const std::string& text, bool bold = false)
{
  return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}

std::string wordParagraph(const std::string& runs) { return "<w:p w14:paraId=\"1A2B3C4D\">" + runs + "</w:p>\n"; }

std::string utf16le(const std::u16string& text)
{
  std::string out("\xFF\xFE", 2);
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// What every stored document keeps: ids 1, 2, 3 ..., each offset the UTF-16 length of all
// the text before it, the first row starting a paragraph, no section fields.
void expectConsistentRows(const std::vector<Row>& rows)
{
  int32_t offset = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_EQ(rows[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(rows[i].offset, offset);
    EXPECT_EQ(rows[i].section, 0);
    EXPECT_EQ(rows[i].depth, 0);
    int32_t units = 0;
    EXPECT_EQ(cSentenceDb::sanitizeUtf8(rows[i].text, units), rows[i].text);
    offset += units;
  }
  if (!rows.empty()) {
    EXPECT_EQ(rows.front().p, 1);
  }
}

// A host path as a file URL that libxml2 accepts (the card's folder name holds a blank).
std::string fileUrl(const std::string& hostPath)
{
  std::string url = "file://";
  for (char c : hostPath) url += c == ' ' ? std::string("%20") : std::string(1, c);
  return url;
}

class XmlConvertTest : public cConverterTest {
protected:
  // A DocBook document as pandoc writes it (DocBook 4.5).
  std::string pandocDocBook(const std::string& name, const std::string& markdown)
  {
    return pandocDocument(name, markdown, "docbook4");
  }
};

struct DocumentCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> texts;
  std::vector<std::string> paragraphStarts;
};

// Hand-written DocBook and flat Word documents and what they store.
TEST_F(XmlConvertTest, DocBookParasAndWordRunsBecomeParagraphs)
{
  const DocumentCase cases[] = {
      {"docbook_section",
       docBook("<section><title>Глава</title>\n"
               "<para>Первый абзац. Второе предложение.</para>\n"
               "<para>Текст <emphasis>выделение</emphasis> после.</para>\n"
               "<para>Третий\tабзац\r\n  с переводами строк.</para>\n"
               "</section>\n"),
       {"Первый абзац.", "Второе предложение.", "Текст после.", "Третий абзац с переводами строк."},
       {"Первый абзац.", "Текст после.", "Третий абзац с переводами строк."}},
      {"docbook_nested_and_empty",
       docBook("<chapter><para/><para>   </para><sect1><para>Внутри.</para></sect1>"
               "<itemizedlist><listitem><para>Пункт списка.</para></listitem></itemizedlist></chapter>\n"),
       {"Внутри.", "Пункт списка."},
       {"Внутри.", "Пункт списка."}},
      {"docbook_cp1251",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
       "<!DOCTYPE book PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"docbookx.dtd\">\n"
       "<book><para>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0.</para></book>\n",
       {"Привет, мир."},
       {"Привет, мир."}},
      {"docbook_utf16",
       utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
               u"<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\">\n"
               u"<article><para>Смайлик \U0001F600 здесь. Дальше.</para></article>\n"),
       {"Смайлик \U0001F600 здесь.", "Дальше."},
       {"Смайлик \U0001F600 здесь."}},
      {"docbook_html_entities",
       docBook("<para>&laquo;Да&raquo;&nbsp;&mdash; &#8470;&nbsp;5, &foo;.</para>\n"),
       {"\xC2\xAB\xD0\x94\xD0\xB0\xC2\xBB\xC2\xA0\xE2\x80\x94 \xE2\x84\x96\xC2\xA0" "5, &foo;."},
       {"\xC2\xAB\xD0\x94\xD0\xB0\xC2\xBB\xC2\xA0\xE2\x80\x94 \xE2\x84\x96\xC2\xA0" "5, &foo;."}},
      // Every run is a paragraph of its own, whatever paragraph holds it.
      {"word_two_runs",
       flatWord(wordParagraph(run("Обычный текст. ") + run("Жирный текст.", true)) +
                wordParagraph(run("Второй абзац."))),
       {"Обычный текст.", "Жирный текст.", "Второй абзац."},
       {"Обычный текст.", "Жирный текст.", "Второй абзац."}},
      {"word_blank_and_empty_runs",
       flatWord(wordParagraph(run("  ") + "<w:r><w:t/></w:r>" + run("Одно. Два.")) + "<w:p/>\n" +
                "<w:tbl><w:tr><w:tc>" + wordParagraph(run("В таблице.")) + "</w:tc></w:tr></w:tbl>\n"),
       {"Одно.", "Два.", "В таблице."},
       {"Одно.", "В таблице."}},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = writeDocument(std::string(c.label) + ".xml", c.bytes);
    ASSERT_EQ(convert(path), 0);
    EXPECT_EQ(texts(), c.texts);
    EXPECT_EQ(paragraphStarts(), c.paragraphStarts);
    expectConsistentRows(rows());
  }
}

TEST_F(XmlConvertTest, PandocDocBookReadsItsParagraphs)
{
  const std::string path = pandocDocBook("pandoc.xml",
                                            "# Заголовок\n\n"
                                            "Первый абзац. Второе *предложение* здесь.\n\n"
                                            "Третий абзац.\n\n"
                                            "## Раздел\n\n"
                                            "- пункт один.\n- пункт два.\n");
  ASSERT_EQ(convert(path), 0);
  // Titles are no paras; what an emphasis holds is not part of its para.
  EXPECT_EQ(paragraphStarts(), (std::vector<std::string>{"Первый абзац.", "Третий абзац.", "пункт один.", "пункт два."}));
  const std::vector<std::string> stored = texts();
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[1].find("предложение"), std::string::npos);
  EXPECT_NE(stored[1].find("здесь."), std::string::npos);
  expectConsistentRows(rows());
}

// Anything but a DocBook 4 document or a flat package with a Word document part parses
// and stores nothing, and the conversion counts as done. A document type without a public
// identifier is no DocBook either (it once ended the program).
TEST_F(XmlConvertTest, OtherXmlStoresNothing)
{
  const std::pair<const char*, std::string> cases[] = {
      {"plain_para", "<root><para>Не DocBook.</para></root>\n"},
      {"undeclared_entity", "<root><para>&nbsp;</para></root>\n"},
      {"doctype_internal_subset_only", "<!DOCTYPE root [<!ENTITY e \"x\">]>\n<root><para>&e;</para></root>\n"},
      {"doctype_system_only", "<!DOCTYPE article SYSTEM \"docbookx.dtd\">\n<article><para>Без PUBLIC.</para></article>\n"},
      {"doctype_name_only", "<!DOCTYPE root>\n<root><para>Только имя.</para></root>\n"},
      {"xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Текст.</p></body></html>\n"},
      {"docbook_5_without_doctype",
       "<article xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\"><para>Другая версия.</para></article>\n"},
      {"docbook_no_para", docBook("<title>Только заголовок.</title>\n")},
      {"word_2003_xml",
       "<?mso-application progid=\"Word.Document\"?>\n"
       "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>"
       "<w:p><w:r><w:t>Старый формат.</w:t></w:r></w:p></w:body></w:wordDocument>\n"},
      {"package_without_document", flatWord("", false)},
      {"document_without_w_prefix",
       "<pkg:package xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\">"
       "<pkg:part pkg:name=\"/word/document.xml\"><pkg:xmlData><document><body><p><t>Без префикса.</t></p>"
       "</body></document></pkg:xmlData></pkg:part></pkg:package>\n"},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    ASSERT_EQ(convert(writeDocument(std::string(label) + ".xml", bytes)), 0);
    EXPECT_TRUE(m_root.exists(kDbPath));
    EXPECT_TRUE(rows().empty());
  }
}

// A para of 5120 bytes or more is cut after every full stop, abbreviations or not, the last
// piece being what follows the last stop; one byte less goes through the tokenizer.
TEST_F(XmlConvertTest, LongParasAreCutAtFullStops)
{
  const std::string unit = "Это т.е. пример \U0001F600. ";  // 30 bytes
  for (const size_t length : {size_t{5119}, size_t{5120}, size_t{9000}}) {
    SCOPED_TRACE(length);
    std::string text;
    while (text.size() + unit.size() <= length) text += unit;
    text.append(length - text.size(), 'x');
    ASSERT_EQ(text.size(), length);
    ASSERT_EQ(convert(writeDocument("long.xml", docBook("<para>" + text + "</para>\n"))), 0);

    std::vector<std::string> expected;
    if (length >= 5120) {
      for (size_t start = 0; start < text.size();) {
        const size_t stop = text.find('.', start);
        const size_t end = stop == std::string::npos ? text.size() : stop + 1;
        expected.push_back(text.substr(start, end - start));
        start = end;
      }
    } else {
      std::vector<std::string> sentences;
      ASSERT_EQ(ru_sent_tokenize(text, sentences, nullptr, nullptr), 1);
      for (const std::string& sentence : sentences)
        if (!sentence.empty()) expected.push_back(sentence);
    }
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(paragraphStarts(), std::vector<std::string>{expected.front()});
    expectConsistentRows(rows());
  }
}

// A long run of a Word document is cut the same way.
TEST_F(XmlConvertTest, LongWordRunsAreCutAtFullStops)
{
  std::string text;
  while (text.size() < 6000) text += "Предложение номер. ";
  ASSERT_EQ(convert(writeDocument("longword.xml", flatWord(wordParagraph(run(text))))), 0);
  const std::vector<std::string> stored = texts();
  ASSERT_EQ(stored.size(), static_cast<size_t>(std::count(text.begin(), text.end(), '.')) + 1);
  EXPECT_EQ(stored.front(), "Предложение номер.");
  EXPECT_EQ(stored[1], " Предложение номер.");
  EXPECT_EQ(stored.back(), " ");
  expectConsistentRows(rows());
}

// An entity-expansion bomb ("billion laughs"): ten levels of ten references each, a few hundred
// bytes that would expand to 10^10 characters.
std::string billionLaughs()
{
  std::string out = "<?xml version=\"1.0\"?>\n" + std::string(
      "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\" [\n"
      "<!ENTITY lol0 \"lol\">\n");
  for (int level = 1; level <= 10; ++level) {
    out += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) out += "&lol" + std::to_string(level - 1) + ";";
    out += "\">\n";
  }
  return out + "]>\n<article><para>&lol10;</para></article>\n";
}

// A document libxml2 rejects, for a syntax error anywhere (even on the last line), for no
// content at all, or for an entity bomb, is a conversion error: the whole file is read
// (progress up to 10 per cent) and nothing is stored to be read as the document's text.
TEST_F(XmlConvertTest, RejectedXmlIsAConversionErrorAndStoresNothing)
{
  std::string lateError = kDocBookHead + std::string("<article>\n");
  for (int i = 0; i < 40; ++i) lateError += "<para>Абзац номер " + std::to_string(i) + ".</para>\n";
  lateError += "</artcle>\n";
  const std::pair<const char*, std::string> cases[] = {
      {"late_error", lateError},
      {"empty", ""},
      {"not_xml", "Просто текст.\nВторая строка.\n"},
      {"word_truncated", flatWord(wordParagraph(run("Текст."))).substr(0, 900)},
      {"not_the_declared_encoding", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<root><para>Текст.</para></root>\n"},
      {"billion_laughs", billionLaughs()},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    const std::string path = writeDocument(std::string("bad_") + label + ".xml", bytes);
    ProgressLog progress;
    ASSERT_EQ(convert(path, ProgressLog::callback, &progress), 3);
    EXPECT_TRUE(rows().empty());
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) +
                         (bytes.empty() || bytes.back() == '\n' ? 0 : 1);
    EXPECT_EQ(progress.values.size(), lines);
    if (!progress.values.empty()) {
      EXPECT_EQ(progress.values.back(), 10);
    }
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
  }
}

// The parse reports each line's share of 0 to 10 per cent; the walk then reports within 10 to
// 30 per cent or only asks (-1), and never goes back.
TEST_F(XmlConvertTest, ProgressRisesLineByLineThenThroughTheParagraphs)
{
  std::string longPara;
  while (longPara.size() < 6000) longPara += "Длинный абзац. ";
  const std::string bytes = docBook("<para>Первый. Второй.</para>\n<para>" + longPara + "</para>\n<para>Третий.</para>\n");
  const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  ProgressLog progress;
  ASSERT_EQ(convert(writeDocument("progress.xml", bytes), ProgressLog::callback, &progress), 0);
  ASSERT_GT(progress.values.size(), static_cast<size_t>(lines));
  for (int line = 1; line <= lines; ++line) EXPECT_EQ(progress.values[line - 1], 10 * line / lines) << line;
  int last = 10;
  bool sawWalkPercent = false;
  for (size_t i = static_cast<size_t>(lines); i < progress.values.size(); ++i) {
    const int value = progress.values[i];
    if (value == -1) continue;
    EXPECT_GE(value, last);
    EXPECT_LE(value, 30);
    sawWalkPercent = true;
    last = value;
  }
  EXPECT_TRUE(sawWalkPercent);
  // The long para's pieces end at its full stops, and the blank after the last is one more.
  EXPECT_EQ(texts().size(), 4u + static_cast<size_t>(std::count(longPara.begin(), longPara.end(), '.')));
}

// Whichever report the caller answers with stop, during the parse, the tokenizer, the cutting
// of a long para or the storing of rows, the conversion is cancelled and nothing is stored.
TEST_F(XmlConvertTest, StopAtAnyReportCancelsAndStoresNothing)
{
  // Long enough to be cut, with few full stops so that the reports stay few.
  std::string longPara;
  while (longPara.size() < 5200) longPara += longPara.size() % 1500 < 12 ? "Кусок. " : "кусок ";
  const std::pair<const char*, std::string> documents[] = {
      {"docbook", docBook("<para>Раз. Два. Три.</para>\n<para>" + longPara + "</para>\n<para>Конец.</para>\n")},
      {"word", flatWord(wordParagraph(run("Раз. Два.") + run("Три.")) + wordParagraph(run(longPara)))},
  };
  for (const auto& [label, bytes] : documents) {
    const std::string path = writeDocument(std::string(label) + ".xml", bytes);
    ProgressLog full;
    ASSERT_EQ(convert(path, ProgressLog::callback, &full), 0);
    ASSERT_FALSE(rows().empty());
    for (size_t stopAt = 1; stopAt <= full.values.size(); ++stopAt) {
      SCOPED_TRACE(std::string(label) + " stop at report " + std::to_string(stopAt));
      ProgressLog progress;
      progress.stopAt = stopAt;
      ASSERT_EQ(convert(path, ProgressLog::callback, &progress), 1);
      EXPECT_EQ(progress.values.size(), stopAt);
      EXPECT_TRUE(rows().empty());
    }
  }
}

// The keyboard is not this converter's business: a pending Stop neither stops it nor is taken.
TEST_F(XmlConvertTest, PendingKeysAreLeftAlone)
{
  kbd_replace_pending_key(eScanStop);
  ASSERT_EQ(convert(writeDocument("keys.xml", docBook("<para>Раз. Два.</para>\n"))), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Раз.", "Два."}));
  EXPECT_EQ(kbd_pending_key(), eScanStop);
}

// Failures before any text: a missing source and a database that cannot be created.
TEST_F(XmlConvertTest, FailuresBeforeTheParseAreConverterErrors)
{
  EXPECT_EQ(convert("/External Card/missing.xml"), 3);
  EXPECT_TRUE(rows().empty());

  const std::string path = writeDocument("fine.xml", docBook("<para>Текст.</para>\n"));
  sConvertJob job;
  job.sourcePath = path;
  cp1251_to_wide(path, job.wideSource);
  job.dbPath = "/Internal Card/RUNTIME/NO SUCH FOLDER/doc.db";
  job.encoding = 7 + 128;
  EXPECT_EQ(convert_xml_document(job), 3);
  EXPECT_FALSE(m_root.exists(job.dbPath));
}

// Entities and DTDs that name files (on the card, on the host, on the network) are never
// read. A declared external entity stays out of its para's text; an entity that only the
// outside DTD would declare stays as its reference.
TEST_F(XmlConvertTest, ExternalEntitiesAndDtdsAreNotRead)
{
  writeDocument("secret.txt", "СЕКРЕТ");
  writeDocument("evil.dtd", "<!ENTITY leak \"УТЕЧКА\">\n");
  const std::string secretUrl = fileUrl(m_root.hostPath("/External Card/secret.txt"));
  const std::string dtdUrl = fileUrl(m_root.hostPath("/External Card/evil.dtd"));
  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> texts;
  } cases[] = {
      {"entity_on_card",
       "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\" [\n"
       "<!ENTITY e SYSTEM \"secret.txt\">\n<!ENTITY f SYSTEM \"" + secretUrl + "\">]>\n"
       "<article><para>До &e; &f; после.</para></article>\n",
       {"До после."}},
      {"entity_on_host",
       "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\" [\n"
       "<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n<article><para>Текст &e; конец.</para></article>\n",
       {"Текст конец."}},
      {"parameter_entity",
       "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\" [\n"
       "<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]>\n<article><para>Слово &leak; здесь.</para></article>\n",
       {"Слово &leak; здесь."}},
      {"external_dtd",
       "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"" + dtdUrl + "\">\n"
       "<article><para>Слово &leak; здесь.</para></article>\n",
       {"Слово &leak; здесь."}},
      {"network_dtd",
       "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"http://127.0.0.1:9/x.dtd\">\n"
       "<article><para>Сеть.</para></article>\n",
       {"Сеть."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = writeDocument(std::string(c.label) + ".xml", c.bytes);
    ASSERT_EQ(convert(path), 0);
    EXPECT_EQ(texts(), c.texts);
  }
}

}  // namespace
