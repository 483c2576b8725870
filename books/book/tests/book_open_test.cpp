// Opening talking books: by number at the first, the last or a chosen fragment, book files the
// reader refuses, the last book of a medium at its saved position, M3U lists, the spoken
// author and title, and internet books opened from the lists of the offline-books medium.
#include "app/settings/cSettingsRuntime.h"
#include "books/book/tests/book_reader_fixture.h"
#include "books/bookfiles/book_file.h"
#include "app/utils/lgk_info.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace book_test {
namespace {

// Alpha and Beta are written to the card. The third GUID is only ever saved as a last book, so it
// stands for a book the card does not hold.
constexpr const char* kGuidAlpha = "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1";
constexpr const char* kGuidBeta = "B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2";
constexpr const char* kGuidGone = "C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3";

// Shared by all the suites of this file. The location, positions and settings are global to the
// process, so tests that run through a table reset whatever one row could hand on to the next.
class cBookOpenTest : public cBookBookTest {
protected:
  cBookOpenTest()
  {
    known({"BAD_BOOK_FORMAT", "NO_AUTHOR", "NO_TITLE", "1_1"});
    // The storage queries use the wrapper as they find it; this opens the test's own books2.db.
    cCompexDbWrapper::getInstance();
  }

  // The location as "book/fragment/offset".
  static std::string where()
  {
    // As text, such as "2/2/1500", a place fits in a table row and reads directly in a failure
    // message.
    const cStackElementBook* at = cBookBook::location();
    return std::to_string(at->book_) + "/" + std::to_string(at->fragment_) + "/" + std::to_string(at->offset_);
  }

  // Stores a book's position and makes it the card's last book.
  static void saveLast(const std::string& guid, unsigned fragment, unsigned offset)
  {
    // One call writes both the position and the last book, so of several calls the latest decides
    // which book the card resumes.
    ASSERT_TRUE(cDbStorageRtm::getInstance()->writeLastBookForCard(kCardId, "books", "last_played_book", guid,
                                                                   fragment, offset));
  }

  // Both tables have to be emptied: one says which book was last, the other holds the position of
  // each book. With only the first cleared, a position from an earlier row would still move the
  // place where a book opens.
  static void forgetPositions()
  {
    cCompexDbWrapper* db = cCompexDbWrapper::getInstance();
    ASSERT_TRUE(db->execute("DELETE FROM [last_played_book]", "test"));
    ASSERT_TRUE(db->execute("DELETE FROM [books]", "test"));
  }

  // Title and author keep their defaults; the title test sets them itself.
  static sBookSpec spec(const std::string& name, const std::string& guid, const std::vector<int>& fragmentMs)
  {
    sBookSpec book;
    book.name = name;
    book.guid = guid;
    book.fragmentMs = fragmentMs;
    return book;
  }

  // Alpha (3 fragments) and Beta (2 fragments), numbered 1 and 2 on the card.
  void writeAlphaAndBeta()
  {
    writeBook(spec("Alpha", kGuidAlpha, {400, 400, 400}));
    writeBook(spec("Beta", kGuidBeta, {400, 400}));
  }

  // Records the log while the test runs. Checks on it only search for text, so loops clear it
  // before each row when an earlier row could have written the same message.
  cLogCapture m_log;
};

using BookOpenByNumber = cBookOpenTest;
using BookOpenForMedium = cBookOpenTest;
using BookOpenTitle = cBookOpenTest;

TEST_F(BookOpenByNumber, TakesTheFirstTheLastOrTheSavedFragment)
{
  writeAlphaAndBeta();
  // Beta is the only book with a saved position, so the rows for book 2 show when that position
  // counts and those for book 1 what happens without one.
  saveLast(kGuidBeta, 2, 1500);
  // Fragments 0 and -1 are commands, first and last, and override the saved position. A real
  // number is only a fallback: asking for fragment 1 of Beta gives "2/2/1500".
  const struct {
    const char* name;
    int book;
    int fragment;
    int offset;
    std::string where;
    const char* guid;
    size_t fragments;
  } cases[] = {
      {"fragment 0 is the first", 1, 0, 0, "1/1/0", kGuidAlpha, 3},
      {"fragment -1 is the last", 1, -1, 0, "1/3/0", kGuidAlpha, 3},
      {"without a saved position the fragment asked for", 1, 2, 700, "1/2/700", kGuidAlpha, 3},
      {"fragment 0 ignores the saved position", 2, 0, 0, "2/1/0", kGuidBeta, 2},
      {"fragment -1 ignores it too", 2, -1, 0, "2/2/0", kGuidBeta, 2},
      {"an explicit fragment gives way to the saved position", 2, 1, 0, "2/2/1500", kGuidBeta, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cStackBook::instance().clear();
    // A new reader and an emptied stack for each row, so that a place or fragment list left from
    // the row before cannot satisfy a check.
    cBookBook reader;
    cMedia medium = card();

    EXPECT_EQ(reader.loadBook(medium, c.book, c.fragment, c.offset, false), 1);

    EXPECT_EQ(where(), c.where);
    EXPECT_EQ(reader.bookGuid(), c.guid);
    EXPECT_EQ(reader.fragments().size(), c.fragments);
    EXPECT_TRUE(reader.isReady());
    EXPECT_EQ(cBookBook::location()->m_media.getType(), eMediaTypeExtCard);
  }

  cBookBook reader;
  cMedia medium = card();
  reader.setLocation(medium, 2, 2, 100, false);
  // The card holds two books, so number 3 does not exist. That gives 0, with a log entry and no
  // speech, whereas a file that exists but is refused gives -2 and is spoken.
  EXPECT_EQ(reader.loadBook(medium, 3, 0, 0, false), 0);
  // The location set just before is untouched, so a failed open does not cost the reader its
  // place.
  EXPECT_EQ(where(), "2/2/100");
  EXPECT_TRUE(m_log.contains("cBookBook::loadBook"));
  EXPECT_TRUE(m_log.contains("no file"));
  EXPECT_EQ(spoken(), spoken_test::Ids{});
}

TEST_F(BookOpenByNumber, RefusesBadBookFilesAloud)
{
  // Provides the folder with three real fragments. The rows below replace the book file but keep
  // using this folder.
  writeBook(spec("Tale", "", {400, 400, 400}));
  // A book file of `bytes` bytes: one fragment line, then a key line that fills it up.
  const auto ofSize = [](size_t bytes) {
    // The first line and the key take 21 bytes and the final newline one more. For 5242880 bytes
    // that leaves 5242858 for the filling. The size must be at least 22, or the unsigned
    // subtraction wraps around.
    std::string text = "Tale\\01.mp3\n#Comment=";
    text.append(bytes - text.size() - 1, 'x');
    return text + "\n";
  };
  const std::vector<std::string> badFormat{"BAD_BOOK_FORMAT", "1_1"};
  // The two size rows sit on either side of the limit: exactly 5 MiB still opens, one byte more
  // does not.
  const struct {
    const char* name;
    const char* file;
    std::string text;
    // 1 for a file that opens, even one without any fragment, and -2 for a file that is refused.
    int result;
    std::vector<std::string> fragments;  // paths below the card
    std::vector<std::string> spoken;
    // Part of a message the reader has to log. For refused files it tells the reasons apart, since
    // the result and the speech are the same for all of them.
    const char* logged;
  } cases[] = {
      {"exactly 5 MiB", "Tale.lgk", ofSize(kMaxBookFileBytes), 1, {"Tale/01.mp3"}, {}, "call LGK parser"},
      {"one byte more", "Tale.lgk", ofSize(kMaxBookFileBytes + 1), -2, {}, badFormat,
       "book file size = 5242881 > 5M, abort"},
      {"a UTF-8 BOM", "Tale.lgk", "\xEF\xBB\xBFTale\\01.mp3\n", -2, {}, badFormat, "found unicode playlist"},
      {"the book's folder is missing", "Lost.lgk", "Lost\\01.mp3\n", -2, {}, badFormat, "build_dir_file_list failed"},
      {"tails, markers, keys and GUID lines name no fragment", "Tale.lgk",
       "#Bookvane OEM\r\n#Title=T\r\n#Author=A\r\n#GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"
       "Tale\\03.mp3\t#size=12345\r\nTale/01.mp3\r\n",
       1, {"Tale/03.mp3", "Tale/01.mp3"}, {}, "call LGK parser"},
      {"a line leading out of the book's folder", "Tale.lgk", "../x.mp3\nTale\\02.mp3\n", 1, {"Tale/02.mp3"}, {},
       "outside the book's folder"},
      {"no fragment lines", "Tale.lgk", "#Title=Empty\n", 1, {}, {}, "call LGK parser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows expect the same message, so without this a row could pass on the log of an
    // earlier one.
    m_log.clear();
    cStackBook::instance().clear();
    const std::string bookfile = std::string(kCardRoot) + "/" + c.file;
    m_root.writeFile(bookfile, c.text);
    cBookBook reader;
    cMedia medium = card();

    // Asking for the last fragment makes the place reveal the fragment count: three fragments
    // would give "1/3/0".
    EXPECT_EQ(reader.loadBook(medium, 1, -1, 0, false), c.result);

    // The path is set for refused files too, so the reader still knows which file it turned down.
    EXPECT_EQ(reader.bookfile(), bookfile);
    std::vector<std::string> paths;
    for (const BookFragment& fragment : reader.fragments()) {
      // Cuts off the card's root and the slash after it, leaving paths like "Tale/01.mp3".
      // Backslashes in the book file have become forward slashes by now.
      paths.push_back(fragment.path.substr(std::string(kCardRoot).size() + 1));
      // Lines such as Tale\01.mp3 give no size, so a value above 0 has to come from the fragment
      // on the card.
      EXPECT_GT(fragment.size, 0u);
    }
    // For a refused file neither the fragments nor the place are checked, only the result, the
    // speech and the log.
    if (c.result == 1) {
      EXPECT_EQ(paths, c.fragments);
      // The last fragment of a book without any is its first place.
      EXPECT_EQ(where(), "1/" + std::to_string(std::max<size_t>(1, c.fragments.size())) + "/0");
    }
    EXPECT_EQ(spoken(), c.spoken);
    EXPECT_TRUE(m_log.contains(c.logged));
    // Each row loads book number 1, so its file must be the only one on the card. A leftover
    // Tale.lgk would compete with Lost.lgk for that number.
    m_root.remove(bookfile);
  }
}

TEST_F(BookOpenForMedium, SkipsBooksOfABadFormat)
{
  // The finder's second kind of book file sorts first; it yields no fragments.
  m_root.writeFile("/External Card/Atlas.rgk", "Atlas\\01.mp3\n");
  writeBook(spec("Tale", kGuidBeta, {400}));
  // Scanned separately because Atlas.rgk contains no GUID line: the GUID the finder gives it has
  // to be read from the result before it can be saved as the last book.
  cMedia scanned = card();
  std::vector<MediaBookEntry> books;
  ASSERT_EQ(scanned.scanBooks(&books, false), 2);
  // The test depends on the bad book being number 1. If the order changed, the reader would reach
  // the good book first and never meet the bad one.
  ASSERT_EQ(books[0].kind, eBookFileRgk);
  const struct {
    const char* name;
    std::string savedGuid;
  } cases[] = {
      {"without a saved book", ""},
      {"with the bad book saved as the last one", books[0].guid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second row saves a last book, and the first must find none, so positions are dropped
    // before each.
    forgetPositions();
    if (!c.savedGuid.empty()) saveLast(c.savedGuid, 1, 0);
    cStackBook::instance().clear();
    cBookBook reader;
    cMedia medium = card();

    EXPECT_EQ(reader.loadBookForMedia(medium), 1);

    // The reader goes on to book 2 by itself and reports success. The bad book is announced once
    // in both rows, including the one where it is also the saved last book.
    EXPECT_EQ(where(), "2/1/0");
    EXPECT_EQ(reader.bookGuid(), kGuidBeta);
    EXPECT_EQ(spoken(), (spoken_test::Ids{"BAD_BOOK_FORMAT", "1_1"}));
  }
}

TEST_F(BookOpenForMedium, ResumesTheLastBookAtItsSavedPosition)
{
  writeAlphaAndBeta();
  // One call of saveLast, kept as data so that a row can list several in order.
  struct sSaved {
    const char* guid;
    unsigned fragment;
    unsigned offset;
  };
  // A last book that is still on the card wins. If it is gone, book 1 opens at its own saved
  // position: Alpha at 3/100 gives "1/3/100". A saved fragment outside the book sends the reader
  // to the start and drops the offset as well, so 9/400 in the two fragments of Beta gives
  // "2/1/0".
  const struct {
    const char* name;
    std::vector<sSaved> saved;  // the last one is the card's last book
    std::string where;
    // Null where no message is required; the row then checks nothing in the log.
    const char* logged;
  } cases[] = {
      {"nothing saved", {}, "1/1/0", nullptr},
      {"the last book at its place", {{kGuidBeta, 2, 700}}, "2/2/700", nullptr},
      {"a last book no longer on the card", {{kGuidAlpha, 3, 100}, {kGuidGone, 2, 50}}, "1/3/100", nullptr},
      {"a gone last book and no position of book 1", {{kGuidGone, 2, 50}}, "1/1/0", nullptr},
      {"a saved fragment past the book's end", {{kGuidBeta, 9, 400}}, "2/1/0",
       "saved fragment number (9) is outside the fragment count"},
      {"a saved fragment 0", {{kGuidBeta, 0, 400}}, "2/1/0", "saved fragment number (0) is outside"},
      {"a gone last book and book 1 saved past its end", {{kGuidAlpha, 7, 100}, {kGuidGone, 2, 50}}, "1/1/0",
       "saved fragment number (7) is outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetPositions();
    // The order matters, since each call replaces the last book while the positions of the earlier
    // ones remain.
    for (const sSaved& saved : c.saved) saveLast(saved.guid, saved.fragment, saved.offset);
    cStackBook::instance().clear();
    m_log.clear();
    cBookBook reader;
    cMedia medium = card();

    EXPECT_EQ(reader.loadBookForMedia(medium), 1);

    EXPECT_EQ(where(), c.where);
    EXPECT_EQ(cBookBook::location()->m_media, card());
    // Falling back from a missing book to book 1 must not leave an extra location behind.
    EXPECT_EQ(cStackBook::instance().size(), 1u);
    if (c.logged != nullptr) {
      EXPECT_TRUE(m_log.contains(c.logged));
    }
  }
}

TEST_F(BookOpenForMedium, WithoutBooksFindsNone)
{
  cBookBook reader;
  cMedia empty = card();
  // A card without books gives 0, the same result as a book number that does not exist, and not a
  // negative failure.
  EXPECT_EQ(reader.loadBookForMedia(empty), 0);

  // A last book saved for a card whose books have all gone: still no book, not a failure.
  saveLast(kGuidBeta, 2, 0);
  cMedia emptied = card();
  EXPECT_EQ(reader.loadBookForMedia(emptied), 0);
  // The saved GUID alone must not make the reader believe it has a book file open.
  EXPECT_TRUE(reader.bookfile().empty());
}

TEST_F(BookOpenForMedium, ReadsAnM3uListOfNineWithItsDurations)
{
  writeBook(spec("Tale", "", std::vector<int>(9, 300)));
  // Only the fragments are wanted. With the book file removed, the M3U list is the one thing left
  // on the card that can be opened as a book.
  m_root.remove("/External Card/Tale.lgk");
  std::string list = "#EXTM3U\n";
  // The literal 0 before the number gives two digits only up to nine fragments. Each entry carries
  // a duration of 1.25 seconds, expected below as 1250 ms.
  for (int n = 1; n <= 9; ++n) list += "#EXTINF:1.25,Part\nTale/0" + std::to_string(n) + ".mp3\n";
  m_root.writeFile("/External Card/List.m3u", list);
  cBookBook reader;
  cMedia medium = card();

  ASSERT_EQ(reader.loadBookForMedia(medium), 1);

  ASSERT_EQ(reader.fragments().size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    // Paths from an M3U list keep backslashes and begin with one, unlike those from an .lgk file,
    // which come out with forward slashes.
    EXPECT_EQ(reader.fragments()[i].path, "\\External Card\\Tale\\0" + std::to_string(i + 1) + ".mp3");
    EXPECT_EQ(reader.fragments()[i].duration, 1250);
    // The list states durations but no sizes, so the size has to come from the files.
    EXPECT_GT(reader.fragments()[i].size, 0u);
  }
  EXPECT_EQ(where(), "1/1/0");

  cComplexPhrase phrase(0);
  reader.appendTitleAndAuthor(phrase).flush(2);
  // A missing author or title is spoken as a phrase of its own and not skipped.
  EXPECT_EQ(heard(), (spoken_test::Ids{"NO_AUTHOR", "silence", "NO_TITLE", "silence"}));

  // A list that names itself gives its title; Windows-1251 as the device's lists are written.
  m_root.writeFile("/External Card/List.m3u", "#EXTM3U\n#PLAYLIST:\xd2\xe5\xf0\xe5\xec\xee\xea\n" + list.substr(8));
  // The reader has not been loaded again, so hearing the new title shows that the list file is
  // read at the time of this call. Cutting 8 characters from the old list removed its "#EXTM3U"
  // line, which the new text writes itself.
  cComplexPhrase named(0);
  reader.appendTitleAndAuthor(named).flush(2);
  EXPECT_EQ(heard(), (spoken_test::Ids{"NO_AUTHOR", "silence", "text:Теремок", "silence"}));
}

TEST_F(BookOpenTitle, SpeaksTheAuthorThenTheTitle)
{
  sBookSpec book = spec("Tale", "", {400});
  book.title = "Tale";
  book.author = "Grimm";
  writeBook(book);
  cBookBook reader;
  cMedia medium = card();
  ASSERT_EQ(reader.loadBook(medium, 1, 0, 0, false), 1);

  cComplexPhrase phrase(0);
  // The author comes first although the title was set first, and a silence follows each of them.
  reader.appendTitleAndAuthor(phrase).flush(2);

  EXPECT_EQ(heard(), (spoken_test::Ids{"text:Grimm", "silence", "text:Tale", "silence"}));

  // A book file gone from the card says nothing.
  m_root.remove("/External Card/Tale.lgk");
  cComplexPhrase none(0);
  // The book is still open in the reader, but its texts come from the file. With the file gone the
  // phrase stays empty, without even NO_AUTHOR or NO_TITLE.
  EXPECT_EQ(reader.appendTitleAndAuthor(none).getText(), "");
}


// Adds books that exist only as database records, chosen through two settings instead of being
// found on a card.
class cBookOpenInternetTest : public cBookOpenTest {
protected:
  static cMedia offline() { return cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId); }

  // 31 zeros and one digit make 32 characters, so this works for books 1 to 9. A two-digit number
  // would make the GUID too long and shift the groups cut from it in shelve().
  static std::string guidOf(int n) { return std::string(31, '0') + std::to_string(n); }

  static std::string linkOf(int book, int fragment)
  {
    return "http://books.example/" + std::to_string(book) + "/" + std::to_string(fragment) + ".mp3";
  }

  // Appends book n with two fragments to the shelf; returns its id.
  static uint32_t shelve(int n)
  {
    const std::string guid = guidOf(n);
    InetBookRecord record;
    record.libref = "lib";
    record.contentId = "content" + std::to_string(n);
    record.guid = guid;
    record.author = "Author " + std::to_string(n);
    record.name = "Name " + std::to_string(n);
    // The playlist writes the GUID in braces and with dashes, in groups of 8, 4, 4, 4 and 12. For
    // book 1 that is {00000000-0000-0000-0000-000000000001}, while the reader is expected to
    // return the 32 digits without dashes.
    record.content = "#GUID={" + guid.substr(0, 8) + "-" + guid.substr(8, 4) + "-" + guid.substr(12, 4) + "-" +
                     guid.substr(16, 4) + "-" + guid.substr(20) + "}\n" + linkOf(n, 1) + "\t#size=100\n" +
                     linkOf(n, 2) + "\t#size=200\n";
    dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
    EXPECT_EQ(storage->iBook_Append(record, eInetBookLibrary, eShelveOnShelf, true), 1);
    // Looked up by GUID, because appending returns a status and not the id.
    return static_cast<uint32_t>(storage->iBook_GetDatabaseId(guid));
  }

  // Puts the choice where loadBookForMedia looks for it. The values are not checked here, which
  // lets the tests pass numbers outside the lists.
  static void choose(int listKind, int book)
  {
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    settings->setInt("inet_list_number", listKind, true);
    settings->setInt("inet_book_number", book, true);
  }
};

using BookOpenInternet = cBookOpenInternetTest;

TEST_F(BookOpenInternet, OpensTheChosenBookOfTheChosenList)
{
  const uint32_t first = shelve(1);
  const uint32_t downloaded = shelve(2);
  shelve(3);
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  // Marked persistent and then offline, book 2 also appears in the downloaded list, as its only
  // entry. Books 1 and 3 stay in the list of all books alone.
  storage->iBook_markPersistent(downloaded, true);
  storage->iBook_SetOffline(downloaded);
  storage->iBook_SavePlayPos(eInetListAll, downloaded, 2, 4000);
  // List numbers are clamped: 5 becomes 2 and -3 becomes 0. Book numbers are not: 0 and 7 both
  // give book 1. An empty list falls back to book 1 of all books and forgets the number, so list 1
  // with book 3 opens book 1 and not book 3.
  const struct {
    const char* name;
    int listSetting;
    int bookSetting;
    int listKind;
    int book;
    uint32_t id;
    std::string where;
  } cases[] = {
      {"book 2 of all books", 0, 2, 0, 2, downloaded, "2/2/4000"},
      {"book 0 is book 1", 0, 0, 0, 1, first, "1/1/0"},
      {"a book past the list's end gives book 1", 0, 7, 0, 1, first, "1/1/0"},
      {"the downloaded list", 2, 1, 2, 1, downloaded, "1/2/4000"},
      {"a list number above the last list", 5, 1, 2, 1, downloaded, "1/2/4000"},
      {"a list number below the first", -3, 3, 0, 3, first + 2, "3/1/0"},
      {"an empty list gives book 1 of all books", 1, 3, 0, 1, first, "1/1/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    choose(c.listSetting, c.bookSetting);
    cStackBook::instance().clear();
    cBookBook reader;
    cMedia medium = offline();

    EXPECT_EQ(reader.loadBookForMedia(medium), 1);

    const cStackElementBook* at = cBookBook::location();
    EXPECT_EQ(where(), c.where);
    EXPECT_EQ(at->list_kind_, c.listKind);
    EXPECT_EQ(at->id_, static_cast<int>(c.id));
    EXPECT_EQ(at->m_media.getType(), eMediaTypeOfflineBooks);
    // Turns the id back into the number given to shelve(), relying on consecutive ids. This is not
    // the number in the list: the downloaded book is number 1 there, but first + 1 gives n = 2,
    // and its links and GUID are those of book 2.
    const int n = static_cast<int>(c.id - first) + 1;
    ASSERT_EQ(reader.httpFragments().size(), 2u);
    EXPECT_EQ(reader.httpFragments()[1].link, linkOf(n, 2));
    EXPECT_EQ(reader.httpFragments()[1].size, 200u);
    EXPECT_EQ(reader.bookGuid(), guidOf(n));
    EXPECT_FALSE(reader.isNavMode());
  }
  // Checked once after all the rows: no choice, not even a corrected one, is announced.
  EXPECT_EQ(spoken(), spoken_test::Ids{});
}

TEST_F(BookOpenInternet, WithEmptyListsFindsNoBook)
{
  // Chooses the downloaded list, so both the chosen list and the fallback have to be tried.
  choose(2, 1);
  cBookBook reader;
  cMedia medium = offline();

  EXPECT_EQ(reader.loadBookForMedia(medium), 0);

  // Both lists count as loaded although they are empty, which shows that the reader looked in each
  // before giving up.
  EXPECT_TRUE(reader.internetList(eInetListAll).loaded);
  EXPECT_TRUE(reader.internetList(eInetListDownloaded).loaded);
  // The location has not taken over the medium, since no book was opened on it.
  EXPECT_EQ(cBookBook::location()->m_media.getType(), eMediaTypeUnknown);
}

TEST_F(BookOpenInternet, SpeaksABookWithoutPlaylistAsBadAndNavigates)
{
  const uint32_t id = shelve(1);
  shelve(2);
  // Empties the playlist directly in the table. The record itself stays, so the book keeps its id
  // and its place as number 1 in the list.
  ASSERT_TRUE(cCompexDbWrapper::getInstance()->execute("UPDATE [inet_fav_books] SET [lgk_content]='' WHERE [id]=?",
                                                       "test", {static_cast<int64_t>(id)}));
  choose(0, 1);
  cBookBook reader;
  // A fragment left over as if from another book. It has to be gone after loading, or the reader
  // could play the wrong links.
  reader.httpFragments().push_back({99, linkOf(9, 1), 1, 0, 0, 0});
  cMedia medium = offline();

  // The result is 1 even though nothing can be played: the reader stays on the medium in
  // navigation mode, from where another book can be chosen.
  EXPECT_EQ(reader.loadBookForMedia(medium), 1);

  EXPECT_TRUE(reader.isNavMode());
  EXPECT_TRUE(reader.httpFragments().empty());
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BAD_BOOK_FORMAT", "1_1"}));

  // Straight through the list, the same book is a lookup failure and the second one opens.
  EXPECT_EQ(reader.openInternetBook(1, eInetListAll, false), -1);
  EXPECT_EQ(reader.openInternetBook(2, eInetListAll, true), 1);
  // The failed open pushed nothing; the second location comes from opening book 2 with push set.
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  // A number past the end of the list gives 0, as on a card, and so differs from the -1 of a book
  // that is listed but has no playlist.
  EXPECT_EQ(reader.openInternetBook(3, eInetListAll, false), 0);
}

TEST_F(BookOpenInternet, TitleIsTheAuthorTheNameAndTheRecording)
{
  const uint32_t id = shelve(1);
  choose(0, 1);
  cBookBook reader;
  cMedia medium = offline();
  ASSERT_EQ(reader.loadBookForMedia(medium), 1);
  ASSERT_EQ(cBookBook::location()->id_, static_cast<int>(id));

  cComplexPhrase plain(0);
  reader.appendTitleAndAuthor(plain).flush(2);
  // No silence follows the texts here, unlike with a book on a card.
  EXPECT_EQ(heard(), (spoken_test::Ids{"text:Author 1", "text:Name 1"}));

  std::filesystem::create_directories(m_root.hostPath(INET_BOOK_TITLES_DIR));
  // The recording is found by a path made from the book's GUID, so placing a file there is enough;
  // the record in the database does not change.
  std::filesystem::copy_file(cDaisyBookMaker::sineMp3(300), m_root.hostPath(inet_book_title_path(guidOf(1))));
  cComplexPhrase recorded(0);
  reader.appendTitleAndAuthor(recorded).flush(2);
  // The recording follows the two texts and does not replace them.
  EXPECT_EQ(heard(), (spoken_test::Ids{"text:Author 1", "text:Name 1", "clip"}));

  // A book gone from the database says nothing.
  cBookBook::location()->id_ = static_cast<int>(id) + 10;
  cComplexPhrase none(0);
  EXPECT_EQ(reader.appendTitleAndAuthor(none).getText(), "");
}

}  // namespace
}  // namespace book_test
