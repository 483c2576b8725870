/*
 * Covers the cu_ conversions, which follow the system's rules rather than those of the table-based
 * functions: an unmappable character becomes '?', a lone surrogate U+FFFD, and 0x98 is kept.
 * Further tests cover the UTF-8 decoders that stop after a given character or a sentence, the
 * choice between replacing and refusing broken input, the guess whether a text is already UTF-8,
 * and the short form for logs. Failures show through the last error or the captured console.
 */
#include "app/text/cu_convert.h"

#include "testsupport/cerr_capture.h"
#include "platform/wince/lasterror.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(CuConvert, SingleByteCodePagesUseTheSystemTableAndQuestionMarks)
{
  EXPECT_EQ(cu_cp1251_to_unicode("\xCF\xF0\xE8\xA8\xB9"), L"\x041F\x0440\x0438\x0401\x2116");
  // The system table keeps 0x98 as its C1 control, so it survives a round trip.
  EXPECT_EQ(cu_cp1251_to_unicode("a\x98z"), L"a\x0098z");
  EXPECT_EQ(cu_unicode_to_cp1251(L"a\x0098z"), "a\x98z");

  EXPECT_EQ(cu_unicode_to_cp1251(L"\x0416\x263A\x20AC!"), "\xC6?\x88!");
  // The second argument limits how many units are read, here the letter and the sign that has no
  // byte.
  EXPECT_EQ(cu_unicode_to_cp1251(L"\x0416\x263A\x20AC!", 2), "\xC6?");
  EXPECT_EQ(cu_unicode_to_cp1251(L"ab\0cd"s), "ab");
  EXPECT_EQ(cu_cp1251_to_cp866("\xCF\xF0\xE8\xA8\xB8\x88"), "\x8F\xE0\xA8\xF0\xF1?");
  EXPECT_EQ(cu_codepage_to_unicode(CP_CP866, "\x8F\xE0\xA8\xB0"), L"\x041F\x0440\x0438\x2591");
  EXPECT_EQ(cu_codepage_to_unicode(CP_ACP, "\xC6"), L"\x0416");
}

TEST(CuConvert, Utf8OutputCombinesSurrogatePairsLikeTheSystem)
{
  EXPECT_EQ(cu_unicode_to_utf8(L"\x0416\xD83D\xDE00"), "\xD0\x96\xF0\x9F\x98\x80");
  EXPECT_EQ(cu_unicode_to_utf8(L"a\xD83Dz"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(cu_unicode_to_utf8(L"\xDE00"), "\xEF\xBF\xBD");
  EXPECT_EQ(cu_cp1251_to_utf8("\xCF\xF0\xE8"), "\xD0\x9F\xD1\x80\xD0\xB8");
  // The emoji gives a single '?' although it is two UTF-16 units. The literal is split because two
  // question marks followed by '!' spell a trigraph in older language modes.
  EXPECT_EQ(cu_utf8_to_cp1251("\xD0\x9F\xF0\x9F\x98\x80\xE2\x98\xBA!"), "\xCF?" "?!");
}

TEST(CuConvert, UnknownCodePageGivesEmptyAndReportsOnTheConsole)
{
  cCerrCapture console;
  // Cleared first, so that the error read below can only come from the call under test.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(cu_codepage_to_unicode(12345, "abc"), L"");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(console.text(), "");

  EXPECT_EQ(cu_unicode_to_codepage(L"abc", 12345), "");
  EXPECT_EQ(console.text(), "cu_unicode_to_codepage error 87: WIN32 error 87\n");

  // An empty input is no failure.
  EXPECT_EQ(cu_unicode_to_codepage(L"", 12345), "");
  // The capture still holds the one earlier line, so the empty input added nothing.
  EXPECT_EQ(console.text(), "cu_unicode_to_codepage error 87: WIN32 error 87\n");
}

TEST(CuConvert, Utf8ToUnicodeStopsAfterTheStopCharacter)
{
  size_t end = 99;
  EXPECT_EQ(cu_utf8_to_unicode("\xD0\x96.x.y", L'.', &end), L"\x0416.");
  // The end is an offset in bytes, not characters: two for the Cyrillic letter and one for the
  // dot.
  EXPECT_EQ(end, 3u);
  EXPECT_EQ(cu_utf8_to_unicode("\xD0\x96.x.y", 0, &end), L"\x0416.x.y");
  EXPECT_EQ(end, 6u);
  EXPECT_EQ(cu_utf8_to_unicode("ab\xAB" "cd", 0, &end), L"ab");
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(cu_utf8_to_unicode("\xD0\x41z"), L"\x0010" L"Az");
}

TEST(CuConvert, DecodeBufStopsAfterTheFirstSentence)
{
  const char* text = "\xD0\x9E\xD0\xB4\xD0\xB8\xD0\xBD. \xD0\x94\xD0\xB2\xD0\xB0.";
  wchar_t out[16];
  size_t end = 0;
  // Four letters and the dot make 5 characters; the letters take two bytes each, so the end is 4 *
  // 2 + 1 = 9.
  EXPECT_EQ(cu_utf8_decode_buf(text, out, 16, &end), 5u);
  EXPECT_EQ(std::wstring(out), L"\x041E\x0434\x0438\x043D.");
  EXPECT_EQ(end, 9u);

  // Only capacity - 2 characters are stored, but all are counted.
  std::fill(std::begin(out), std::end(out), L'#');
  EXPECT_EQ(cu_utf8_decode_buf(text, out, 4, nullptr), 5u);
  // With capacity 4 two letters are stored, the terminator goes to index 2 and the last slot is
  // never touched.
  EXPECT_EQ(std::wstring(out, 4), L"\x041E\x0434"s + L'\0' + L'#');
  EXPECT_EQ(cu_utf8_decode_buf(text, nullptr, 0, nullptr), 5u);

  out[0] = L'#';
  EXPECT_EQ(cu_utf8_decode_buf("no stop", out, 1, &end), 7u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(end, 7u);
}

struct ReplCase {
  const char* name;
  std::string utf8;
  wchar_t replacement;
  bool accepted;
  std::wstring expected;
};

TEST(CuConvert, BrokenSequencesAreReplacedOrRefused)
{
  // A replacement of 0 means refuse. A refused text keeps what was decoded before the fault:
  // nothing when the first byte is broken, "ab" when only the end is cut.
  const ReplCase cases[] = {
      {"valid", "a\xD0\x96", L'?', true, L"a\x0416"},
      {"broken, replaced", "\xD0\x41z", L'?', true, L"?Az"},
      {"broken, refused", "\xD0\x41z", 0, false, L""},
      {"cut by the end, replaced", "ab\xD0", L'?', true, L"ab?"},
      {"cut by the end, refused", "ab\xD0", 0, false, L"ab"},
      {"lone continuation ends the text", "a\xAB" "b", 0, true, L"a"},
  };
  for (const ReplCase& c : cases) {
    std::wstring out = L"stale";
    EXPECT_EQ(cu_utf8_to_wstring_repl(c.utf8, out, c.replacement), c.accepted) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(CuConvert, ToUtf8KeepsUtf8AndConvertsWindows1251)
{
  EXPECT_EQ(cu_to_utf8("\xD0\x9F\xD1\x80\xD0\xB8"), "\xD0\x9F\xD1\x80\xD0\xB8");
  // The check stops at a lone continuation byte and accepts what it saw.
  EXPECT_EQ(cu_to_utf8("ab\xAB" "c\xCF"), "ab\xAB" "c\xCF");
  // 0xCF opens a two-byte sequence, but 0xF0 cannot continue it, so the text fails the check and
  // is read as Windows-1251.
  EXPECT_EQ(cu_to_utf8("\xCF\xF0\xE8"), "\xD0\x9F\xD1\x80\xD0\xB8");
}

TEST(CuConvert, Utf8ForLogIsPrintableShortWindows1251)
{
  EXPECT_EQ(utf8_for_log("\xD0\x96\tx\xD0\x41y"), "\xC6\\x09x?Ay");
  const std::string line = utf8_for_log(std::string(70, 'a') + "\n");
  // The total is counted after escaping: 70 letters plus the four characters of \x0a are 74, of
  // which 64 are shown.
  EXPECT_EQ(line, std::string(64, 'a') + "... (total 74 chars)");
}

}  // namespace
