#include "txtextract/html/unicode_cp1251.h"

#include <gtest/gtest.h>

TEST(TxtExtractUnicodeToCp1251, EveryRangeMapsToItsByteOrToNothing)
{
  struct Case {
    uint16_t unit;
    unsigned char byte;
  };
  const Case cases[] = {
      {0x0000, 0x00}, {'A', 'A'},     {0x007F, 0x7F},   // ASCII as it is
      {0x0410, 0xC0}, {0x044F, 0xFF}, {0x0430, 0xE0},   // А..я by offset
      {0x0401, 0xA8}, {0x0451, 0xB8}, {0x0402, 0x80},   // Ё, ё, Ђ from the code page's upper half
      {0x20AC, 0x88}, {0x2116, 0xB9}, {0x2014, 0x97}, {0x00AB, 0xAB}, {0x00A0, 0xA0},
      {0xFFFD, 0x98},                                   // the one byte the code page leaves free
      {0x00E9, 0x00}, {0x0080, 0x00}, {0x4E2D, 0x00}, {0xD800, 0x00},  // not in the code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(UnicodeToCp1251(c.unit), c.byte);
  }
}
