// PDF through docplain and the PDF converter: pages drawn with cairo read back as blocks and
// sentences, the unsupported PDFs (locked, picture only) as one sentence saying so, damaged
// files, and the user's stop.
#include "documents/plain/PDF_Parser.h"
#include "documents/plain/tests/plain_fixture.h"

#include "app/keyboard/kbd_codes.h"

using namespace converter_test;
using namespace plain_test;

namespace {

const char* const kUnsupported = "Неподдерживаемый формат файла пи ди эф";

// A sentence that runs over a line end, a block that ends at a line end and continues the
// paragraph, a gap before a new paragraph, and a second page.
const std::vector<std::vector<std::string>> kPages = {
    {"Первый абзац начинается здесь, и длинное", "предложение продолжается. Второе предложение.",
     "Продолжение первого абзаца.", "", "Второй абзац, ёлка и щука!"},
    {"Вторая страница."},
};

class cPdfConvertTest : public cPlainTest {};

TEST_F(cPdfConvertTest, DocplainGivesBlocksThatStartOrContinueParagraphs)
{
  const std::string path = pdfDocument("book.pdf", kPages);
  cRunCollector collector;
  EXPECT_EQ(collector.parse(path), eDocplainOk);
  ASSERT_EQ(collector.runs.size(), 4u);
  const struct {
    bool first;
    const char* text;
  } expected[] = {
      {true, "Первый абзац начинается здесь, и длинное предложение продолжается. Второе предложение."},
      {false, "Продолжение первого абзаца."},
      {true, "Второй абзац, ёлка и щука!"},
      {true, "Вторая страница."},
  };
  for (size_t i = 0; i < collector.runs.size(); ++i) {
    EXPECT_EQ(collector.runs[i].first, expected[i].first) << i;
    EXPECT_EQ(collector.runs[i].text, expected[i].text) << i;
  }
  EXPECT_GE(collector.cancelChecks, 2);
}

TEST_F(cPdfConvertTest, PagesAreStoredAsSentencesWithTheirParagraphStarts)
{
  const std::string path = pdfDocument("book.pdf", kPages);
  EXPECT_EQ(convert(path), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Первый абзац начинается здесь, и длинное предложение продолжается.",
                                               "Второе предложение.", "Продолжение первого абзаца.",
                                               "Второй абзац, ёлка и щука!", "Вторая страница."}));
  EXPECT_EQ(paragraphStarts(),
            (std::vector<std::string>{"Первый абзац начинается здесь, и длинное предложение продолжается.",
                                      "Второй абзац, ёлка и щука!", "Вторая страница."}));
}

TEST_F(cPdfConvertTest, ALockedOrTextlessPdfReadsAsOneSentenceSayingSo)
{
  const std::string plain = pdfDocument("plain.pdf", kPages);
  const struct {
    const char* what;
    std::string path;
    int docplain;
  } cases[] = {
      {"user password", encryptedPdf(plain, "locked.pdf", "u"), eDocplainUnsupportedPdf},
      {"picture only", pdfDocument("picture.pdf", {{}}), eDocplainUnsupportedPdf},
      {"no pages' text at all", pdfDocument("blank.pdf", {{""}, {""}}), eDocplainUnsupportedPdf},
      // Only an owner password: the text is there to be read.
      {"owner password only", encryptedPdf(plain, "restricted.pdf", ""), eDocplainOk},
  };
  for (const auto& c : cases) {
    cRunCollector collector;
    EXPECT_EQ(collector.parse(c.path), c.docplain) << c.what;
    EXPECT_EQ(convert(c.path), 0) << c.what;
    const std::vector<Row> stored = rows();
    ASSERT_FALSE(stored.empty()) << c.what;
    if (c.docplain == eDocplainOk) {
      EXPECT_EQ(stored.size(), 5u) << c.what;
      continue;
    }
    ASSERT_EQ(stored.size(), 1u) << c.what;
    EXPECT_EQ(stored[0].id, 1);
    EXPECT_EQ(stored[0].text, kUnsupported);
    EXPECT_EQ(stored[0].p, 1);
    EXPECT_EQ(stored[0].offset, 0);
    EXPECT_TRUE(collector.runs.empty()) << c.what;
  }
}

TEST_F(cPdfConvertTest, ADamagedPdfIsAConverterErrorWithNothingStored)
{
  const std::string whole = m_root.readFile(pdfDocument("whole.pdf", kPages));
  const struct {
    const char* what;
    std::string bytes;
    int docplain;
  } cases[] = {
      {"not a PDF", "Просто текст, а не документ.", eDocplainDamaged},
      {"only the header", "%PDF-1.5\n", eDocplainDamaged},
      {"the first hundred bytes", whole.substr(0, 100), eDocplainDamaged},
  };
  for (const auto& c : cases) {
    const std::string path = writeDocument("damaged.pdf", c.bytes);
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), c.docplain) << c.what;
    EXPECT_EQ(convert(path), 3) << c.what;
    EXPECT_TRUE(rows().empty()) << c.what;
  }
  EXPECT_EQ(convert("/External Card/nowhere.pdf"), 3);
  EXPECT_TRUE(rows().empty());
}

// A PDF over the 32 MB that are read into memory is read from its file, with the same text.
TEST_F(cPdfConvertTest, APdfTooBigForMemoryIsReadFromItsFile)
{
  const std::string whole = m_root.readFile(pdfDocument("whole.pdf", kPages));
  // Padding in a comment after the end, then the last cross-reference pointer again, so the
  // objects keep their places and the reader still finds them.
  const size_t pointer = whole.rfind("startxref");
  ASSERT_NE(pointer, std::string::npos);
  const std::string big = writeDocument("big.pdf", whole + "%" + std::string(33u << 20, 'x') + "\n" + whole.substr(pointer));
  EXPECT_EQ(convert(big), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Первый абзац начинается здесь, и длинное предложение продолжается.",
                                               "Второе предложение.", "Продолжение первого абзаца.",
                                               "Второй абзац, ёлка и щука!", "Вторая страница."}));
}

TEST_F(cPdfConvertTest, KeysDuringTheConversionStopItOrAreLeftAlone)
{
  const std::string path = pdfDocument("book.pdf", kPages);
  const struct {
    int key;
    int result;
    int pendingAfter;
  } cases[] = {
      {eScanStop, 1, 0},
      {eScanForceStop, 1, eScanForceStop},
      {eScanSleep, 0, 0},
      {eScanPlay, 0, eScanPlay},
  };
  for (const auto& c : cases) {
    kbd_init();
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(convert(path), c.result) << c.key;
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter) << c.key;
    EXPECT_EQ(rows().size(), c.result == 0 ? 5u : 0u) << c.key;
  }
}

// Presses Stop while the first block is stored.
class cStoppingPdf : public PDF_Parser {
public:
  using PDF_Parser::PDF_Parser;
  int onParagraphText(const char* text) override
  {
    ++calls;
    const int answer = PDF_Parser::onParagraphText(text);
    kbd_replace_pending_key(eScanStop);
    return answer;
  }
  int calls = 0;
};

TEST_F(cPdfConvertTest, AStopAfterTheFirstBlockRollsItBack)
{
  const std::string path = pdfDocument("book.pdf", kPages);
  std::wstring wide;
  cp1251_to_wide(path, wide);
  cStoppingPdf parser(wide, kDbPath);
  EXPECT_EQ(parser.run(), PDF_Parser::eRunStopped);
  EXPECT_EQ(parser.calls, 1);
  EXPECT_EQ(kbd_pending_key(), 0);
  EXPECT_TRUE(rows().empty());
}

}  // namespace
