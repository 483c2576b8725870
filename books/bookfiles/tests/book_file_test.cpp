// Reading a book file: the 5 MiB limit, the reader chosen by the extension, and the failures
// of the file itself, which leave the fragments of the open book as they were.
#include "books/bookfiles/book_file.h"
#include "books/bookfiles/tests/bookfile_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bookfile_test;

namespace {

using Fragments = std::vector<std::string>;

// A book of `bytes` bytes: one fragment line, then a comment line that fills it up.
std::string bookOfSize(size_t bytes)
{
  std::string text = "Tale/01.mp3\n#";
  text.append(bytes - text.size() - 1, 'x');
  text += '\n';
  return text;
}

TEST_F(cBookFileTest, ABookFileOfMoreThanFiveMebibytesIsRefused)
{
  const std::string book = kBooks + "/Tale.lgk";
  const struct {
    size_t bytes;
    int result;
    Fragments fragments;
  } cases[] = {
      {kMaxBookFileBytes, 1, {kBooks + "/Tale/01.mp3 3 0"}},
      {kMaxBookFileBytes + 1, 0, described({kStale})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    m_root.writeFile(book, bookOfSize(c.bytes));
    std::vector<BookFragment> fragments{kStale};

    EXPECT_EQ(readBookFile(book, fragments), c.result);
    EXPECT_EQ(described(fragments), c.fragments);
  }
  EXPECT_EQ(m_log.count("book file size = 5242881 > 5M, abort"), 1u);
}

TEST_F(cBookFileTest, TheExtensionChoosesTheReader)
{
  const std::string lgkText = "Tale/01.mp3\n";
  const std::string m3uText = "#EXTM3U\n#EXTINF:3,One\nTale/01.mp3\n";
  const std::string m3uFragment = "\\External Card\\Books\\Tale\\01.mp3 3 3000";
  const struct {
    const char* file;
    std::string text;
    int result;
    Fragments fragments;
    const char* logged;
  } cases[] = {
      {"Tale.lgk", lgkText, 1, {kBooks + "/Tale/01.mp3 3 0"}, "cBookBook::parseBookfile: call LGK parser"},
      {"Tale.LGK", lgkText, 1, {kBooks + "/Tale/01.mp3 3 0"}, "call LGK parser"},
      {"Tale.m3u", m3uText, 1, {m3uFragment}, "cBookBook::parseBookfile: not-LGK parser"},
      {"Tale.M3U", m3uText, 1, {m3uFragment}, "not-LGK parser"},
      // A book information text without "#EXTM3U" under an M3U name is no list.
      {"Tale.m3u", lgkText, 0, {}, "not-LGK parser"},
      // The finder's second kind of book file, and names without the extensions read here.
      {"Tale.rgk", lgkText, 0, described({kStale}), nullptr},
      {"Tale.m3u8", m3uText, 0, described({kStale}), nullptr},
      {"Saga", lgkText, 0, described({kStale}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    m_log.clear();
    const std::string book = put(c.file, c.text);
    std::vector<BookFragment> fragments{kStale};

    EXPECT_EQ(readBookFile(book, fragments), c.result);
    EXPECT_EQ(described(fragments), c.fragments);
    if (c.logged != nullptr) {
      EXPECT_TRUE(m_log.contains(c.logged));
    }
    m_root.remove(book);
  }
}

TEST_F(cBookFileTest, AMissingBookFileIsAFileError)
{
  std::vector<BookFragment> fragments{kStale};

  EXPECT_LT(readBookFile(kBooks + "/Gone.lgk", fragments), 1);

  EXPECT_EQ(described(fragments), described({kStale}));
  EXPECT_TRUE(m_log.contains("Function cBookBook::parseBookfile failed, result"));
}

}  // namespace
