// What the reader makes of each piece of RTF syntax: groups, control words and symbols,
// destinations, hexadecimal characters, binary data and their broken forms.
#include "txtextract/rtf/tests/rtf_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rtf_documents;

namespace {

// The source is a std::string rather than a C string because one row holds a zero byte, which
// would otherwise end it early.
struct Case {
  const char* name;
  std::string rtf;
  int result;
  std::string text;  // the destination afterwards, also when the conversion failed
};

// The result balances only if `inner` does: nested(2, "a") gives {{a}}.
std::string nested(int depth, const std::string& inner)
{
  return std::string(depth, '{') + inner + std::string(depth, '}');
}

// The rows share one device root, so each overwrites the source and destination of the row before.
// A row that expects empty text therefore also checks that nothing of the previous text remains.
void runCases(const std::vector<Case>& cases)
{
  const cTempDeviceRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Conversion conversion = convertRtf(root, c.rtf);
    EXPECT_EQ(conversion.result, c.result);
    EXPECT_EQ(conversion.text, c.text);
  }
}

}  // namespace

TEST(RtfSyntax, TextControlWordsAndDestinations)
{
  // Two rows rest on state kept between words. The asterisk sets a flag that the next word uses
  // up: an unknown word then skips the group, while par just writes its line feed. After a
  // backslash, the carriage return gives byte 10 and the line feed behind it is dropped as a bare
  // line break, so the pair makes one line, not two.
  runCases({
      {"a paragraph mark; the space after a word belongs to it", R"({\rtf1\ansi\ansicpg1251 Hello\par World})", 1,
       "Hello\nWorld"},
      {"the font table is not text", R"({\fonttbl{\f0 Arial;}}Text)", 1, "Text"},
      {"an unknown word after the asterisk skips its group", R"({\*\unknownword stuff}x)", 1, "x"},
      {"a known word after the asterisk acts", R"({\*\par y})", 1, "\ny"},
      {"a skipped destination ends with its group", R"({\rtf1{\info{\title T}{\author A}}Body{\header H}.})", 1,
       "Body."},
      {"the Unicode word is read over, its fallback stays", R"({\u1040?})", 1, "?"},
      {"a backslash and a line feed", "a\\\nb", 1, "a\nb"},
      {"a backslash and a carriage return", "a\\\r\nb", 1, "a\nb"},
      {"line breaks of the file are not text", "{a\r\nb\nc\rd}", 1, "abcd"},
      {"tab and double quotes", R"({\tab\ldblquote q\rdblquote })", 1, "\t\"q\""},
      {"escaped braces and backslash", R"({\{\}\\})", 1, "{}\\"},
      {"other symbols and words are read over", R"({a\~b\-c\_d\line e\plain\b1 f\b0})", 1, "abcdef"},
      {"a word ends at a non-letter, which is read again", R"({\b1x\i,y})", 1, "x,y"},
      {"a negative parameter", R"({\li-360 x\fi-1\'e0})", 1, "x\xe0"},
      {"a control word at the end of the file", R"({a}\par)", 1, "a\n"},
      {"a backslash at the end of the file", "{a}\\", 0, "a"},
  });
}

TEST(RtfSyntax, HexadecimalCharacters)
{
  // The digits come through the main loop one at a time: e is 14, then 0 makes 14 * 16 + 0 = 224,
  // or 0xe0. Line breaks are dropped before the digit check, so they may stand between digits. In
  // a skipped group hexadecimal input never starts, so zz is discarded as text instead of failing.
  runCases({
      {"lower case digits", R"({\'e0})", 1, "\xe0"},
      {"upper case digits", R"({\'C0\'FF})", 1, "\xc0\xff"},
      {"Cyrillic in code page 1251 passes through", R"({\'cf\'f0\'e8\'e2\'e5\'f2})", 1,
       "\xcf\xf0\xe8\xe2\xe5\xf2"},
      {"a line break between the digits", "{\\'e\r\n0}", 1, "\xe0"},
      {"an invalid digit", R"({a\'g0})", 0, "a"},
      {"an invalid second digit", R"({a\'0z})", 0, "a"},
      {"inside a skipped destination the digits are not read", R"({\info\'zz}b)", 1, "b"},
  });
}

TEST(RtfSyntax, GroupsMustBalanceWithinTheStack)
{
  // The depth is checked before a brace is pushed, so the 101st fails before "deep" is read. A
  // surplus closing brace stops the run on the spot, whereas a missing one shows only at the end
  // of the file, after the text is written.
  runCases({
      {"an opening brace too many", "{{a}", 0, "a"},
      {"a closing brace too many", "{a}}b", 0, "a"},
      {"100 nested groups", nested(100, "deep"), 1, "deep"},
      {"101 nested groups", nested(101, "deep"), 0, ""},
      {"depth is counted, not the number of groups", nested(60, "a") + nested(60, "b"),
       1, "ab"},
  });
}

// Binary data is read over as data (braces and backslashes in it mean nothing) and never
// reaches the text; a word's parameter is its own.
TEST(RtfSyntax, BinaryData)
{
  // In the first row the five bytes are the two braces, the backslash, the apostrophe and z, so b
  // is text again. The oversized count is held at INT_MAX and swallows the closing braces too,
  // which leaves groups open and fails the conversion.
  runCases({
      {"five bytes of data", R"({a\bin5 {}\'zb})", 1, "ab"},
      {"data in a picture", "{\\pict\\wmetafile8\\bin4 }}{\\}x", 1, "x"},
      {"data with a line break and a zero byte", std::string("{a\\bin3 \r") + '\0' + "\nb}", 1, "ab"},
      {"\\bin alone has no data, whatever came before", R"({\fs24 A\bin BCDEFGHIJKLMNOPQRSTUVWXYZ})", 1,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"\\bin0 has no data", R"({\bin0 xy})", 1, "xy"},
      {"the sign of the count is read over", R"({\bin-2 xyz})", 1, "z"},
      {"data at the end of the file", R"({a}\bin9 xy)", 1, "a"},
      {"a count beyond the int range takes the rest", R"({a{\pict\bin99999999999999999999 data}}more)", 0, "a"},
  });
}

// A parameter or a word longer than any real one is read over whole: no digit or letter of it
// reaches the text and no count wraps round.
TEST(RtfSyntax, OverlongWordsAndParameters)
{
  const std::string letters40(40, 'q');
  // Words over 31 letters are looked up as their first 32, longer than any row, so a lengthened
  // par cannot shrink back to par. For 2147483648 the check before the last digit compares
  // 214748364 with (INT_MAX - 8) / 10 = 214748363 and saturates instead of overflowing.
  runCases({
      {"a parameter of 30 digits", R"({\fs123456789012345678901234567890 x})", 1, "x"},
      {"a parameter just beyond the int range", R"({\fs2147483648 x})", 1, "x"},
      {"a word of 40 letters", "{\\" + letters40 + " x}", 1, "x"},
      {"a word of 40 letters after the asterisk", "{\\*\\" + letters40 + " x}y", 1, "y"},
      {"a known word lengthened", R"({\parxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx x})", 1, "x"},
      {"a word of 31 letters", "{\\" + std::string(31, 'p') + "1 x}", 1, "x"},
      {"a word of 32 letters", "{\\" + std::string(32, 'p') + "1 x}", 1, "x"},
  });
}
