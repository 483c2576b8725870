/*
 * Tests the printf-style formatters, the number and duration formats, the hex dump and the debug
 * output. They differ in how they report a text that cannot be produced: the safe_ functions
 * return -1, string_printf and wstring_printf return a fallback text, and mystring::format throws.
 * The debug tests capture the console and expect UTF-8 there, whatever code page the message came
 * in.
 */
#include "app/text/text_format.h"

#include "app/text/cu_convert.h"
#include "app/text/debug_output.h"
#include "app/text/mystring.h"
#include "testsupport/cerr_capture.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Calls a va_list formatter the way its callers do.
template <typename Char, typename Formatter>
int formatWith(Formatter formatter, Char* buffer, size_t size, const Char* format, ...)
{
  va_list args;
  va_start(args, format);
  const int result = formatter(buffer, size, format, args);
  va_end(args);
  return result;
}

TEST(TextFormat, SafeFormattersReportTextsThatDoNotFit)
{
  // Room for five characters and the terminator: "1234" fits, while "123456" is cut to "12345" and
  // reported as -1.
  char buffer[6];
  EXPECT_EQ(formatWith(safe_vsnprintf, buffer, sizeof buffer, "%d", 1234), 4);
  EXPECT_STREQ(buffer, "1234");
  EXPECT_EQ(formatWith(safe_vsnprintf, buffer, sizeof buffer, "%d", 123456), -1);
  EXPECT_STREQ(buffer, "12345");
  EXPECT_EQ(formatWith(safe_vsnprintf, static_cast<char*>(nullptr), 6, "x"), -1);
  EXPECT_EQ(formatWith(safe_vsnprintf, buffer, 0, "x"), -1);

  wchar_t wide[6];
  EXPECT_EQ(formatWith(safe_vsnwprintf, wide, 6, L"%d", 1234), 4);
  EXPECT_STREQ(wide, L"1234");
  EXPECT_EQ(formatWith(safe_vsnwprintf, wide, 6, L"%d", 123456), -1);
  EXPECT_EQ(formatWith(safe_vsnwprintf, static_cast<wchar_t*>(nullptr), 6, L"x"), -1);
}

TEST(TextFormat, StringFormattersGrowToAnyLength)
{
  const std::string longText(1000, 'x');
  EXPECT_EQ(string_printf("%s-%d", longText.c_str(), 7), longText + "-7");
  EXPECT_EQ(wstring_printf(L"%ls-%d", std::wstring(1000, L'y').c_str(), 7), std::wstring(1000, L'y') + L"-7");
  EXPECT_EQ(mystring::format("%s=%d", "key", 12345), "key=12345");
  EXPECT_EQ(win32_error_text(87), "WIN32 error 87");
}

TEST(TextFormat, TextsThatCannotBeHadGiveTheFallback)
{
  // The C locale has no form for a Cyrillic wide character, so no buffer is ever enough.
  EXPECT_EQ(string_printf("%ls", L"\x0416"), "<low memory>");
  // The reverse case: %s in a wide format decodes multibyte text, and the C locale cannot decode
  // 0xFF.
  EXPECT_EQ(wstring_printf(L"%s", "\xFF"), L"<low memory>");
  try {
    mystring::format("%ls", L"\x0416");
    // Reached only if format returns normally, which would otherwise let the test pass without a
    // check.
    ADD_FAILURE() << "no allocation failure raised";
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "Cannot alocate buffer in mystring mystring::format(const char* format, ...)");
  }
}

struct FixedCase {
  long value;
  unsigned places;
  const char* expected;
};

TEST(TextFormat, FixedPointTenthsAndDurations)
{
  // The value counts units of the last decimal place. Zeros are filled in before short values, so
  // 7 with 3 places is 0.007, and the sign survives a whole part of 0. With 0 places there is no
  // point.
  const FixedCase fixed[] = {
      {3795, 3, "3.795"}, {-1500, 2, "-15.00"}, {7, 3, "0.007"}, {-7, 3, "-0.007"},
      {0, 2, "0.00"},     {1000, 3, "1.000"},   {42, 0, "42"},   {-5, 0, "-5"},
  };
  for (const FixedCase& c : fixed) {
    EXPECT_EQ(format_fixed_point(c.value, c.places), c.expected) << c.value << "/" << c.places;
  }
  // The most negative value has no positive counterpart in its own type.
  const std::string digits = std::to_string(0ul - static_cast<unsigned long>(LONG_MIN));
  // The expected digits come from unsigned subtraction, which gives the magnitude without
  // overflow; the point goes before the last digit.
  EXPECT_EQ(format_fixed_point(LONG_MIN, 1), "-" + digits.substr(0, digits.size() - 1) + "." + digits.back());

  // The input is in thousandths and the rest is cut, not rounded: 1999 gives 1.9 and 50 gives 0.0.
  const std::pair<long, const char*> tenths[] = {{1999, "1.9"}, {-1999, "-1.9"}, {50, "0.0"}, {12345, "12.3"}};
  for (const auto& [value, expected] : tenths) EXPECT_EQ(format_tenths(value), expected) << value;

  // Milliseconds as hours, minutes, seconds and tenths: 3723400 is 3600000 + 120000 + 3000 + 400,
  // so 01.02.03.4. Tenths are cut too, and hours grow past two digits when needed.
  const std::pair<long, const char*> durations[] = {
      {3723400, "01.02.03.4"}, {-1000, "-00.00.01.0"}, {0, "00.00.00.0"}, {360000000, "100.00.00.0"}, {59999, "00.00.59.9"}};
  for (const auto& [value, expected] : durations) EXPECT_EQ(format_duration(value), expected) << value;
}

TEST(TextFormat, HexDump)
{
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00};
  EXPECT_EQ(hex_dump_text(bytes, 2), "0x0a, 0xff");
  EXPECT_EQ(hex_dump_text(bytes, 3), "0x0a, 0xff, 0x00");
  EXPECT_EQ(hex_dump_text(bytes, 0), "");
}

TEST(DebugOutput, WritesTheConvertedTextToTheConsole)
{
  {
    cCerrCapture console;
    debug_output_printf(CP_UTF8, false, "%s %d", "\xD0\x96", 5);
    EXPECT_EQ(console.text(), "\xD0\x96 5");
  }
  {
    cCerrCapture console;
    debug_output_printf(1251, true, "\xC6\t%s", std::string(70, 'a').c_str());
    // With the flag set the message takes the short log form and a line end. The letter, the four
    // characters of \x09 and 59 of the 'a's fill the 64 shown; the total is 1 + 4 + 70 = 75.
    EXPECT_EQ(console.text(), "\xD0\x96\\x09" + std::string(59, 'a') + "... (total 75 chars)\n");
  }
  {
    cCerrCapture console;
    debug_output_printf(1251, false, "%ls", L"\x0416");
    // A message that cannot be formatted is still reported, as the fallback text.
    EXPECT_EQ(console.text(), "<low memory>");
  }
}

}  // namespace
