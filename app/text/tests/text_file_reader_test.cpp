/*
 * Checks how a file becomes wide text: a leading signature selects UTF-16 in either byte order or
 * UTF-8, and a file without one is read as Windows-1251. Files are written under a temporary
 * device root and read back through device paths. The result tells whether the whole file was
 * decoded; the output text is replaced in either case, which the "stale" start value proves.
 */
#include "app/text/text_file_reader.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct FileCase {
  const char* name;
  std::string bytes;
  std::wstring expected;
  bool ok;
};

TEST(TextFileReader, DecodesByTheLeadingSignature)
{
  cTempDeviceRoot root;
  // A decoding fault gives false but keeps the text before it, as with "A" ahead of a cut
  // sequence. The UTF-8 signature counts only with all three bytes, so EF BB alone is two
  // Windows-1251 letters. The s suffix keeps zero bytes inside a literal.
  const FileCase cases[] = {
      {"empty", "", L"", true},
      {"one byte", "\xC6", L"\x0416", true},
      {"UTF-16LE", "\xFF\xFE\x41\x00\x16\x04"s, L"A\x0416", true},
      {"UTF-16LE odd trailing byte", "\xFF\xFE\x41\x00\x42"s, L"A", false},
      {"UTF-16BE", "\xFE\xFF\x04\x16\x00\x41"s, L"\x0416" L"A", true},
      {"UTF-8", "\xEF\xBB\xBF\xC3\xA9", L"\x00E9", true},
      {"UTF-8 beyond the plane", "\xEF\xBB\xBF\xF0\x9F\x98\x80", L"\x25A1", true},
      {"UTF-8 lone continuation", "\xEF\xBB\xBF" "A\x80" "B", L"A", false},
      {"UTF-8 broken sequence", "\xEF\xBB\xBF" "A\xD0\x41", L"A", false},
      {"UTF-8 cut by the end", "\xEF\xBB\xBF" "A\xD0", L"A", false},
      {"half a UTF-8 signature", "\xEF\xBB", L"\x043F\x00BB", true},
      {"half a signature and text", "\xEF\xBB\x41", L"\x043F\x00BB" L"A", true},
      {"Windows-1251", "\xCF\xF0\xE8 \x98!", L"\x041F\x0440\x0438 \0!"s, true},
  };
  for (const FileCase& c : cases) {
    root.writeFile("/Internal Card/text.txt", c.bytes);
    std::wstring text = L"stale";
    EXPECT_EQ(read_text_file_wide(text, "/Internal Card/text.txt"), c.ok) << c.name;
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST(TextFileReader, TakesAWindows1251DevicePath)
{
  cTempDeviceRoot root;
  // "/External Card/Книги/a.txt": the host name is UTF-8.
  root.writeFile("/External Card/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8/a.txt", "ok");
  std::wstring text;
  // The path has backslashes and Windows-1251 letters, and must still reach the host file named in
  // UTF-8.
  EXPECT_TRUE(read_text_file_wide(text, "\\External Card\\\xCA\xED\xE8\xE3\xE8\\a.txt"));
  EXPECT_EQ(text, L"ok");
}

TEST(TextFileReader, UnreadablePathsGiveFalseAndAnEmptyText)
{
  cTempDeviceRoot root;
  std::wstring text = L"stale";
  EXPECT_FALSE(read_text_file_wide(text, "/Internal Card/missing.txt"));
  EXPECT_EQ(text, L"");

  // A folder opens but cannot be read.
  text = L"stale";
  EXPECT_FALSE(read_text_file_wide(text, "/Internal Card/RUNTIME"));
  EXPECT_EQ(text, L"");
}

}  // namespace
