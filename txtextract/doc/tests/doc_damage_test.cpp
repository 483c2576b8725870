// Damaged documents: every walk through the file is bounded, and a broken chain, directory
// tree or piece table refuses the document instead of giving wrong or endless text.
#include "txtextract/doc/tests/doc_fixture.h"

#include <functional>

namespace doc_damage_test {

using namespace doc_fixture;

namespace {

using Damage = cCompoundFileMaker::eDamage;

// A document with streams of every kind: "WordDocument" large (or small), "1Table" small, and
// the small streams of every Word file.
std::string damaged(Damage kind, const std::string& name, bool largeText, int version)
{
  cCompoundFileMaker maker(version);
  // One 8-bit and one 16-bit piece, so both encodings are covered. Streams below 4096 bytes live
  // in the mini stream, so 30000 moves the text into regular sectors.
  maker.addWordDocument({{u"Damaged text\r", true}, {u"\u0416", false}},
                        {.table1 = true, .minimumSize = largeText ? 30000u : 0u});
  maker.damage(kind, name);
  return maker.build();
}

}  // namespace

// Each kind of damage is tried in both format versions, and the conversion must return 0 with an
// empty text. The loop cases also show that the walk ends at all.
TEST(DocDamage, BrokenChainsAndTreesRefuseTheDocument)
{
  struct Case {
    const char* name;
    Damage kind;
    const char* stream;
    bool largeText;
  };
  const Case cases[] = {
      {"loop in a large stream", cCompoundFileMaker::eChainLoop, "WordDocument", true},
      {"loop in a small stream", cCompoundFileMaker::eChainLoop, "WordDocument", false},
      {"loop in the table stream", cCompoundFileMaker::eChainLoop, "1Table", true},
      {"sector beyond the file", cCompoundFileMaker::eSectorBeyondFile, "WordDocument", true},
      {"mini sector beyond the mini stream", cCompoundFileMaker::eSectorBeyondFile, "WordDocument", false},
      {"table sector beyond the file", cCompoundFileMaker::eSectorBeyondFile, "1Table", false},
      {"loop in the directory tree", cCompoundFileMaker::eTreeLoop, "", true},
  };
  const cDocRoot root;
  for (const int version : {3, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
      root.put(damaged(c.kind, c.stream, c.largeText, version));
      // convert() removes the destination first, so text left by an earlier case cannot be
      // mistaken for this one's.
      const Conversion conversion = root.convert();
      EXPECT_EQ(conversion.result, 0);
      EXPECT_EQ(conversion.text, "");
    }
  }
  // The same documents undamaged convert.
  for (const bool largeText : {false, true}) {
    cCompoundFileMaker maker;
    maker.addWordDocument({{u"Damaged text\r", true}, {u"\u0416", false}},
                          {.table1 = true, .minimumSize = largeText ? 30000u : 0u});
    root.put(maker.build());
    const Conversion conversion = root.convert();
    EXPECT_EQ(conversion.result, 1);
    // U+0416 is the single byte 0xC6 in Windows-1251.
    EXPECT_EQ(conversion.text, "Damaged text\r\xC6");
  }
}

// Here a finished file is patched directly, since these faults sit in the header or in the file's
// length and not in one stream's chain.
TEST(DocDamage, BrokenStructuresInTheFileRefuseIt)
{
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  // Offsets of a version 3 file: the header's fields and its first table sector number.
  const Case cases[] = {
      {"directory starts beyond the file", [](std::string& b) { putWord(b, 48, 0x00100000); }},
      {"directory starts at a free sector", [](std::string& b) { putWord(b, 48, 0xFFFFFFFF); }},
      {"table sector beyond the file", [](std::string& b) { putWord(b, 76, 0x00100000); }},
      {"mini table beyond the file", [](std::string& b) { putWord(b, 60, 0x00100000); }},
      {"file cut short", [](std::string& b) { b.resize(b.size() / 2); }},
  };
  const cDocRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cCompoundFileMaker maker;
    // Over 4096 bytes, so the text lies in regular sectors and is read through the allocation
    // table.
    maker.addWordDocument({{u"Some text", true}}, {.minimumSize = 20000});
    std::string bytes = maker.build();
    c.change(bytes);
    root.put(bytes);
    EXPECT_EQ(root.convert().result, 0);
  }
}

// Hand-written Clx blocks around a 5000-byte "WordDocument". The damaged tables with two pieces
// start with a sound one, so a converter that copied while checking would already have written
// text.
TEST(DocDamage, PiecesOutsideTheirBoundsRefuseTheDocumentBeforeAnyText)
{
  const std::string text = "Good text";
  constexpr uint32_t kEightBit = 0x40000000;
  constexpr uint32_t kAt = 0x600 * 2 | kEightBit;  // 8-bit text at 0x600
  struct Case {
    const char* name;
    std::string clx;
    int result;
  };
  // The bounds are missed narrowly: 11 characters of 8 bits from 4990 end at 5001, and so do 2
  // characters of 16 bits from 4997. The overlong table claims 0xFFFFFFF0 bytes, which the size
  // check refuses before any piece is read. The formatting block announces 0x7FFF bytes, so
  // skipping it passes the end of the Clx.
  const Case cases[] = {
      {"sound", pieceTable({{0, 9, kAt}}), 1},
      {"end before start", pieceTable({{0, 9, kAt}, {9, 4, kAt}}), 0},
      {"8-bit run past the stream", pieceTable({{0, 9, kAt}, {9, 20, (4990 * 2) | kEightBit}}), 0},
      {"16-bit run past the stream", pieceTable({{0, 9, kAt}, {9, 11, 4997}}), 0},
      {"run far past the stream", pieceTable({{0, 9, kAt}, {9, 10, 0x3FFFFFFF}}), 0},
      {"piece table longer than the table stream", std::string("\x02\xF0\xFF\xFF\xFF", 5) + pieceTable({{0, 9, kAt}}), 0},
      {"a Clx of padding alone", std::string("\x00\x00\x00", 3), 1},
      {"piece table cut short", pieceTable({{0, 9, kAt}, {9, 10, kAt}}).substr(0, 20), 0},
      {"formatting block past the stream", std::string("\x01\xFF\x7F", 3), 1},
  };
  const cDocRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.put(documentWithClx(text, c.clx));
    const Conversion conversion = root.convert();
    EXPECT_EQ(conversion.result, c.result);
    // Only a Clx that opens with the piece table (0x02) yields text; padding or formatting alone
    // converts to an empty file.
    EXPECT_EQ(conversion.text, c.result == 1 && c.clx[0] == '\x02' ? text : "");
    // Progress is reported only while copying, so an empty list shows that the refusal came from
    // the checking walk.
    EXPECT_TRUE(c.result == 1 || conversion.percents.empty());
  }
}

TEST(DocDamage, ARootEntryTypedAsAStreamStillHoldsTheMiniStream)
{
  // A mini stream below 4096 bytes: taken for a small stream, the root would be read from itself.
  const std::string text = "Small text";
  // A word size of 0 adds no padding: the stream is 0x600 + 10 = 1546 bytes and so lies in the
  // mini stream.
  std::string bytes = documentWithClx(text, pieceTable({{0, 10, 0x600 * 2 | 0x40000000}}), 3, 0);
  // A directory entry begins with its name in 16-bit characters, so the match is also the start of
  // the root's entry.
  const size_t root = bytes.find(std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
  ASSERT_NE(root, std::string::npos);
  // The entry's size field starts at byte 120; its low 16 bits confirm that the mini stream is
  // small enough for the case to matter.
  ASSERT_LT(uint8_t(bytes[root + 120]) | uint8_t(bytes[root + 121]) << 8, 4096);
  // Byte 66 is the entry's type: 5 marks the root, 2 an ordinary stream.
  bytes[root + 66] = 2;
  const cDocRoot docs;
  docs.put(bytes);
  const Conversion conversion = docs.convert();
  EXPECT_EQ(conversion.result, 1);
  EXPECT_EQ(conversion.text, text);
}

}  // namespace doc_damage_test
