// Names on the device are found without regard to case: letters of both alphabets fold, every
// other byte must match, existing components take their names on disk and missing ones stay
// as written.
#include "platform/devroot/devroot_nocase.h"

#include "platform/devroot/devroot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A host folder standing for the device root, removed at the end.
class DeviceRootNoCase : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "devroot-nocase-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    devroot_set_root(m_root);
  }
  void TearDown() override
  {
    devroot_set_root("");
    fs::remove_all(m_root);
  }

  void makeFile(const std::string& relative)
  {
    const fs::path path = fs::path(m_root) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }

  std::string m_root;
};

TEST(DeviceNames, CompareWithoutCaseForLatinAndCyrillicOnly)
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
      {"Ґанок", "ґАНОК", true},
      {"A.MP3", "a.mp3", true},
      {"Запись", "Записи", false},
      {"abc", "abcd", false},
      {"e", "é", false},
      {"É", "é", false},  // Latin-1 letters are not folded by the device
      {"[", "{", false},  // bytes next to the letters stay apart
      {"bad\xFF", "bad\xFE", false},
      {"bad\xFF", "BAD\xFF", true},
      {"", "", true},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(devroot_names_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST_F(DeviceRootNoCase, FindTakesTheLeastOfSeveralMatches)
{
  makeFile("Book/a.mp3");
  makeFile("Book/A.MP3");
  makeFile("Book/Глава.mp3");
  const int folderFd = ::open((m_root + "/Book").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);

  std::string found;
  EXPECT_TRUE(devroot_find_name_nocase(folderFd, "a.Mp3", found));
  EXPECT_EQ(found, "A.MP3");
  EXPECT_TRUE(devroot_find_name_nocase(folderFd, "ГЛАВА.MP3", found));
  EXPECT_EQ(found, "Глава.mp3");
  found = "unchanged";
  EXPECT_FALSE(devroot_find_name_nocase(folderFd, "b.mp3", found));
  EXPECT_EQ(found, "unchanged");
  // The folder stays open for the caller.
  EXPECT_TRUE(devroot_find_name_nocase(folderFd, "a.mp3", found));
  ::close(folderFd);
}

TEST_F(DeviceRootNoCase, ANameShownWithStarsForWhatTheCodePageLacksOpensItsFile)
{
  // Names as copied from old systems (KOI8-R and CP866 bytes, a cut UTF-8 sequence) and one
  // with a letter Windows-1251 lacks; each is listed with '*' in their places.
  makeFile("Docs/\xF0\xC9\xD3\xD8\xCD\xCF.txt");
  makeFile("Docs/old \x8F\xA8\xE1\xEC\xAC\xAE.txt");
  makeFile("Docs/cut \xD0.txt");
  makeFile("Docs/Café.txt");
  makeFile("Docs/star*.txt");
  makeFile("Docs/Книга.txt");
  makeFile("Docs/dot\xE0\x80\xAEtxt");  // an overlong form of "."
  struct ShownCase {
    const char* shown;
    const char* host;  // empty: nothing found
  };
  const ShownCase cases[] = {
      {"******.txt", "\xF0\xC9\xD3\xD8\xCD\xCF.txt"},
      {"OLD ****.TXT", "old \x8F\xA8\xE1\xEC\xAC\xAE.txt"},
      {"cut *.txt", "cut \xD0.txt"},  // the byte that cut the sequence starts the next one
      {"Caf*.txt", "Café.txt"},
      {"star*.txt", "star*.txt"},
      {"DOT*TXT", "dot\xE0\x80\xAEtxt"},
      {"dot.txt", ""},    // the overlong form is not the full stop it imitates
      {"*нига.txt", ""},  // a star stands for what could not be shown, not for a letter
      {"Caf*.doc", ""},
      {"new *.txt", ""},
  };
  const int folderFd = ::open((m_root + "/Docs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  for (const ShownCase& c : cases) {
    std::string found;
    EXPECT_EQ(devroot_find_name_nocase(folderFd, c.shown, found), *c.host != 0) << c.shown;
    if (*c.host != 0) {
      EXPECT_EQ(found, c.host) << c.shown;
    }
  }
  ::close(folderFd);
  EXPECT_EQ(devroot_host_path_nocase("/Docs/******.txt"), m_root + "/Docs/\xF0\xC9\xD3\xD8\xCD\xCF.txt");
}

TEST_F(DeviceRootNoCase, ExistingComponentsTakeTheirNamesOnDisk)
{
  makeFile("External Card/Book/a.mp3");
  makeFile("External Card/Книги/Глава 1.mp3");
  struct JoinCase {
    const char* device;
    std::string host;
  };
  const JoinCase cases[] = {
      {"/External Card/Book/A.MP3", "/External Card/Book/a.mp3"},
      {"\\external card\\BOOK\\a.mp3", "/External Card/Book/a.mp3"},
      {"/EXTERNAL CARD/книги/ГЛАВА 1.MP3", "/External Card/Книги/Глава 1.mp3"},
      {"/External Card/Book/a.mp3", "/External Card/Book/a.mp3"},
      // Missing names stay as written from the first one found in no case.
      {"/External Card/Book/New.mp3", "/External Card/Book/New.mp3"},
      {"/external card/New/BOOK/a.mp3", "/External Card/New/BOOK/a.mp3"},
      {"/external card/book/", "/External Card/Book/"},
      {"/", "/"},
  };
  for (const JoinCase& c : cases) {
    std::string host;
    ASSERT_TRUE(devroot_join_nocase(c.device, host)) << c.device;
    EXPECT_EQ(host, m_root + c.host) << c.device;
    EXPECT_EQ(devroot_host_path_nocase(c.device), m_root + c.host) << c.device;
  }
}

TEST_F(DeviceRootNoCase, RefusedAndRelativePathsAreNotLookedUp)
{
  makeFile("Book/a.mp3");
  std::string host = "untouched";
  EXPECT_FALSE(devroot_join_nocase("/External Card/../../etc/passwd", host));
  EXPECT_EQ(host, "untouched");
  EXPECT_EQ(devroot_host_path_nocase("/.."), "");
  // A relative path is not below the root, so it is left as written.
  ASSERT_TRUE(devroot_join_nocase("BOOK/A.MP3", host));
  EXPECT_EQ(host, "BOOK/A.MP3");
}

}  // namespace
