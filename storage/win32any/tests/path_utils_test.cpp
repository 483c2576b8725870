/*
 * Checks the path helpers with tables of inputs and expected results. Both slash directions count
 * as separators, and a colon ends a drive prefix in the component functions. The string functions
 * go through expectAll(), while path_join_buf() works in place on a caller's buffer and gets its
 * own tables for the length limit.
 */
#include "storage/win32any/path_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct PathCase {
  std::string path;
  std::string expected;
};

// The name is passed along with the pointer so that a failure prints the whole call, such as
// path_parent(/c).
void expectAll(std::string (*function)(const std::string&), const char* name,
               std::initializer_list<PathCase> cases)
{
  for (const PathCase& c : cases) EXPECT_EQ(function(c.path), c.expected) << name << "(" << c.path << ")";
}

TEST(PathFunctions, SeparatorsAtTheEnds)
{
  expectAll(path_add_slash, "path_add_slash",
            {{"", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"\\a\\", "\\a\\"}, {"a:", "a:/"}});
  // Only one separator goes: "/a//" keeps its first slash, and a lone "/" becomes empty.
  expectAll(path_strip_trailing_slash, "path_strip_trailing_slash",
            {{"", ""}, {"/a/", "/a"}, {"/a\\", "/a"}, {"/a//", "/a/"}, {"/", ""}, {"/a", "/a"}});
  // Here the whole leading run goes, mixed directions included.
  expectAll(path_strip_leading_slashes, "path_strip_leading_slashes",
            {{"", ""}, {"/\\/a/b", "a/b"}, {"a/", "a/"}, {"//", ""}});
}

TEST(PathFunctions, Components)
{
  expectAll(path_first_component, "path_first_component",
            {{"/Internal Card/RUNTIME", "Internal Card"},
             {"Internal Card", "Internal Card"},
             {"\\\\Ext\\b", "Ext"},
             {"A:\\b\\c.mp3", "b"},
             {"A:/b", "b"},
             {"COM5:", ""},
             {"", ""}});
  // Just one separator is dropped after the first component, so "/a//b" leaves "/b".
  expectAll(path_after_first_component, "path_after_first_component",
            {{"/Internal Card/RUNTIME", "RUNTIME"},
             {"/Internal Card/RUNTIME/books2.db", "RUNTIME/books2.db"},
             {"/Internal Card", ""},
             {"A:\\b\\c.mp3", "c.mp3"},
             {"/a//b", "/b"},
             {"", ""}});
  expectAll(path_parent, "path_parent",
            {{"/a/b/c.mp3", "/a/b"}, {"/a\\b", "/a"}, {"c.mp3", ""}, {"/c", ""}, {"A:c", ""}});
  expectAll(path_file_name, "path_file_name",
            {{"A:\\b/c.mp3", "c.mp3"}, {"/a/b", "b"}, {"A:c", "c"}, {"name", "name"}, {"/a/", ""}});
}

TEST(PathFunctions, Extensions)
{
  // A dot counts only after the last separator or colon, so the one in "/a.dir/b" gives no
  // extension. A leading dot does count, as in ".hidden".
  expectAll(path_extension, "path_extension",
            {{"/a/b.TXT", "TXT"},
             {"/a.dir/b", ""},
             {"/a.dir\\b", ""},
             {"A.x:b", ""},
             {"/a/b.tar.gz", "gz"},
             {"/a/b.", ""},
             {".hidden", "hidden"}});
  struct ChangeCase {
    const char* path;
    const char* suffix;
    const char* expected;
  };
  // The suffix brings its own dot; an empty one strips just the last extension, "b.tar.gz"
  // becoming "b.tar".
  const ChangeCase changes[] = {
      {"/a/b.TXT", ".zip", "/a/b.zip"},
      {"/a.dir/b", ".zip", "/a.dir/b.zip"},
      {"/a/b.tar.gz", "", "/a/b.tar"},
      {"/a/b", "", "/a/b"},
  };
  for (const ChangeCase& c : changes) {
    EXPECT_EQ(path_change_extension(c.path, c.suffix), c.expected) << c.path;
  }
}

TEST(PathFunctions, NormalizeStripsOneSeparatorAndLowersCyrillicCapitals)
{
  // The text is one byte per letter: \xC7 becomes \xE7, 0x20 higher, while \xA8 lies outside that
  // block and stays.
  expectAll(path_normalize, "path_normalize",
            {{"HTTP://Server.RU/Lib/", "http://server.ru/lib"},
             {"\xC7\xC0\xCF\xC8\xD1\xDC\\", "\xE7\xE0\xEF\xE8\xF1\xFC"},  // "ЗАПИСЬ\" -> "запись"
             {"\xA8", "\xA8"},                                            // Ё is kept
             {"a//", "a/"}});
}

TEST(PathJoinBuf, AppendsOneSeparatorAndTheName)
{
  struct JoinCase {
    std::string buffer;
    const char* name;
    int result;
    std::string expected;
  };
  const std::string full259(259, 'x');
  const std::string with258 = std::string(258, 'x');
  // The longest result is 259 characters plus the terminator. 257 + separator + 1 makes 259 and
  // fits; 258 + separator + 1 makes 260 and is refused. A refusal leaves the buffer as it was,
  // without an added separator and with a trailing backslash unchanged; on success that backslash
  // becomes a slash.
  const JoinCase cases[] = {
      {"", "a", 1, "/a"},
      {"/dir", "a.mp3", 1, "/dir/a.mp3"},
      {"/dir/", "a", 1, "/dir/a"},
      {"/dir\\", "a", 1, "/dir/a"},
      {full259, "a", 0, full259},                            // no room for the separator
      {std::string(257, 'x'), "a", 1, std::string(257, 'x') + "/a"},  // 259 characters
      {with258, "", 1, with258 + "/"},
      {with258, "a", 0, with258},                                     // would reach 260
      {with258 + "/", "", 1, with258 + "/"},
      {with258 + "\\", "a", 0, with258 + "\\"},
  };
  for (const JoinCase& c : cases) {
    // Eight bytes beyond the 260 keep the array larger than the longest accepted result.
    char buffer[260 + 8] = {};
    std::memcpy(buffer, c.buffer.c_str(), c.buffer.size() + 1);
    EXPECT_EQ(path_join_buf(buffer, c.name), c.result) << c.buffer.size() << " + " << c.name;
    EXPECT_EQ(std::string(buffer), c.expected) << c.buffer.size() << " + " << c.name;
  }
}

TEST(PathJoinBuf, OverfullBufferIsLeftAlone)
{
  char buffer[300];
  // 260 characters are already one more than the longest path the function may produce.
  std::memset(buffer, 'y', 260);
  buffer[260] = '\0';
  EXPECT_EQ(path_join_buf(buffer, "a"), 0);
  EXPECT_EQ(std::strlen(buffer), 260u);
}

}  // namespace
