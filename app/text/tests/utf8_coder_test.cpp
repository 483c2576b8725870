#include "app/text/utf8_coder.h"

#include "app/text/cp1251_convert.h"
#include "app/text/cu_convert.h"
#include "app/win32any/host_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8StepCase {
  const char* name;
  std::string bytes;  // one sequence followed by "z"
  eUtf8Step kind;
  wchar_t unit;
};

// Every sequence is complete; only the allowed ones are characters. A forbidden one is taken
// whole as one unreadable character, so the "z" after it still decodes.
TEST(Utf8Coder, OnlyTheShortestFormOfAValidCodePointIsACharacter)
{
  const Utf8StepCase cases[] = {
      {"U+0080, the least two-byte value", "\xC2\x80", eUtf8Char, 0x0080},
      {"U+07FF", "\xDF\xBF", eUtf8Char, 0x07FF},
      {"U+0800, the least three-byte value", "\xE0\xA0\x80", eUtf8Char, 0x0800},
      {"U+D7FF, below the surrogates", "\xED\x9F\xBF", eUtf8Char, 0xD7FF},
      {"U+E000, above the surrogates", "\xEE\x80\x80", eUtf8Char, 0xE000},
      {"U+FFFF", "\xEF\xBF\xBF", eUtf8Char, 0xFFFF},
      {"U+10000, the least four-byte value", "\xF0\x90\x80\x80", eUtf8Char, 0x25A1},
      {"U+10FFFF, the greatest code point", "\xF4\x8F\xBF\xBF", eUtf8Char, 0x25A1},
      {"two-byte overlong '.'", "\xC0\xAE", eUtf8Broken, 0xFFFD},
      {"two-byte overlong U+007F", "\xC1\xBF", eUtf8Broken, 0xFFFD},
      {"three-byte overlong '.'", "\xE0\x80\xAE", eUtf8Broken, 0xFFFD},
      {"three-byte overlong U+07FF", "\xE0\x9F\xBF", eUtf8Broken, 0xFFFD},
      {"three-byte overlong NUL", "\xE0\x80\x80", eUtf8Broken, 0xFFFD},
      {"four-byte overlong '/'", "\xF0\x80\x80\xAF", eUtf8Broken, 0xFFFD},
      {"four-byte overlong U+FFFF", "\xF0\x8F\xBF\xBF", eUtf8Broken, 0xFFFD},
      {"first surrogate U+D800", "\xED\xA0\x80", eUtf8Broken, 0xFFFD},
      {"last surrogate U+DFFF", "\xED\xBF\xBF", eUtf8Broken, 0xFFFD},
      {"U+110000, beyond the code points", "\xF4\x90\x80\x80", eUtf8Broken, 0xFFFD},
      {"the greatest four-byte value", "\xF7\xBF\xBF\xBF", eUtf8Broken, 0xFFFD},
  };
  for (const Utf8StepCase& c : cases) {
    const std::string text = c.bytes + "z";
    const Utf8Step step = utf8_decode_step(text, 0);
    EXPECT_EQ(step.kind, c.kind) << c.name;
    EXPECT_EQ(static_cast<unsigned>(step.unit), static_cast<unsigned>(c.unit)) << c.name;
    EXPECT_EQ(step.next, c.bytes.size()) << c.name;
    EXPECT_FALSE(step.atEnd) << c.name;

    const Utf8Step after = utf8_decode_step(text, step.next);
    EXPECT_EQ(after.kind, eUtf8Char) << c.name;
    EXPECT_EQ(after.unit, L'z') << c.name;
  }
}

// What the conversions built on the step make of an overlong "." : no decoder lets it pass as
// the full stop it imitates.
TEST(Utf8Coder, AnOverlongFullStopIsNoFullStopInAnyConversion)
{
  const std::string overlong = "a\xE0\x80\xAE" "b.c";

  wchar_t wide[16];
  const size_t count = utf8_to_wide(overlong.c_str(), wide, 16);
  EXPECT_EQ(std::wstring(wide, count), L"a\xFFFD" L"b.c");

  EXPECT_EQ(cu_utf8_to_unicode(overlong, L'.', nullptr), L"a\xFFFD" L"b.");
  size_t end = 0;
  EXPECT_EQ(cu_utf8_decode_buf(overlong, nullptr, 0, &end), 4u);  // a, unreadable, b, "."
  EXPECT_EQ(end, overlong.size() - 1);

  std::wstring replaced;
  EXPECT_TRUE(cu_utf8_to_wstring_repl(overlong, replaced, 0x25A1));
  EXPECT_EQ(replaced, L"a\x25A1" L"b.c");
  EXPECT_FALSE(cu_utf8_to_wstring_repl(overlong, replaced, 0));
  // Not UTF-8, so the check with fallback reads the bytes as Windows-1251.
  EXPECT_EQ(cu_to_utf8(overlong), cp1251_to_utf8_str(overlong));
  EXPECT_EQ(utf8_to_cp1251_str(overlong), "ab.c");
}

// A byte that is no continuation byte cuts the sequence before it short and is read again as
// the start of the next character: a full stop, a letter or the next lead byte of a name
// written in a single-byte code page is not lost with the broken sequence.
TEST(Utf8Coder, TheByteThatCutsASequenceShortStartsTheNextCharacter)
{
  const struct {
    const char* name;
    std::string bytes;
    std::wstring decoded;
  } cases[] = {
      {"two-byte lead cut by a letter", "\xD0" "A", L"\x0010" L"A"},
      {"two-byte lead cut by a full stop", "\xD0.txt", L"\x0010.txt"},
      {"three-byte lead cut after one continuation", "\xE2\x82" "A", L"\x0082" L"A"},
      {"four-byte lead cut by a blank", "\xF2 x", L"\x0002 x"},
      {"a lead cut by a lead that begins a whole letter", "\xD0\xD1\x8F", L"\x0010\x044F"},
      {"a run of leads, each cut by the next", "\xCF\xE8\xE2", L"\x000F\x0008\x0002"},
      {"a lone continuation after a cut ends the text", "\xD0\x41\x80" "B", L"\x0010" L"A"},
      {"a sequence cut by the end of the text", "ab\xE2\x82", L"ab\x0082"},
  };
  for (const auto& c : cases) {
    std::wstring steps;
    const size_t end = utf8_decode_each(c.bytes, [&](const Utf8Step& step) {
      steps.push_back(step.unit);
      return true;
    });
    EXPECT_EQ(steps, c.decoded) << c.name;
    EXPECT_LE(end, c.bytes.size()) << c.name;
    wchar_t wide[32];
    const size_t count = utf8_to_wide(c.bytes.c_str(), wide, 32);
    EXPECT_EQ(std::wstring(wide, count), c.decoded) << c.name;
  }
}

// "Привет мир.txt" written in Windows-1251, as an old computer names it: the name the
// listing gives keeps its blank, its full stop and its extension, one star for each letter.
TEST(Utf8Coder, AWindows1251NameKeepsItsExtension)
{
  const std::string host = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0.txt";
  std::string name;
  ASSERT_TRUE(io_host_name_to_cp1251(host, name));
  EXPECT_EQ(name, "****** ***.txt");
}

}  // namespace
