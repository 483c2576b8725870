/*
 * Checks the CP1251 and CP866 tables against iconv, one byte at a time. For each page the
 * parameterized test takes the unit of a byte, compares it with the reference from the C library,
 * then feeds the unit to the reverse function and expects the same byte back. The table and the
 * reference both use 0 for an undefined byte, so such a byte leaves the loop before the way back.
 */
#include "app/text/codepage_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The published mapping as the C library knows it; 0 for a byte the page leaves undefined.
unsigned referenceUnit(const char* codePage, unsigned char byte)
{
  iconv_t cd = iconv_open("UTF-16LE", codePage);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in = static_cast<char>(byte);
  char out[4] = {};
  char* inPtr = &in;
  char* outPtr = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return 0;
  // UTF-16LE puts the low byte first: 0xC6 of CP1251 gives the bytes 16 04, and 0x16 | (0x04 << 8)
  // is 0x0416.
  return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8);
}

struct PageCase {
  const char* name;
  wchar_t (*toWide)(unsigned char);
  bool (*byteOf)(wchar_t, unsigned char&);
};

void PrintTo(const PageCase& page, std::ostream* out)
{
  *out << page.name;
}

class CodepageTableTest : public testing::TestWithParam<PageCase> {};

TEST_P(CodepageTableTest, EveryByteMatchesThePublishedMappingAndMapsBack)
{
  const PageCase& page = GetParam();
  // Byte 0 is left out because its unit, 0, is also the mark of an undefined byte.
  for (unsigned b = 1; b <= 0xFF; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    const wchar_t unit = page.toWide(byte);
    EXPECT_EQ(static_cast<unsigned>(unit), referenceUnit(page.name, byte)) << page.name << " byte " << b;
    if (unit == 0) continue;
    unsigned char back = 0;
    ASSERT_TRUE(page.byteOf(unit, back)) << page.name << " byte " << b;
    EXPECT_EQ(back, byte);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, CodepageTableTest,
                         testing::Values(PageCase{"CP1251", cp1251_byte_to_wide, cp1251_byte_of},
                                         PageCase{"CP866", cp866_byte_to_wide, cp866_byte_of}),
                         [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(CodepageTables, UndefinedAndForeignUnitsHaveNoByte)
{
  unsigned char byte = 0xAA;
  EXPECT_EQ(cp1251_byte_to_wide(0x98), 0);
  EXPECT_FALSE(cp1251_byte_of(0x0098, byte));
  EXPECT_FALSE(cp1251_byte_of(0x25A1, byte));
  EXPECT_FALSE(cp866_byte_of(0x20AC, byte));
  ASSERT_TRUE(cp1251_byte_of(0, byte));
  EXPECT_EQ(byte, 0);
}

}  // namespace
