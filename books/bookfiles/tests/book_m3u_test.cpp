// M3U lists as talking books: every local entry is a fragment with the list's duration, URLs
// and entries that would leave the list's folder are skipped, lists of any length (nine
// included) are read, a fragment that cannot be sized stops the list, and a list that names
// itself gives the book's title.
#include "books/bookfiles/book_m3u.h"
#include "books/bookfiles/tests/bookfile_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bookfile_test;

namespace {

using Fragments = std::vector<std::string>;

// The device path of a fragment below "Books" as the list reader gives it.
std::string listed(const std::string& relative, int size, int duration)
{
  std::string path = kBooks + "\\" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path + " " + std::to_string(size) + " " + std::to_string(duration);
}

TEST_F(cBookFileTest, M3uListsOfAnyLengthAreRead)
{
  for (int n = 1; n <= 10; ++n) put("Many/" + std::to_string(n) + ".mp3", std::string(n, 'x'));
  for (const int count : {8, 9, 10}) {
    SCOPED_TRACE(count);
    std::string text = "#EXTM3U\n";
    Fragments expected;
    for (int n = 1; n <= count; ++n) {
      text += "#EXTINF:" + std::to_string(n) + ".5,Part " + std::to_string(n) + "\nMany/" + std::to_string(n) + ".mp3\n";
      expected.push_back(listed("Many/" + std::to_string(n) + ".mp3", n, n * 1000 + 500));
    }
    std::vector<BookFragment> fragments{kStale};

    EXPECT_EQ(parseBookContentM3u(kBooks, text, fragments), 1);
    EXPECT_EQ(described(fragments), expected);
  }
}

TEST_F(cBookFileTest, M3uEntriesBecomeFragmentsInListOrder)
{
  const struct {
    const char* name;
    std::string text;
    bool read;  // 1 or more; a refusal's value depends on the kind of failure
    Fragments fragments;
  } cases[] = {
      {"durations rounded to milliseconds", "#EXTM3U\r\n#EXTINF:2.0004,A\r\nTale\\02.mp3\r\n#EXTINF:0.0006,B\r\nTale/01.mp3\r\n",
       true, {listed("Tale/02.mp3", 5, 2000), listed("Tale/01.mp3", 3, 1)}},
      {"an unknown length stays unknown", "#EXTM3U\n#EXTINF:-1,A\nTale/03.mp3\n", true, {listed("Tale/03.mp3", 7, 0)}},
      {"URLs are skipped",
       "#EXTM3U\n#EXTINF:1,A\nhttp://example.org/a.mp3\n#EXTINF:3.25,B\nTale/01.mp3\n#EXTINF:1,C\nHTTPS://example.org/c.mp3\n",
       true, {listed("Tale/01.mp3", 3, 3250)}},
      {"'..' adds no fragment", "#EXTM3U\n#EXTINF:1,A\n../x.mp3\n#EXTINF:1,B\nTale/../../x.mp3\n", true, {}},
      {"an absolute path adds none",
       "#EXTM3U\n#EXTINF:1,A\n/External Card/x.mp3\n#EXTINF:1,B\n\\External Card\\x.mp3\n#EXTINF:1,C\nC:\\x.mp3\n", true,
       {}},
      {"a list without entries", "#EXTM3U\n", true, {}},
      {"no extended M3U", "Tale/01.mp3\n", false, {}},
      {"a missing fragment stops the list",
       "#EXTM3U\n#EXTINF:1,A\nTale/01.mp3\n#EXTINF:1,B\nTale/09.mp3\n#EXTINF:1,C\nTale/02.mp3\n", false,
       {listed("Tale/01.mp3", 3, 1000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BookFragment> fragments{kStale};

    EXPECT_EQ(parseBookContentM3u(kBooks, c.text, fragments) >= 1, c.read);
    EXPECT_EQ(described(fragments), c.fragments);
  }
}

TEST(M3uBookTitle, TheListsOwnNameInWindows1251)
{
  const struct {
    const char* name;
    std::string text;
    std::string title;
  } cases[] = {
      {"Windows-1251", "#EXTM3U\r\n#PLAYLIST:\xd2\xe5\xf0\xe5\xec\xee\xea\r\n#EXTINF:1,A\r\nTale/01.mp3\r\n",
       "\xd2\xe5\xf0\xe5\xec\xee\xea"},
      {"UTF-8, blanks around", "#EXTM3U\n#PLAYLIST:  Теремок \n", "\xd2\xe5\xf0\xe5\xec\xee\xea"},
      {"ASCII", "#EXTM3U\n#PLAYLIST:Tale\n", "Tale"},
      {"the first of two", "#EXTM3U\n#PLAYLIST:One\n#PLAYLIST:Two\n", "One"},
      {"none", "#EXTM3U\n#EXTINF:1,Теремок\nTale/01.mp3\n", ""},
      {"blank", "#EXTM3U\n#PLAYLIST: \t\n", ""},
      {"no extended M3U", "#PLAYLIST:Tale\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m3uBookTitle(c.text), c.title);
  }
}

}  // namespace
