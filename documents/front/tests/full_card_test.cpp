// Conversions whose database does not fit on the card: SQLite finds the card full in the
// middle of the rows. Whichever converter runs, the front answers a conversion error (never a
// success, a cancel or an unknown format) and tells that the card was full, so that the reader
// can say so. The card is a small tmpfs (skipped where the test may not mount), and the free
// space query is told there is room, as when another writer takes it during the conversion.
#include "documents/convrows/tests/converter_fixture.h"
#include "documents/front/tests/small_card.h"
#include "documents/sentencedb/sentence_db_full.h"

#include "app/win32any/plain_files.h"
#include "testsupport/cZipMaker.h"

#include <gtest/gtest.h>

#include <string>

using namespace converter_test;

namespace {

constexpr const char* kCardFolder = "/Internal Card/RUNTIME/CONVERTED";

// Paragraphs of a few sentences each, about `bytes` of UTF-8 text, each wrapped by `wrap`.
std::string paragraphs(size_t bytes, const std::string& open, const std::string& close)
{
  std::string out;
  for (int i = 0; out.size() < bytes; ++i)
    out += open + "Абзац " + std::to_string(i) + ". Мы читаем длинную книгу о синем море. Корабли идут на север." +
           close;
  return out;
}

class FullCard : public cConverterTest {
protected:
  void SetUp() override
  {
    const ::testing::AssertionResult made = small_card::makeSmallCard(m_root.hostPath(kCardFolder), 4u << 20);
    if (!made) GTEST_SKIP() << made.message();
    m_mounted = true;
    ASSERT_TRUE(small_card::fillCard(m_root.hostPath(kCardFolder), 1u << 20));
    internal_card_free_bytes_override(8ull << 30);
  }

  void TearDown() override
  {
    internal_card_free_bytes_override(std::nullopt);
    if (m_mounted) small_card::releaseCard(m_root.hostPath(kCardFolder));
  }

  bool m_mounted = false;
};

TEST_F(FullCard, EveryConverterAnswersAConversionErrorAndTellsTheCardWasFull)
{
  constexpr size_t kText = 4u << 20;
  const std::string fb2 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FictionBook "
                          "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><body><section>" +
                          paragraphs(kText, "<p>", "</p>\n") + "</section></body></FictionBook>\n";
  const std::string docBook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE article PUBLIC "
                              "\"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\">\n<article>\n" +
                              paragraphs(kText, "<para>", "</para>\n") + "</article>\n";
  const std::string odtContent =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>" +
      paragraphs(kText, "<text:p>", "</text:p>") + "</office:text></office:body></office:document-content>";
  ASSERT_TRUE(cZipMaker()
                  .addStored("mimetype", "application/vnd.oasis.opendocument.text")
                  .add("content.xml", odtContent)
                  .write(m_root.hostPath("/External Card/book.odt")));
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"txt", writeDocument("book.txt", paragraphs(kText, "", "\r\n"))},
      {"fb2", writeDocument("book.fb2", fb2)},
      {"xml", writeDocument("book.xml", docBook)},
      {"odt", "/External Card/book.odt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.path), 3);
    EXPECT_TRUE(sentence_db_met_full_card());
  }
  // With room again, a document converts and nothing tells of a full card.
  m_root.remove(std::string(kCardFolder) + "/filler.bin");
  EXPECT_EQ(convert(writeDocument("short.txt", "Короткий текст. Он помещается.\r\n")), 0);
  EXPECT_FALSE(sentence_db_met_full_card());
}

}  // namespace
