/*
 * Fixed tables of cases check how host names become Windows-1251 device names, how two names
 * compare without case and how wildcards match. Each test walks its table and adds the input to
 * the failure message, so a bad row is named and the rows after it still run.
 */
#include "app/win32any/host_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string& text, size_t times)
{
  std::string result;
  for (size_t i = 0; i < times; ++i) result += text;
  return result;
}

TEST(HostNames, ConvertToWindows1251WithStarsAndALengthLimit)
{
  // The host name is UTF-8 and the expected name holds Windows-1251 bytes. A character without a
  // counterpart becomes one star however many bytes it took: the three bytes E4 B8 AD give "a*b".
  struct NameCase {
    std::string host;
    bool converted;
    std::string name;
  };
  const NameCase cases[] = {
      {"plain.txt", true, "plain.txt"},
      {"Ёж.mp3", true, "\xA8\xE6.mp3"},
      {"a\xE4\xB8\xAD" "b", true, "a*b"},                 // a CJK character
      {"x\xF0\x9F\x98\x80", true, "x*"},                   // beyond the 16-bit plane
      {"bad\xFFname", true, "bad*name"},                   // not UTF-8 at all
      {"a\xE0\x80\xAE" "b", true, "a*b"},                 // an overlong "."
      {"a\xC0\xAF" "b", true, "a*b"},                     // an overlong "/"
      {"a\xED\xA0\x80" "b", true, "a*b"},                 // a surrogate half
      {std::string(259, 'a'), true, std::string(259, 'a')},
      {std::string(260, 'a'), false, ""},
      {repeat("я", 259), true, std::string(259, '\xFF')},  // units, not bytes, count
      {repeat("я", 260), false, ""},
  };
  for (const NameCase& c : cases) {
    // The starting value shows that a refused conversion leaves the caller's string alone: 260
    // letters return false and the name still reads "unchanged".
    std::string name = "unchanged";
    EXPECT_EQ(io_host_name_to_cp1251(c.host, name), c.converted) << c.host;
    EXPECT_EQ(name, c.converted ? c.name : "unchanged") << c.host;
  }
}

TEST(HostNames, CompareWithoutCaseForLatinAndCyrillic)
{
  struct PairCase {
    const char* a;
    const char* b;
    bool equal;
  };
  const PairCase cases[] = {
      {"Internal Card", "INTERNAL card", true},
      {"Запись", "зАПИСЬ", true},
      {"Ёлка", "ёЛКА", true},
      {"Їжак", "їжак", true},
      {"Запись", "Записи", false},
      {"abc", "abcd", false},
      {"e", "é", false},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(io_names_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(HostNames, WildcardsMatchLikeTheDevicesSearch)
{
  struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const MatchCase cases[] = {
      {"*.*", "noextension", true},
      {"*.*", "a.b.c", true},
      {"*", "x", true},
      {"*.MP3", "track.mp3", true},
      {"*.mp3", "track.mp4", false},
      {"track??.mp3", "Track01.MP3", true},
      {"track??.mp3", "Track1.mp3", false},
      {"ЗАП*", "запись.txt", true},
      {"exact.txt", "exact.txt", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(io_name_matches(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
