#include "app/text/text_strings.h"

#include <gtest/gtest.h>

namespace {

TEST(TextStrings, JoinWithSpace)
{
  const struct {
    const char* first;
    const char* second;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, ""}, {"a", nullptr, "a"}, {"a", "", "a"}, {"", "b", "b"}, {nullptr, "b", "b"}, {"a", "b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_with_space(c.first, c.second), c.expected);
}

TEST(TextStrings, TrimmingUsesItsOwnWhitespaceSet)
{
  std::string both = " \t\v\f\r\nab c \r\n";
  std::string left = both;
  std::string right = both;
  trim_ws(both);
  trim_left_ws(left);
  trim_right_ws(right);
  EXPECT_EQ(both, "ab c");
  EXPECT_EQ(left, "ab c \r\n");
  EXPECT_EQ(right, " \t\v\f\r\nab c");

  std::string blank = " \t ";
  trim_ws(blank);
  EXPECT_EQ(blank, "");

  std::wstring line = L"line\r";
  wtrim_ws(line);
  EXPECT_EQ(line, L"line");
  std::wstring padded = L" \t\n\f x y \r";
  wtrim_ws(padded);
  EXPECT_EQ(padded, L"x y");
  std::wstring vertical = L"\vx\v";  // not in the wide set
  wtrim_ws(vertical);
  EXPECT_EQ(vertical, L"\vx\v");
}

TEST(TextStrings, CollapseWhitespaceKeepsOneBlankPerRun)
{
  EXPECT_EQ(collapse_whitespace("  a \r\n\tb\f\fc "), " a b c ");
  EXPECT_EQ(collapse_whitespace("a\vb"), "a\vb");
  EXPECT_EQ(collapse_whitespace(""), "");
}

TEST(TextStrings, SplitByChar)
{
  using Pieces = std::vector<std::string>;
  const std::pair<const char*, Pieces> cases[] = {
      {"", {}}, {"a,b", {"a", "b"}}, {"a,b,", {"a", "b"}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}}, {",", {""}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(split_by_char(text, ','), pieces) << text;
}

TEST(TextStrings, ReplaceAllNeverSearchesInsertedText)
{
  EXPECT_EQ(string_replace_all("aXa", "a", "aa"), "aaXaa");
  EXPECT_EQ(string_replace_all("abcabc", "bc", ""), "aa");
  EXPECT_EQ(string_replace_all("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(string_replace_all("abc", "x", "y"), "abc");
  EXPECT_EQ(string_replace_all("abc", "", "y"), "abc");
}

TEST(TextStrings, SubstrSafe)
{
  EXPECT_EQ(string_substr_safe("abc", 1, 5), "bc");
  EXPECT_EQ(string_substr_safe("abc", 3, 1), "");
  EXPECT_EQ(string_substr_safe("abc", 10, 1), "");
}

TEST(TextStrings, StripTags)
{
  const std::pair<const char*, const char*> cases[] = {
      {"<b>Hello</b> world", "Hello  world"},
      {"a<br>b", "a b"},
      {"<p>x</p>", "x "},
      {"plain", "plain"},
      {"a < b", "a < b"},      // unclosed
      {"a<b<c>d", "a<b<c>d"},  // another "<" before the ">"
      {"x<tag>", "x "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(strip_tags(text), expected) << text;
}

TEST(TextStrings, EscapeWideForLog)
{
  EXPECT_EQ(escape_wide_for_log(L"a\nb\x1F", 64), L"a\\x0ab\\x1f");
  EXPECT_EQ(escape_wide_for_log(std::wstring(64, L'x'), 64), std::wstring(64, L'x'));
  EXPECT_EQ(escape_wide_for_log(std::wstring(70, L'x'), 64), std::wstring(64, L'x') + L"... (total 70 chars)");
  EXPECT_EQ(escape_wide_for_log(std::wstring(62, L'x') + L"\t", 64), std::wstring(62, L'x') + L"\\x... (total 66 chars)");
}

TEST(TextStrings, ParseUlongList)
{
  using Numbers = std::vector<unsigned long>;
  const std::pair<const char*, Numbers> cases[] = {
      {"1,2,x,4", {1, 2}}, {"", {}}, {"10, 20", {10, 20}}, {"5,", {5}}, {"7;8", {7}}, {"x", {}},
  };
  for (const auto& [text, expected] : cases) {
    Numbers numbers = {99};
    parse_ulong_list(text, numbers);
    EXPECT_EQ(numbers, expected) << text;
  }
}

}  // namespace
