// Book information files as found on cards: fragment lines with either separator and with
// tails, marker, key and GUID lines, code page 866 keys, Unicode texts, the folder listing
// that sizes the fragments, and lines that would lead out of the book's folder.
#include "books/bookfiles/book_file.h"
#include "books/bookfiles/book_lgk.h"
#include "books/bookfiles/tests/bookfile_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using namespace bookfile_test;

namespace {

using Fragments = std::vector<std::string>;

// The book file has a folder of the same name beside it, "Books/Tale", so that folder is the
// listing folder of its fragments.
const std::string kTale = kBooks + "/Tale.lgk";
// The three strings have the "path size duration" form of described(). The sizes are those of the
// fixture's files, and the duration is 0 because a book information file gives none.
const std::string k01 = kBooks + "/Tale/01.mp3 3 0";
const std::string k02 = kBooks + "/Tale/02.mp3 5 0";
const std::string k03 = kBooks + "/Tale/03.mp3 7 0";

struct LgkCase {
  const char* name;
  std::string text;
  int result;
  Fragments fragments;
};

// Each case rewrites the same book file and reads it through readBookFile, so the choice of reader
// and its handling of old fragments are covered along with the line parser.
TEST_F(cBookFileTest, LgkLinesNameFragmentsBelowTheBooksFolder)
{
  // "Глава.mp3" in Windows-1251, lower case as written in the book, upper case as listed.
  const std::string chapter = "Tale/\xe3\xeb\xe0\xe2\xe0.mp3";
  // The file is stored with capital Cyrillic letters and 4 bytes. The case that names it in lower
  // case passes only if the listing is searched without regard to case beyond ASCII too.
  put("Tale/\xd0\x93\xd0\xbb\xd0\xb0\xd0\xb2\xd0\xb0.mp3", "abcd");
  // "Сказка" and "Пушкин" in code page 866.
  const std::string title866 = "\x91\xaa\xa0\xa7\xaa\xa0";
  const std::string author866 = "\x8f\xe3\xe8\xaa\xa8\xad";
  // The name has 254 characters; behind the 20 of the base folder and a separator the path comes
  // to 275.
  const std::string name250 = std::string(250, 'a') + ".mp3";
  const LgkCase cases[] = {
      {"either separator, sized from the listing", "Tale\\01.mp3\r\nTale/02.mp3\r\n", 1, {k01, k02}},
      {"letter case differs from the file's", "tale/01.MP3\n", 1, {kBooks + "/tale/01.MP3 3 0"}},
      {"a Cyrillic name in another case", chapter + "\n", 1, {kBooks + "/" + chapter + " 4 0"}},
      {"tail after '#', tabs and carriage returns removed", "Tale\\03.mp3\t#size=7\r\nTa\tle/0\r1.mp3\n", 1,
       {k03, k01}},
      {"marker, key and GUID lines add no fragment",
       "#Bookvane OEM\r\n#Title=T\r\n#Author=A\r\n#GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\n\r\nTale/02.mp3",
       1, {k02}},
      {"a code page 866 book", "#Bookvane OEM\r\n#Title=" + title866 + "\r\n#Author=" + author866 +
       "\r\nTale\\01.mp3\r\nTale\\02.mp3\r\n", 1, {k01, k02}},
      {"a UTF-8 marked book", "#Bookvane UTF-8\n#Title=\xd0\xa1\n\nTale/03.mp3\n", 1, {k03}},
      {"no fragment lines", "#Title=T\n#Author=A\n", 1, {}},
      {"an empty file", "", 1, {}},
      {"a zero byte ends the text", "Tale/01.mp3\n\0Tale/02.mp3\n"s, 1, {k01}},
      {"a fragment elsewhere sized by the file system", "Tale/01.mp3\nOther/05.mp3\n", 1,
       {k01, kBooks + "/Other/05.mp3 11 0"}},
      {"a fragment missing from the listing", "Tale/01.mp3\nTale/09.mp3\nTale/02.mp3\n", 0, {k01}},
      {"UTF-8 BOM", "\xEF\xBB\xBFTale/01.mp3\n", 0, {}},
      {"UTF-16 little-endian BOM", "\xFF\xFET\0a\0"s, 0, {}},
      {"UTF-16 big-endian BOM", "\xFE\xFF\0T\0a"s, 0, {}},
      {"'..' before the name", "../x.mp3\n", 1, {}},
      {"'..' with backslashes", "..\\x.mp3\n", 1, {}},
      {"'..' inside the path", "Tale/../../x.mp3\n", 1, {}},
      {"an absolute path", "/External Card/x.mp3\n", 1, {}},
      {"an absolute path with backslashes", "\\External Card\\x.mp3\n", 1, {}},
      {"a drive", "C:\\x.mp3\n", 1, {}},
      {"escaping lines among good ones", "Tale/01.mp3\n../x.mp3\n/External Card/x.mp3\nTale/02.mp3\n", 1,
       {k01, k02}},
      {"a path longer than a path may be", name250 + "\nTale/03.mp3\n", 1, {k03}},
  };
  for (const LgkCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.writeFile(kTale, c.text);
    // Starting with a stale fragment makes each expected list also show that the old content is
    // dropped, even by a refused Unicode text, whose result is 0 with an empty list.
    std::vector<BookFragment> fragments{kStale};

    EXPECT_EQ(readBookFile(kTale, fragments), c.result);
    EXPECT_EQ(described(fragments), c.fragments);
  }
  // The log is not cleared between the cases, so these checks after the loop find what a single
  // case wrote.
  EXPECT_TRUE(m_log.contains("found unicode playlist"));
  // "файл фрагмента ... не найден в каталоге /External Card/Books/Tale"
  EXPECT_TRUE(m_log.contains("\xf4\xe0\xe9\xeb \xf4\xf0\xe0\xe3\xec\xe5\xed\xf2\xe0 " + kBooks +
                             "/Tale/09.mp3 \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed \xe2 \xea\xe0\xf2\xe0\xeb\xee\xe3\xe5 " +
                             kBooks + "/Tale"));
  // A fragment missing from the listing is refused with a log entry alone; the spoken message
  // belongs to a failed size query in the file system.
  EXPECT_EQ(spoken(), spoken_test::Ids{});
}

TEST_F(cBookFileTest, TheFragmentFolderIsListedOnceAndMustExist)
{
  // Three fragments from one folder make repeated listing visible: the count below would be 3 if
  // each line listed the folder anew.
  m_root.writeFile(kTale, "Tale/01.mp3\nTale/02.mp3\nTale/03.mp3\n");
  std::vector<BookFragment> fragments;
  EXPECT_EQ(readBookFile(kTale, fragments), 1);
  // "создан кэш каталога"
  EXPECT_EQ(m_log.count("\xf1\xee\xe7\xe4\xe0\xed \xea\xfd\xf8 \xea\xe0\xf2\xe0\xeb\xee\xe3\xe0 " + kBooks + "/Tale"), 1u);

  // Without its folder the book cannot be opened, even when the files lie elsewhere.
  const std::string lost = kBooks + "/Lost.lgk";
  // The listing folder is now "Books/Lost", which does not exist, although the named fragment
  // itself does.
  m_root.writeFile(lost, "Tale/01.mp3\n");
  EXPECT_EQ(readBookFile(lost, fragments), 0);
  // The list still held three fragments from the first book, so this also shows that they were
  // removed.
  EXPECT_TRUE(fragments.empty());
  EXPECT_TRUE(m_log.contains("build_dir_file_list failed"));

  // A book without fragment lines needs no folder.
  m_root.writeFile(lost, "#Title=Lost\n");
  EXPECT_EQ(readBookFile(lost, fragments), 1);
}

TEST_F(cBookFileTest, AFragmentThatCannotBeSizedIsSpokenAsABadFormat)
{
  // The second fragment lies outside "Books/Tale", so its size is asked of the file system, where
  // it does not exist.
  m_root.writeFile(kTale, "Tale/01.mp3\nOther/99.mp3\nTale/02.mp3\n");
  std::vector<BookFragment> fragments;

  EXPECT_LT(readBookFile(kTale, fragments), 1);

  // Reading stops at the failure: the fragment before it is kept and the valid one after it is not
  // reached.
  EXPECT_EQ(described(fragments), Fragments{k01});
  EXPECT_TRUE(m_log.contains("cBookBook::parseBookContentLgk: get_file_size failed"));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BAD_BOOK_FORMAT", "0", "4"}));
}

TEST_F(cBookFileTest, GuidLinesAreReadButNoFragment)
{
  // The GUIDs lose their four hyphens and their braces, which leaves 32 digits in the letter case
  // of the text.
  const struct {
    const char* name;
    std::string text;
    std::string guid;
  } cases[] = {
      {"a GUID line", "#GUID={01234567-89ab-CDEF-0123-456789ABCDEF}\n", "0123456789abCDEF0123456789ABCDEF"},
      {"without its closing brace", "#GUID={01234567-89AB-CDEF-0123-456789ABCDEF\n",
       "0123456789ABCDEF0123456789ABCDEF"},
      {"after a fragment's tail", "Tale/01.mp3\t#GUID={FEDCBA98-7654-3210-FEDC-BA9876543210}",
       "FEDCBA9876543210FEDCBA9876543210"},
      {"the last of two", "#GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\n#GUID={FEDCBA98-7654-3210-FEDC-BA9876543210}\n",
       "FEDCBA9876543210FEDCBA9876543210"},
      {"a short group", "#GUID={0123456-89AB-CDEF-0123-456789ABCDEF}\n", ""},
      {"a blank before the key", "# GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\n", ""},
      {"a key line of another name", "#Guid={01234567-89AB-CDEF-0123-456789ABCDEF}\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BookFragment> fragments;
    // Cases that expect an empty GUID pass only if the reader clears the old value.
    std::string guid = "stale";

    EXPECT_EQ(parseBookContentLgk(kBooks, kBooks + "/Tale", c.text, fragments, guid), 1);

    EXPECT_EQ(guid, c.guid);
    // Only the case with a GUID in a fragment's tail has a fragment at all; a GUID line taken for
    // a path would add more.
    EXPECT_LE(fragments.size(), 1u);
  }
}

TEST_F(cBookFileTest, WithoutAListingFolderEveryFragmentIsSizedByTheFileSystem)
{
  std::vector<BookFragment> fragments;
  std::string guid;

  // The first fragment would normally be sized by the listing of "Books/Tale"; with an empty
  // listing folder it takes the same way as the second.
  EXPECT_EQ(parseBookContentLgk(kBooks, "", "Tale/03.mp3\nOther/05.mp3\n", fragments, guid), 1);

  EXPECT_EQ(described(fragments), (Fragments{k03, kBooks + "/Other/05.mp3 11 0"}));
  // An empty folder name must not even be tried, as a failed listing would refuse the book.
  EXPECT_FALSE(m_log.contains("build_dir_file_list"));
}

}  // namespace
