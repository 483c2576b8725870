/*
 * Checks case conversion and caseless comparison over single-byte texts, where each function folds
 * its own set of letters. The Windows-1251 converters fold ASCII and 0xC0..0xFF, the CP866 path
 * comparison also folds Cyrillic and treats both slashes as equal, and the nocase group folds
 * ASCII alone.
 */
#include "app/text/text_case.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCase, Windows1251CaseFoldsOnlyAsciiAndTheMainCyrillicBlock)
{
  EXPECT_EQ(string_to_upper_cp1251("abc XYZ \xE0\xE6\xFF"), "ABC XYZ \xC0\xC6\xDF");
  EXPECT_EQ(string_to_lower_cp1251("abc XYZ \xC0\xC6\xDF"), "abc xyz \xE0\xE6\xFF");
  // Ё/ё and the other letters above 0x7F outside 0xC0..0xFF keep their case.
  for (const char* kept : {"\xA8\xB8", "\x80\x90\xA1\xA2\xB2\xB3"}) {
    EXPECT_EQ(string_to_upper_cp1251(kept), kept);
    EXPECT_EQ(string_to_lower_cp1251(kept), kept);
  }
}

struct PathCompareCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(TextCase, Cp866PathsCompareWithoutCaseAndSeparatorKind)
{
  const PathCompareCase cases[] = {
      // "\КНИГИ\Том1" against "/книги/том1"
      {"\\\x8A\x8D\x88\x83\x88\\\x92\xAE\xAC" "1", "/\xAA\xAD\xA8\xA3\xA8/\xE2\xAE\xAC" "1", 0},
      {"\xF0\xF2\xF4\xF6", "\xF1\xF3\xF5\xF7", 0},  // Ё Є Ї Ў against their small forms
      {"Books", "bOOKS", 0},
      {"\x80", "A", -1},  // Cyrillic sorts before ASCII
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"a", "b", -1},
  };
  for (const PathCompareCase& c : cases) {
    const int result = stricmp_cp866_path(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the test relies on its sign and not on its size: 5
    // gives 1 - 0 = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
  }
}

TEST(TextCase, NoCaseComparisonsFoldAsciiOnly)
{
  EXPECT_EQ(compare_nocase("HeLLo", "hello"), 0);
  EXPECT_LT(compare_nocase("abc", "ABD"), 0);
  EXPECT_GT(compare_nocase("abcd", "ABC"), 0);
  // The capital and small form of one Cyrillic letter in Windows-1251 stay different here.
  EXPECT_NE(compare_nocase("\xC6", "\xE6"), 0);

  EXPECT_NE(compare_nocase_n("abc", "aXc", 3), 0);
  EXPECT_EQ(compare_nocase_n("abc", "aXc", 1), 0);
  // A count beyond both texts is harmless, as the comparison ends at their terminators.
  EXPECT_EQ(compare_nocase_n("abc", "ABC", 100), 0);

  EXPECT_TRUE(equals_nocase("Hello", "hELLO"));
  EXPECT_FALSE(equals_nocase("Hello", "Hell"));
  EXPECT_FALSE(equals_nocase("Hell", "Hello"));
}

TEST(TextCase, FindNoCaseSearchesWithinTheFirstCharacters)
{
  const char* text = "Hello World";
  EXPECT_EQ(find_nocase_n(text, "WORLD", -1), text + 6);
  EXPECT_EQ(find_nocase_n(text, "WORLD", 11), text + 6);
  // The whole match must lie within the limit: it starts at 6 and is 5 long, so it needs 11. A
  // limit of -1 searches to the end.
  EXPECT_EQ(find_nocase_n(text, "WORLD", 10), nullptr);
  EXPECT_EQ(find_nocase_n(text, "lo w", 100), text + 3);
  EXPECT_EQ(find_nocase_n(text, "xyz", -1), nullptr);
  EXPECT_EQ(find_nocase_n(text, "", 0), text);
}

}  // namespace
