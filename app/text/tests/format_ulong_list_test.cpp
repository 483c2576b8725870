/*
 * Checks that formatULongList writes a comma after each decimal value, the last one included, so
 * an empty list gives an empty text.
 */
#include "app/text/text_format.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(FormatULongList, EachValueEndsWithAComma)
{
  struct Case {
    std::vector<unsigned long> values;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0}, "0,"},
      {{1, 22}, "1,22,"},
      {{100, 0, 200}, "100,0,200,"},
      {{ULONG_MAX}, std::to_string(ULONG_MAX) + ","},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatULongList(c.values), c.text) << c.text;
}

}  // namespace
