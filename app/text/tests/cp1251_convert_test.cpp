/*
 * Pins down the conversions between Windows-1251, UTF-16 units and UTF-8, above all where they are
 * lenient. Buffer tests fill their arrays with '#' first, so a slot that still holds '#' proves
 * that nothing was written there. A character without a Windows-1251 byte fares differently by
 * function: the UTF-8 decoders drop it, wide_to_cp1251_buf writes byte 0 and wide_to_cp1251_n
 * writes a dot.
 */
#include "app/text/cp1251_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Cp1251Convert, UndefinedByte0x98IsNulInUtf16AndNothingInUtf8)
{
  EXPECT_EQ(cp1251_to_wstring("a\x98z"), L"a\0z"s);
  EXPECT_EQ(cp1251_to_utf8_str("a\x98z"), "az");
  EXPECT_EQ(cp1251_to_utf8("a\x98z", nullptr), 2u);

  // Back from UTF-16, U+0000 ends the text.
  const wchar_t wide[] = {L'a', 0, L'z', 0};
  char out[8] = "#######";
  // The returned pointer is one past the unit that ended the text: 'a' at index 0, U+0000 at index
  // 1, so wide + 2.
  EXPECT_EQ(wide_to_cp1251_n(wide, out, 4), wide + 2);
  EXPECT_STREQ(out, "a");
}

TEST(Cp1251Convert, EveryDefinedByteSurvivesTheRoundTripThroughUtf8)
{
  std::string all;
  for (unsigned b = 1; b <= 0xFF; ++b) {
    if (b != 0x98) all += static_cast<char>(b);
  }
  const std::string utf8 = cp1251_to_utf8_str(all);
  EXPECT_EQ(utf8_to_cp1251_str(utf8), all);
  // A null destination only measures. The count leaves out the terminator, which the call below
  // does write, hence the buffer of size + 1.
  EXPECT_EQ(cp1251_to_utf8(all.c_str(), nullptr), utf8.size());

  std::string buffer(utf8.size() + 1, '#');
  EXPECT_EQ(cp1251_to_utf8(all.c_str(), buffer.data()), utf8.size());
  EXPECT_EQ(buffer, utf8 + '\0');
}

struct EncodeCase {
  wchar_t unit;
  std::string utf8;
};

TEST(Cp1251Convert, Utf16UnitsEncodeByTheirRange)
{
  const EncodeCase cases[] = {
      {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},
      {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},
      {0xFEFF, "\xEF\xBB\xBF"},
      {0xD83D, "\xED\xA0\xBD"},  // a surrogate half is encoded like any unit
      {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(wstring_to_utf8(std::wstring(1, c.unit)), c.utf8) << std::hex << static_cast<unsigned>(c.unit);
  }
  // A surrogate pair is not joined: each half becomes its own three bytes, six in all instead of
  // the four of standard UTF-8.
  EXPECT_EQ(wstring_to_utf8(L"\xD83D\xDE00"), "\xED\xA0\xBD\xED\xB8\x80");
}

struct Cp1251DecodeCase {
  const char* name;
  std::string utf8;
  std::wstring expected;
};

TEST(Cp1251Convert, Utf8DecodesByTheLenientRules)
{
  // A broken sequence yields the bits gathered so far. 0xD0 & 0x1F is 0x10, so D0 before 'A' gives
  // U+0010. For E2 82 it is (0x2 << 6) | 0x02 = 0x82. Characters that need more than 16 bits
  // become U+25A1.
  const Cp1251DecodeCase cases[] = {
      {"ascii and Cyrillic", "A\xD0\x96z", L"A\x0416z"},
      {"the byte that breaks a sequence starts the next character", "\xD0\x41z", L"\x0010" L"Az"},
      {"beyond the plane", "\xF0\x9F\x98\x80!", L"\x25A1!"},
      {"lone continuation ends the text", "ab\xAB" "cd", L"ab"},
      {"byte 0xF8 ends the text", "ab\xF8" "cd", L"ab"},
      {"sequence cut by the end keeps its value", "ab\xE2\x82", L"ab\x0082"},
      {"NUL ends the text", "ab\0cd"s, L"ab"},
  };
  for (const Cp1251DecodeCase& c : cases) {
    wchar_t out[16];
    const size_t count = utf8_to_wide(c.utf8.c_str(), out, 16);
    EXPECT_EQ(std::wstring(out, count), c.expected) << c.name;
    EXPECT_EQ(out[count], 0) << c.name;
  }
}

TEST(Cp1251Convert, Utf8ToWideNeverWritesPastItsCapacity)
{
  wchar_t out[6] = {L'#', L'#', L'#', L'#', L'#', L'#'};
  // The capacity includes the terminator, so room for 3 takes two of the four letters.
  EXPECT_EQ(utf8_to_wide("\xD0\x96\xD0\x96\xD0\x96\xD0\x96", out, 3), 2u);
  EXPECT_EQ(std::wstring(out, 3), L"\x0416\x0416"s + L'\0');
  EXPECT_EQ(out[3], L'#');

  EXPECT_EQ(utf8_to_wide("abc", out, 1), 0u);
  EXPECT_EQ(out[0], 0);
  // Left over from the first call, which shows that a capacity of 1 touches the first slot alone.
  EXPECT_EQ(out[1], L'\x0416');

  out[0] = L'#';
  EXPECT_EQ(utf8_to_wide("abc", out, 0), 0u);
  EXPECT_EQ(out[0], L'#');
}

TEST(Cp1251Convert, BufferFormsAppendAndTrackTheRoom)
{
  wchar_t wide[8];
  std::fill(std::begin(wide), std::end(wide), L'#');
  wchar_t* wp = wide;
  size_t room = 6;
  EXPECT_EQ(cp1251_to_wide_buf(wp, "\xC6z", room), 2u);
  EXPECT_EQ(room, 4u);
  // The first call moved wp past its two characters and took 2 from room, so this one overwrites
  // the old terminator and the texts join. Room goes 6, 4, 1; the last unit is kept for the
  // terminator.
  EXPECT_EQ(cp1251_to_wide_buf(wp, "12345", room), 3u);
  EXPECT_EQ(room, 1u);
  EXPECT_EQ(std::wstring(wide), L"\x0416z123");
  // No room for a character: nothing is written, not even the terminator.
  wp[0] = L'#';
  EXPECT_EQ(cp1251_to_wide_buf(wp, "x", room), 0u);
  EXPECT_EQ(wp[0], L'#');

  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  char* np = narrow;
  room = 8;
  EXPECT_EQ(wide_to_cp1251_buf(np, L"\x0416\x263Az", room), 3u);
  EXPECT_EQ(room, 5u);
  // Compared by length, because byte 0 inside the text would end a C string early.
  EXPECT_EQ(std::string(narrow, 4), "\xC6\0z\0"s);  // the unmappable unit becomes byte 0
  EXPECT_EQ(np, narrow + 3);
}

TEST(Cp1251Convert, CountedFormsTerminateOnlyAtTheTextEnd)
{
  wchar_t text[] = L"\x041F\x0440\x0438\x20AC\x263Ax";
  // In place: the bytes overwrite the units they came from.
  char* bytes = reinterpret_cast<char*>(text);
  // Works in place because a byte is never wider than its unit, so writing cannot overtake
  // reading. The text has 6 units, and the terminator is consumed too, which gives text + 7.
  EXPECT_EQ(wide_to_cp1251_n(text, bytes, 100), text + 7);
  EXPECT_STREQ(bytes, "\xCF\xF0\xE8\x88.x");

  const wchar_t* longText = L"abcdef";
  char cut[4] = {'#', '#', '#', '#'};
  // The count runs out before the text does, so no terminator follows and the fourth byte stays
  // '#'.
  EXPECT_EQ(wide_to_cp1251_n(longText, cut, 3), longText + 3);
  EXPECT_EQ(std::string(cut, 4), "abc#");

  const char* cp1251 = "\xC6\xE6z";
  wchar_t wide[5] = {L'#', L'#', L'#', L'#', L'#'};
  EXPECT_EQ(cp1251_to_wide_n(cp1251, wide, 2), cp1251 + 2);
  EXPECT_EQ(std::wstring(wide, 3), L"\x0416\x0436#");
  EXPECT_EQ(cp1251_to_wide_n(cp1251, wide, 10), cp1251 + 4);
  EXPECT_EQ(std::wstring(wide, 5), L"\x0416\x0436z"s + L'\0' + L'#');
}

struct Utf8ToCp1251Case {
  const char* name;
  std::string utf8;
  size_t inLength;
  size_t capacity;
  std::string expected;
};

TEST(Cp1251Convert, BoundedUtf8DecoderDropsWhatHasNoByte)
{
  // inLength can end the input in the middle of a sequence, whatever the literal holds. With the
  // continuation marker unchecked, D0 16 still decodes as (0x10 << 6) | 0x16 = 0x0416, which is
  // byte 0xC6.
  const Utf8ToCp1251Case cases[] = {
      {"Cyrillic", "\xD0\x96\xD1\x91!", 5, 16, "\xC6\xB8!"},
      {"sequence past the input length", "a\xD0\x96", 2, 16, "a"},
      {"continuation bits unchecked", "\xD0\x16", 2, 16, "\xC6"},
      {"beyond the plane and unmappable dropped", "a\xF0\x9F\x98\x80\xE2\x98\xBA" "b", 9, 16, "ab"},
      {"lone continuation ends it", "a\x80" "b", 3, 16, "a"},
      {"capacity keeps the terminator", "abcdef", 6, 3, "ab"},
  };
  for (const Utf8ToCp1251Case& c : cases) {
    char out[16];
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(utf8_to_cp1251_buf(c.utf8.data(), out, c.inLength, c.capacity), c.expected.size()) << c.name;
    // One byte more than the text is compared, so the terminator is checked as well.
    EXPECT_EQ(std::string(out, c.expected.size() + 1), c.expected + '\0') << c.name;
  }
  char untouched = '#';
  EXPECT_EQ(utf8_to_cp1251_buf("abc", &untouched, 3, 0), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST(Cp1251Convert, StringFormsOfUtf8DropUnmappableCharacters)
{
  EXPECT_EQ(utf8_to_cp1251_str("\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x98\xBA\xF0\x9F\x98\x80!"), "\xCF\xF0\xE8 !");
  EXPECT_EQ(cp1251_to_utf8_str("\xCF\xF0\xE8 \xB9"), "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x84\x96");
  EXPECT_EQ(cp1251_to_wstring("\xA8\xB8"), L"\x0401\x0451");
}

}  // namespace
