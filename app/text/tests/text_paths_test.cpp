#include "app/text/text_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(TextPaths, FileNameAndExtension)
{
  const std::pair<const char*, const char*> names[] = {
      {"a/b/c.txt", "c.txt"}, {"C:name", "name"}, {"x:/y/z", "z"}, {"a\\b", "a\\b"}, {"dir/", ""}, {"plain", "plain"},
  };
  for (const auto& [path, name] : names) EXPECT_STREQ(file_name_of(path), name) << path;
  EXPECT_STREQ(wfile_name_of(L"a/b/c.txt"), L"c.txt");
  EXPECT_STREQ(wfile_name_of(L"dev:x"), L"x");

  const std::pair<const char*, const char*> extensions[] = {
      {"a/b/c.tar.gz", ".gz"}, {"a/b.c/d", ""}, {"noext", ""}, {".hidden", ".hidden"}, {"a\\b.c", ".c"},
  };
  for (const auto& [path, extension] : extensions) EXPECT_STREQ(file_ext_of(path), extension) << path;
  const char* path = "a/b.c/d";
  EXPECT_EQ(file_ext_of(path), path + 7);
}

TEST(TextPaths, FolderHelpers)
{
  EXPECT_EQ(path_combine(nullptr, 1), "");
  EXPECT_EQ(path_combine("", 0), "");
  EXPECT_EQ(path_combine("a", 1), "a/");
  EXPECT_EQ(path_combine("a", 0), "a\\");
  EXPECT_EQ(path_combine("a/", 0), "a/");
  EXPECT_EQ(path_combine("a\\", 1), "a\\");

  const std::pair<const char*, const char*> dirs[] = {{"a/b/c", "a/b"}, {"a\\b", "a"}, {"c", ""}, {"/c", ""}, {"a/b\\", "a/b"}};
  for (const auto& [path, dir] : dirs) EXPECT_EQ(dir_of(path), dir) << path;

  EXPECT_EQ(slashes_to_backslashes("/a/b\\c/"), "\\a\\b\\c\\");
}

TEST(TextPaths, SplitPath)
{
  const struct {
    const char* path;
    PathParts parts;
  } cases[] = {
      {nullptr, {"", "", ""}},
      {"", {"", "", ""}},
      {"dir/sub\\", {"dir/sub\\", "", ""}},
      {"a/b/name.ext", {"a/b/", "name", ".ext"}},
      {"a.b.c", {"", "a.b", ".c"}},
      {".hidden", {"", "", ".hidden"}},
      {"dir\\.profile", {"dir\\", "", ".profile"}},
      {"dir.d/file", {"dir.d/", "file", ""}},
  };
  for (const auto& c : cases) {
    const PathParts parts = split_path(c.path);
    const char* shown = c.path != nullptr ? c.path : "(null)";
    EXPECT_EQ(parts.folder, c.parts.folder) << shown;
    EXPECT_EQ(parts.name, c.parts.name) << shown;
    EXPECT_EQ(parts.extension, c.parts.extension) << shown;
  }
}

struct EscapeCase {
  const char* name;
  const char* text;
  size_t maxLength;
  eFileNameScope scope;
  const char* expected;
};

TEST(TextPaths, EscapeFileName)
{
  const EscapeCase cases[] = {
      {"URL as a path", "http://host/a b?x=1", 0, eEscapePath, "http$3A\\\\host\\a b$3Fx=1"},
      {"Cyrillic kept, sign escaped", "\xCA\xED\xE8\xE3\xE0 \xA8\xB8 \xB9" "1", 0, eEscapeName,
       "\xCA\xED\xE8\xE3\xE0 \xA8\xB8 $B91"},
      {"control and high bytes", "a\tb\x98", 0, eEscapeName, "a$09b$98"},
      {"separators in a name", "AC/DC\\Live: 1", 0, eEscapeName, "AC$2FDC$5CLive$3A 1"},
      {"dot names", "..", 0, eEscapeName, "$2E$2E"},
      {"single dot", ".", 0, eEscapeName, "$2E"},
      {"dots within a name kept", "..a.b", 0, eEscapeName, "..a.b"},
      {"climbing path", "../../etc/passwd", 0, eEscapePath, "$2E$2E\\$2E$2E\\etc\\passwd"},
      {"dot component inside", "a/./b/...", 0, eEscapePath, "a\\$2E\\b\\$2E$2E$2E"},
      {"short enough", "abc", 4, eEscapeName, "abc"},
      {"name cut to keep the extension", "abcdefgh.txt", 10, eEscapeName, "abcde.txt"},
      {"length equal to the limit", "abcd", 4, eEscapeName, "abc"},
      {"folder kept", "dir/longname.ext", 12, eEscapePath, "dir\\lon.ext"},
      {"folder and extension too long", "dir/longname.ext", 9, eEscapePath, ""},
      {"cut leaving only dots", "..a.", 4, eEscapeName, ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(escape_file_name(c.text, c.maxLength, c.scope), c.expected) << c.name;
  }
  EXPECT_EQ(escape_file_name("a/b", 0), "a$2Fb");
}

}  // namespace
