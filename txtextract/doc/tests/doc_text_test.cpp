// The text of Word documents: pieces in 8 and 16 bits in document order, the table stream the
// header names, the characters Windows-1251 lacks, progress and cancel.
#include "txtextract/doc/tests/doc_fixture.h"

namespace doc_text_test {

using namespace doc_fixture;
using namespace std::string_literals;

namespace {

using Piece = cCompoundFileMaker::Piece;
using DocOptions = cCompoundFileMaker::DocOptions;

std::string document(const std::vector<Piece>& pieces, const DocOptions& options, int version = 3)
{
  cCompoundFileMaker maker(version);
  maker.addWordDocument(pieces, options);
  return maker.build();
}

// А..я, the 64 letters of the code page's upper half.
std::u16string cyrillicAlphabet()
{
  std::u16string text;
  for (char16_t unit = 0x0410; unit <= 0x044F; ++unit) text += unit;
  return text;
}

std::string upperHalf()
{
  std::string bytes;
  for (int byte = 0xC0; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

}  // namespace

TEST(DocText, OneEightBitPieceGivesItsBytes)
{
  std::u16string text;
  std::string expected;
  for (int byte = 1; byte < 256; ++byte) {
    text += static_cast<char16_t>(byte);
    expected += static_cast<char>(byte);
  }
  const cDocRoot root;
  root.put(document({{text, true}}, {}));
  const Conversion conversion = root.convert();
  ASSERT_EQ(conversion.result, 1);
  EXPECT_EQ(conversion.text, expected);
}

TEST(DocText, OneSixteenBitCyrillicPieceGivesTheUpperHalfOfTheCodePage)
{
  const cDocRoot root;
  root.put(document({{cyrillicAlphabet(), false}}, {}));
  const Conversion conversion = root.convert();
  ASSERT_EQ(conversion.result, 1);
  EXPECT_EQ(conversion.text, upperHalf());
}

TEST(DocText, CharactersTheCodePageLacksAreLeftOut)
{
  // Word's own control characters stay; U+0000, a Chinese letter and a private-use character
  // have no byte and go; the numero sign and quotes of the code page's middle do not.
  const std::u16string text = u"A\u4E2D\u0000B\r\u2116\u00AB\uE000\u00BB\x07\x13\x14\x15\f"s;
  const cDocRoot root;
  root.put(document({{text, false}}, {}));
  const Conversion conversion = root.convert();
  ASSERT_EQ(conversion.result, 1);
  EXPECT_EQ(conversion.text, "AB\r\xB9\xAB\xBB\x07\x13\x14\x15\f");
}

TEST(DocText, SeveralPiecesOfBothKindsComeInDocumentOrder)
{
  // As Word leaves a document after fast saves: runs of both widths, stored out of order, a
  // formatting block before the piece table, a stale second table stream, and small or large
  // streams in files of both versions.
  const std::vector<Piece> pieces = {
      {u"\u041F\u0440\u0438\u0432\u0435\u0442, ", false},  // Привет,
      {u"world.\r", true},
      {u"", true},
      {u"\u0401\u0451\u2014", false},  // Ёё—
      {u"Cell\x07" u"End\r", true},
  };
  const std::string expected = "\xCF\xF0\xE8\xE2\xE5\xF2, world.\r\xA8\xB8\x97" "Cell\x07" "End\r";
  struct Case {
    const char* name;
    int version;
    DocOptions options;
  };
  const Case cases[] = {
      {"version 3, small streams", 3, {}},
      {"version 3, fast saved", 3, {.table1 = true, .staleTable = true, .fastSaved = true}},
      {"version 3, large streams", 3, {.fastSaved = true, .minimumSize = 40000}},
      {"version 4, small streams", 4, {.table1 = true}},
      {"version 4, fast saved, large", 4, {.staleTable = true, .fastSaved = true, .minimumSize = 40000}},
  };
  const cDocRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.put(document(pieces, c.options, c.version));
    const Conversion conversion = root.convert();
    ASSERT_EQ(conversion.result, 1);
    EXPECT_EQ(conversion.text, expected);
  }
}

TEST(DocText, TheFlagPicksTheTableStream)
{
  const cDocRoot root;
  for (const bool table1 : {false, true}) {
    SCOPED_TRACE(table1 ? "1Table" : "0Table");
    root.put(document({{u"Current text", true}}, {.table1 = table1, .staleTable = true}));
    const Conversion conversion = root.convert();
    ASSERT_EQ(conversion.result, 1);
    EXPECT_EQ(conversion.text, "Current text");
  }
}

TEST(DocText, ProgressRisesToAHundredOnceForEveryChunk)
{
  // 1000 8-bit bytes (two chunks) and 300 16-bit characters (600 bytes: two chunks).
  const std::u16string eightBit(1000, u'a');
  const std::u16string sixteenBit(300, u'\u044F');
  const cDocRoot root;
  root.put(document({{eightBit, true}, {sixteenBit, false}}, {}));
  const Conversion conversion = root.convert();
  ASSERT_EQ(conversion.result, 1);
  EXPECT_EQ(conversion.text, std::string(1000, 'a') + std::string(300, '\xFF'));
  EXPECT_EQ(conversion.percents, (std::vector<int>{32, 62, 94, 100}));

  const Conversion quiet = root.convert(false);
  EXPECT_EQ(quiet.result, 1);
  EXPECT_EQ(quiet.text, conversion.text);
}

TEST(DocText, CancelAtTheFirstCallStopsAfterOneChunk)
{
  const cDocRoot root;
  root.put(document({{std::u16string(2000, u'b'), true}}, {}));
  const Conversion conversion = root.convert(true, 1);
  EXPECT_EQ(conversion.result, 0);
  EXPECT_EQ(conversion.percents, (std::vector<int>{25}));
  // The chunk read before the call is not written, the file was created before.
  EXPECT_TRUE(conversion.written);
  EXPECT_EQ(conversion.text, "");

  const Conversion later = root.convert(true, 3);
  EXPECT_EQ(later.result, 0);
  EXPECT_EQ(later.percents, (std::vector<int>{25, 51, 76}));
  EXPECT_EQ(later.text, std::string(1024, 'b'));
}

TEST(DocText, AnEmptyPieceTableGivesAnEmptyText)
{
  const cDocRoot root;
  root.put(documentWithClx("", pieceTable({})));
  Conversion conversion = root.convert();
  EXPECT_EQ(conversion.result, 1);
  EXPECT_TRUE(conversion.written);
  EXPECT_EQ(conversion.text, "");
  EXPECT_TRUE(conversion.percents.empty());

  // A Clx that ends at an unknown block, or whose piece table is too short to hold a position.
  root.put(documentWithClx("", std::string("\x00\x07", 2)));
  EXPECT_EQ(root.convert().result, 1);
  root.put(documentWithClx("", std::string("\x02\x03\x00\x00\x00", 5)));
  EXPECT_EQ(root.convert().result, 1);
}

}  // namespace doc_text_test
