// The URL and text tools: splitting with and without empty pieces, percent decoding of every
// form a "%" can take, percent escaping and its round trip, trimming and libcurl's escaping.
#include "internet/webhelpers/web_strings.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

// Both splitters keep leading and inner empty pieces and differ only at the end of the text.
// splitString drops the empty piece after a final separator, so "a,b," gives two pieces, "," gives
// one and an empty text gives none. splitAtChar keeps it and gives three, two and one.
TEST(WebStrings, SplittingKeepsOrDropsEmptyPieces)
{
  struct sCase {
    std::string text;
    Pieces byString;
    Pieces atChar;
  };
  const sCase cases[] = {
      {"a,b,c", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}, {"a", "", "b"}},
      {"a,b,", {"a", "b"}, {"a", "b", ""}},
      {",a", {"", "a"}, {"", "a"}},
      {"", {}, {""}},
      {",", {""}, {"", ""}},
      {"single", {"single"}, {"single"}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(splitString(c.text, ','), c.byString);
    EXPECT_EQ(splitAtChar(c.text, ','), c.atChar);
  }
}

TEST(WebStrings, UrlDecodeTakesEveryFormOfThePercentSign)
{
  struct sCase {
    std::string text;
    std::string decoded;
    bool ok;
  };
  // "%%" stands for one percent sign. "%4g%41" shows that decoding goes on after a bad sign: "%4g"
  // stays as it is, "%41" still becomes "A", and the result is false. The "%00x" row gives its
  // length, since a plain literal would end at the zero byte.
  const sCase cases[] = {
      {"a%25b", "a%b", true},
      {"100%%", "100%", true},
      {"%41%62%2f%2F", "Ab//", true},
      {"%d0%b0", "\xd0\xb0", true},
      {"%00x", std::string("\0x", 2), true},
      {"plain+text", "plain+text", true},
      // A percent sign without two hexadecimal digits stays, and the result tells.
      {"%zz", "%zz", false},
      {"50%", "50%", false},
      {"%4", "%4", false},
      {"%4g%41", "%4gA", false},
      {"", "", true},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // The old content makes the empty text a real check: the output has to be replaced, not
    // appended to or left alone.
    std::string decoded = "old";
    EXPECT_EQ(urlDecode(decoded, c.text), c.ok);
    EXPECT_EQ(decoded, c.decoded);
  }
}

TEST(WebStrings, EscapeCharPercentRoundTripsThroughUrlDecode)
{
  struct sCase {
    std::string text;
    char character;
    std::string escaped;
  };
  // A percent sign already in the text is doubled, so that decoding can tell it from an escape:
  // "50% off" becomes "50%%%20off", read back as "%%" and then "%20". The same holds when the
  // percent sign is itself the character to escape.
  const sCase cases[] = {
      {"a b", ' ', "a%20b"},
      {"50% off", ' ', "50%%%20off"},
      {"x=1&y=2", '&', "x=1%26y=2"},
      {"100%", '%', "100%%"},
      {"\xff", '\xff', "%ff"},
      {"", '/', ""},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(escapeCharPercent(c.text, c.character), c.escaped);
    std::string back;
    EXPECT_TRUE(urlDecode(back, c.escaped));
    EXPECT_EQ(back, c.text);
  }
}

TEST(WebStrings, TrimmingAndCurlEscaping)
{
  EXPECT_EQ(trimString("  \tvalue \r\n"), "value");
  EXPECT_EQ(trimString("xxvaluexx", "x"), "value");
  EXPECT_EQ(trimString(" \t "), "");
  EXPECT_EQ(trimLeft("  a  "), "a  ");
  EXPECT_EQ(trimRight("  a  "), "  a");
  EXPECT_EQ(curlEscapeString("a b&c=\xd0\xb0"), "a%20b%26c%3D%D0%B0");
  // The explicit length of 3 carries the zero byte into the string; without it the text would end
  // after "a".
  EXPECT_EQ(curlEscapeString(std::string("a\0b", 3)), "a%00b");
  EXPECT_EQ(curlEscapeString(""), "");
}

}  // namespace
