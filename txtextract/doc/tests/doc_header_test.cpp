// The compound file's header rules: each broken rule refuses the document with its text.
#include "txtextract/doc/tests/doc_fixture.h"

#include <functional>

namespace doc_header_test {

using namespace doc_fixture;

namespace {

// Builds in memory a valid one-piece document that the cases below then damage, so a refusal can
// come only from the case's own change.
std::string simpleDocument(int version)
{
  cCompoundFileMaker maker(version);
  maker.addWordDocument({{u"Text\r", true}}, {});
  return maker.build();
}

// Overwrites two bytes, low byte first as the header stores its numbers: 0x2000 becomes 00 20.
// Nothing is extended, so the string must already reach offset + 1.
void put16(std::string& bytes, size_t offset, uint16_t value)
{
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

// The two unchanged documents must convert, which shows that the maker's header is accepted for
// both versions; the other cases each expect the text of a single rule.
TEST(DocHeader, EachBrokenRuleRefusesTheFileWithItsText)
{
  struct Case {
    const char* name;
    int version;
    std::function<void(std::string&)> change;
    const char* text;  // empty: the document converts
  };
  const Case cases[] = {
      {"version 3, shift 9", 3, [](std::string&) {}, ""},
      {"version 4, shift 12", 4, [](std::string&) {}, ""},
      {"not a compound file", 3, [](std::string& b) { b = "{\\rtf1 plain text, not a Word file}"; },
       "Header signature MUST be set to the value 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1."},
      {"shorter than a signature", 3, [](std::string& b) { b = "\xD0\xCF\x11"; },
       "Header signature MUST be set to the value 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1."},
      {"byte order", 3, [](std::string& b) { put16(b, 28, 0xFEFF); }, "Byte Order MUST be set to 0xFFFE."},
      {"version 4 with shift 9", 4, [](std::string& b) { put16(b, 30, 9); },
       "Sector Shift MUST be set to 0x0009, or 0x000c, depending on the Major Version field."},
      {"version 3 with shift 12", 3, [](std::string& b) { put16(b, 30, 12); },
       "Sector Shift MUST be set to 0x0009, or 0x000c, depending on the Major Version field."},
      {"unknown version with a shift of its own", 3,
       [](std::string& b) {
         // Offset 26 is the major version and 30 the sector shift. With version 5 and shift 40
         // neither permitted pair matches, and the refusal names the shift, not the version.
         put16(b, 26, 5);
         put16(b, 30, 40);
       },
       "Sector Shift MUST be set to 0x0009, or 0x000c, depending on the Major Version field."},
      {"mini sector shift", 3, [](std::string& b) { put16(b, 32, 7); }, "Mini Sector Shift MUST be set to 0x0006."},
      {"reserved bytes", 3, [](std::string& b) { b[37] = 1; }, "Reserved field MUST be set to all zeroes."},
      {"directory sectors in version 3", 3, [](std::string& b) { b[40] = 1; },
       "If Major Version is 3, then the Number of Directory Sectors MUST be zero. This field is not supported for "
       "version 3 compound files."},
      {"mini stream cutoff", 3, [](std::string& b) { put16(b, 56, 0x2000); },
       "Mini Stream Cutoff Size MUST be set to 0x00001000."},
  };
  const cDocRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, since change edits the bytes in place and may replace them
    // whole.
    std::string bytes = simpleDocument(c.version);
    c.change(bytes);
    root.put(bytes);
    const Conversion conversion = root.convert();
    if (*c.text == '\0') {
      EXPECT_EQ(conversion.result, 1);
      EXPECT_EQ(conversion.text, "Text\r");
      EXPECT_EQ(conversion.output, "");
    } else {
      EXPECT_EQ(conversion.result, 0);
      // The comparison is exact, so one broken rule must give one line and no further message.
      EXPECT_EQ(conversion.output, std::string(c.text) + "\n");
      EXPECT_FALSE(conversion.written);
    }
  }
}

// These sources are refused by result alone: no message is checked here, only 0 and, for the built
// files, that no text was written.
TEST(DocHeader, MissingFilesAndOtherDocumentsGiveNoText)
{
  const cDocRoot root;
  EXPECT_EQ(root.convert().result, 0);  // no source at all
  EXPECT_EQ(ConvertDoc2Txt(nullptr, kText, nullptr), 0);

  struct Case {
    const char* name;
    std::function<void(cCompoundFileMaker&)> fill;
  };
  const Case cases[] = {
      {"no WordDocument",
       [](cCompoundFileMaker& m) {
         m.addStream("Workbook", std::string(5000, 'x'));
         m.addStream("0Table", std::string(100, '\0'));
       }},
      {"older Word",
       [](cCompoundFileMaker& m) {
         std::string word(0x600, '\0');
         // Low byte first this is 0xA5DC, where the next case has 0xA5EC. A table stream is added
         // so that its absence cannot be the cause of the refusal.
         word[0] = '\xDC';
         word[1] = '\xA5';
         m.addStream("WordDocument", word);
         m.addStream("0Table", std::string(100, '\0'));
       }},
      {"the flag names the table stream that is missing",
       [](cCompoundFileMaker& m) {
         // Apart from the signature the header is zero, so its table flag is clear and selects
         // 0Table. Only 1Table is stored, and it must not be taken instead.
         std::string word(0x600, '\0');
         word[0] = '\xEC';
         word[1] = '\xA5';
         m.addStream("WordDocument", word);
         m.addStream("1Table", std::string(100, '\0'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cCompoundFileMaker maker;
    c.fill(maker);
    root.put(maker.build());
    const Conversion conversion = root.convert();
    EXPECT_EQ(conversion.result, 0);
    EXPECT_FALSE(conversion.written);
  }
}

}  // namespace doc_header_test
