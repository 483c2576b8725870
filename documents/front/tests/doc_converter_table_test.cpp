// The format table by file name, and the two text helpers every converter shares.
#include "app/text/cp1251_convert.h"
#include "documents/front/GetDocConverter.h"
#include "documents/front/doc_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each name is looked up with and without the output pointers, and the format must be the same.
// The rows cover letter case, several dots, names too short to be considered, and extensions that
// only begin like a known one.
TEST(GetDocConverter, TheExtensionAfterTheLastDotChoosesTheRow) {
  const struct {
    std::string name;
    int32_t format;
    const char* converter;  // null when no row fits
  } cases[] = {
      {"report.TXT", 1, "TXTCONV"},
      {"REPORT.txt", 1, "TXTCONV"},
      {"a.rtf", 2, "RTFCONV"},
      {"a.Doc", 3, "DOCCONV"},
      {"a.fb2", 4, "FB2CONV"},
      {"a.htm", 5, "HTMCONV"},
      {"a.html", 6, "HTMLCONV"},
      {"a.xml", 7, "XMLCONV"},
      {"a.epub", 8, "EPUBCONV"},
      {"a.docx", 9, "DOCXCONV"},
      {"archive.tar.odt", 10, "ODTCONV"},
      {"a.PDF", 11, "PDFCONV"},
      {"/External Card/Книги/повесть.txt", 1, "TXTCONV"},
      {"/External Card/book/ncc.html", 6, "HTMLCONV"},  // only the whole name is DAISY's
      {"a.txt.bak", 0, nullptr},
      {"ncc.html", 0, nullptr},
      {"NCC.HTML", 0, nullptr},
      {"a.b", 0, nullptr},   // four characters or fewer
      {".txt", 0, nullptr},
      {"README", 0, nullptr},
      {"notes.", 0, nullptr},
      {"a.tx", 0, nullptr},
      {"a.docxx", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const auto& c : cases) {
    // The lookup takes Windows-1251 names, and one row has Cyrillic letters in its path.
    const std::string name = utf8_to_cp1251_str(c.name);
    // Null and 0 are marks: if no row fits, both must still be there afterwards.
    const char* converter = nullptr;
    uint32_t version = 0;
    EXPECT_EQ(GetDocConverter(name, &converter, &version), c.format) << c.name;
    EXPECT_EQ(GetDocConverter(name), c.format) << c.name;
    if (c.converter == nullptr) {
      EXPECT_EQ(converter, nullptr) << c.name;
      EXPECT_EQ(version, 0u) << c.name;
      continue;
    }
    ASSERT_NE(converter, nullptr) << c.name;
    EXPECT_STREQ(converter, c.converter) << c.name;
    EXPECT_EQ(version, 2085u) << c.name;
  }
}

TEST(DocTextHelpers, Cp1251ToWideMapsTheUpperHalf) {
  const struct {
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"Abc 09", L"Abc 09"},
      {"\xC0\xDF\xE0\xFF", L"\x0410\x042F\x0430\x044F"},
      {"\xA8\xB8", L"\x0401\x0451"},
      {"\x80\x88\xB9", L"\x0402\x20AC\x2116"},
      {"a\x98z", L"a z"},  // the unassigned byte becomes a blank
  };
  for (const auto& c : cases) {
    // Text left from earlier use must be replaced, not added to.
    std::wstring wide = L"old text";
    // The returned count is that of the wide characters, one for each byte, the blank for 0x98
    // included.
    EXPECT_EQ(cp1251_to_wide(c.narrow, wide), c.wide.size());
    EXPECT_EQ(wide, c.wide);
  }
}

// The rows sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800. For 0x416
// the two bytes are 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
TEST(DocTextHelpers, AppendUtf8WritesOneToThreeBytes) {
  const struct {
    uint32_t codePoint;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x416, "Ж"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2116, "№"},
      {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // The leading "x" shows that the bytes are added after existing text.
    std::string text = "x";
    append_utf8(text, c.codePoint);
    EXPECT_EQ(text, "x" + c.bytes) << std::hex << c.codePoint;
  }
}

}  // namespace
