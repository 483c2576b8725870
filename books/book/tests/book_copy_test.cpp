// A downloaded internet book copied to the external card as a Bookvane book beside a folder of
// its fragments, numbered after the books already there; every failure leaves the card as it
// was. A card book removed from its medium, with the reader moved on to a neighbour.
#include "books/book/tests/book_inet_fixture.h"

#include "app/utils/lgk_info.h"
#include "app/win32any/tests/sync_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace book_test {
namespace {

using BookCopyCardRemoval = cBookInetTest;

// The same guid as in the playlist's GUID line, without braces and dashes, which is the form the
// reader returns.
constexpr const char* kCopyGuid = "0123456789ABCDEF0123456789ABCDEF";
// "#Title=Сказка" and "#Author=Автор" in UTF-8, as the playlist holds them, and in CP866.
const std::string kTitleUtf8 = "#Title=\xd0\xa1\xd0\xba\xd0\xb0\xd0\xb7\xd0\xba\xd0\xb0";
const std::string kAuthorUtf8 = "#Author=\xd0\x90\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80";
// The card's book file holds one byte per Cyrillic letter, the playlist two, so a copy that
// skipped the conversion would fail the comparison.
const std::string kTitle866 = "#Title=\x91\xaa\xa0\xa7\xaa\xa0";
const std::string kAuthor866 = "#Author=\x80\xa2\xe2\xae\xe0";

// Compares only the beginning of each entry, so an id matches with or without something after it.
bool has(const spoken_test::Ids& said, const std::string& id)
{
  for (const std::string& item : said)
    if (item.rfind(id, 0) == 0) return true;
  return false;
}

// Takes a path of the host, not of the device. Binary mode keeps line ends and MP3 bytes as they
// are, and a file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& hostPath)
{
  std::ifstream file(hostPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Sets up books that look fully downloaded without any network access, and runs the copy with the
// user's answer already waiting.
class cCopyTest : public cBookInetTest {
protected:
  // A downloaded book whose fragments lie in the cache as real MP3s; its links are `links`.
  uint32_t downloadedBook(const std::vector<std::string>& links)
  {
    std::string text = "#Bookvane UTF-8\r\n" + kTitleUtf8 + "\r\n" + kAuthorUtf8 +
                       "\r\n#GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\n";
    // One clip of a second serves every fragment. Its real length goes into the size tags, so the
    // playlist and the cached files agree.
    const std::string mp3 = fileBytes(cDaisyBookMaker::sineMp3(1000));
    for (const std::string& url : links) {
      text += url + "\t#size=" + std::to_string(mp3.size()) + "\r\n";
      m_root.writeFile(cachePath(url), mp3);
    }
    const uint32_t id = appendBook(kCopyGuid, text);
    // copy() opens the book from the downloaded list, so both marks are set by hand here in place
    // of an actual download.
    storage()->iBook_markPersistent(id, true);
    storage()->iBook_SetOffline(id);
    return id;
  }

  uint32_t threeFragmentBook() { return downloadedBook({link("t", 1), link("t", 2), link("t", 3)}); }

  // Confirms and copies book `id` as book 1 of the downloaded list; the copy's result.
  int copy(uint32_t id, uint16_t key = KBD_BIT_PLAY)
  {
    // The location stack outlives a single reader, so what an earlier copy left there is cleared
    // first.
    cStackBook::instance().clear();
    cBookBook reader;
    openAsLocation(reader, id, eInetListDownloaded, 1);
    newLines();
    // The key has to be waiting before the call, because the copy asks its question and finishes
    // before it returns. Play confirms and stop declines.
    answer(key);
    return reader.CopyToExternalCard();
  }

  void emptyCard()
  {
    // Removing the root and making it again drops all that an earlier row put on the card while
    // the card itself stays present.
    m_root.remove(kCardRoot);
    m_root.makeDir(kCardRoot);
  }
};

using BookCopyNumbersTest = cCopyTest;
using BookCopyContentTest = cCopyTest;
using BookCopyFailuresTest = cCopyTest;

// The number is one more than the highest among the book files, and then moves up past folders
// that already have the name. A folder never raises the starting number but is never written into
// either.
TEST_F(BookCopyNumbersTest, TakesTheNumberAfterTheBookFilesAndSkipsFoldersInTheWay)
{
  installHostCache();
  const uint32_t id = threeFragmentBook();
  const struct {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    const char* book;
  } rows[] = {
      {{}, {}, "BOOK_001"},
      {{"BOOK_007.lgk", "BOOK_003.m3u"}, {"BOOK_009"}, "BOOK_008"},  // a folder is not a book
      {{"BOOK_007.lgk"}, {"BOOK_008"}, "BOOK_009"},                  // nor is it written into
      {{}, {"BOOK_001", "BOOK_002"}, "BOOK_003"},
  };
  // In the second row the files end at 7, giving 8, and folder 9 has no influence. In the third, 8
  // is taken by a folder, giving 9. In the fourth there are no files, so counting starts at 1 and
  // passes two folders to reach 3.
  for (const auto& row : rows) {
    emptyCard();
    for (const std::string& name : row.files) m_root.writeFile(std::string(kCardRoot) + "/" + name, "#EXTM3U\n");
    // The file inside shows afterwards whether a folder that was there before has been kept as it
    // was.
    for (const std::string& name : row.folders) m_root.writeFile(std::string(kCardRoot) + "/" + name + "/mine.txt", "x");
    EXPECT_EQ(copy(id), 1) << row.book;
    const std::string folder = std::string(kCardRoot) + "/" + row.book;
    EXPECT_TRUE(m_root.exists(folder + ".lgk")) << row.book;
    for (const char* file : {"0001.mp3", "0002.mp3", "0003.mp3"})
      EXPECT_TRUE(m_root.exists(folder + "/" + file)) << row.book << " " << file;
    EXPECT_FALSE(m_root.exists(folder + "/mine.txt")) << row.book;
    // Folders that were in the way keep their content and receive no fragment.
    for (const std::string& name : row.folders) {
      EXPECT_EQ(m_root.readFile(std::string(kCardRoot) + "/" + name + "/mine.txt"), "x") << name;
      EXPECT_FALSE(m_root.exists(std::string(kCardRoot) + "/" + name + "/0001.mp3")) << name;
    }
    EXPECT_TRUE(has(heard(), "BOOK_COPIED")) << row.book;
  }
}

TEST_F(BookCopyContentTest, WritesAnOemBookFileThatTheCardReaderOpens)
{
  installHostCache();
  const uint32_t id = threeFragmentBook();
  ASSERT_EQ(copy(id), 1);
  // Title and author are recoded and the GUID line is kept, while each link becomes a path
  // relative to the card with a backslash. The size tags are dropped.
  const std::string expected = "#Bookvane OEM\r\n" + kTitle866 + "\r\n" + kAuthor866 +
                               "\r\n#GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"
                               "BOOK_001\\0001.mp3\r\nBOOK_001\\0002.mp3\r\nBOOK_001\\0003.mp3\r\n";
  EXPECT_EQ(m_root.readFile("/External Card/BOOK_001.lgk"), expected);
  // The fragment is compared with its own cache file, so the copy must keep the bytes unchanged.
  EXPECT_EQ(m_root.readFile("/External Card/BOOK_001/0002.mp3"), m_root.readFile(cachePath(link("t", 2))));

  cStackBook::instance().clear();
  cMedia medium = card();
  ASSERT_EQ(medium.scanBooks(nullptr, true), 1);
  cBookBook reader;
  ASSERT_EQ(reader.loadBook(medium, 1, 0, 0, false), 1);
  EXPECT_EQ(reader.bookfile(), "/External Card/BOOK_001.lgk");
  ASSERT_EQ(reader.fragments().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The book file has backslashes, but the reader's paths have forward slashes, so the separator
    // is converted on loading.
    const std::string name = "BOOK_001/000" + std::to_string(i + 1) + ".mp3";
    EXPECT_NE(reader.fragments()[i].path.find(name), std::string::npos) << reader.fragments()[i].path;
    EXPECT_GT(reader.fragments()[i].size, 0u);
  }
  EXPECT_EQ(reader.bookGuid(), kCopyGuid);
  BookInfo info;
  ASSERT_TRUE(get_lgk_info(reader.bookfile(), info));
  EXPECT_EQ(info.title, "\xd1\xea\xe0\xe7\xea\xe0");   // Сказка in Windows-1251
  EXPECT_EQ(info.author, "\xc0\xe2\xf2\xee\xf0");      // Автор
}

// The order matters if power fails or the card is pulled: fragments, their folder, the book file,
// then the card's root. A book file that has reached the card then never names fragments that have
// not.
TEST_F(BookCopyContentTest, TheFragmentsThenTheBookFileAreOnTheCardBeforeTheCopyIsSaidDone)
{
  installHostCache();
  const uint32_t id = threeFragmentBook();
  // The recorder stores the transcript as it stood at each sync, which tells whether the final
  // message had already been spoken.
  cSyncRecorder recorder([this] { return fileBytes(m_transcript); });
  ASSERT_EQ(copy(id), 1);
  const auto syncs = recorder.syncs();
  // Where the last sync of a path (a file, or a folder) before the copy was said done stands
  // among all; -1 when there was none.
  const auto at = [&](const std::string& devicePath, bool folder) {
    long last = -1;
    for (size_t i = 0; i < syncs.size(); ++i) {
      // Syncs made after the message are left out, since they come too late to back up what was
      // said.
      if (syncs[i].hostPath == m_root.hostPath(devicePath) && syncs[i].folder == folder &&
          syncs[i].note.find("MSGID_BOOK_COPIED") == std::string::npos)
        last = static_cast<long>(i);
    }
    return last;
  };
  const long fragments = at("/External Card/BOOK_001", true);
  ASSERT_GE(fragments, 0) << "the fragments' folder";
  for (const char* file : {"0001.mp3", "0002.mp3", "0003.mp3"}) {
    const long fragment = at(std::string("/External Card/BOOK_001/") + file, false);
    EXPECT_GE(fragment, 0) << file;
    EXPECT_LT(fragment, fragments) << file;
  }
  const long book = at("/External Card/BOOK_001.lgk", false);
  EXPECT_GT(book, fragments) << "the book file names only fragments that are on the card";
  // A new file's name is an entry in its folder, so the root is synced once more after the book
  // file.
  EXPECT_GT(at("/External Card", true), book);
}

TEST_F(BookCopyContentTest, NamesEachFragmentByTheExtensionOfItsLink)
{
  installHostCache();
  // The query is cut off and case is lowered, giving mp3, ogg and m4a. The rest fall back to mp3:
  // one has its dot only in a folder name, one an ending of five characters, and one a hyphen in
  // its ending.
  const uint32_t id = downloadedBook({"http://h.example/a/1.MP3?sid=7", "http://h.example/a/two.ogg?t=3",
                                      "http://h.example/a.b/get", "http://h.example/stream.M4A",
                                      "http://h.example/a/f.abcde", "http://h.example/a/f.m-4"});
  ASSERT_EQ(copy(id), 1);
  for (const char* name : {"0001.mp3", "0002.ogg", "0003.mp3", "0004.m4a", "0005.mp3", "0006.mp3"})
    EXPECT_TRUE(m_root.exists(std::string("/External Card/BOOK_001/") + name)) << name;
  const std::string text = m_root.readFile("/External Card/BOOK_001.lgk");
  // The name written to the book file must be the one the fragment was stored under, or the card
  // reader would not find it.
  EXPECT_NE(text.find("BOOK_001\\0004.m4a\r\n"), std::string::npos) << text;
}

TEST_F(BookCopyContentTest, APlaylistWithoutMarkerGetsTheOemMarkerFirst)
{
  installHostCache();
  const std::string mp3 = fileBytes(cDaisyBookMaker::sineMp3(1000));
  m_root.writeFile(cachePath(link("n", 1)), mp3);
  // This playlist starts directly with the title and ends its lines with a bare line feed. The
  // copy adds the marker, uses CR LF throughout and writes no GUID line, as there was none.
  const uint32_t id = appendBook(kCopyGuid, kTitleUtf8 + "\n" + link("n", 1) + "\n");
  storage()->iBook_markPersistent(id, true);
  storage()->iBook_SetOffline(id);
  ASSERT_EQ(copy(id), 1);
  EXPECT_EQ(m_root.readFile("/External Card/BOOK_001.lgk"),
            "#Bookvane OEM\r\n" + kTitle866 + "\r\nBOOK_001\\0001.mp3\r\n");
}

// Whatever step fails, the folder made by the copy is removed together with the fragments already
// in it, and the downloaded book stays available for another attempt.
TEST_F(BookCopyFailuresTest, AFailedCopyOrBookFileLeavesNothingOfTheCopy)
{
  const uint32_t id = threeFragmentBook();
  const struct {
    const char* name;
    std::function<bool(const std::string&)> fail;  // null: no download cache at all
  } rows[] = {
      {"third fragment", [](const std::string& target) { return target.find("0003") != std::string::npos; }},
      {"book file taken", [this](const std::string& target) {
         // Someone else's folder takes the book file's name while the copy runs.
         if (target.find("0003") != std::string::npos) m_root.writeFile("/External Card/BOOK_001.lgk/keep.txt", "x");
         // False lets the third fragment succeed, so the failure comes only when the book file is
         // written and finds a folder under its name.
         return false;
       }},
      {"no cache", nullptr},
  };
  for (const auto& row : rows) {
    emptyCard();
    if (row.fail)
      installHostCache(row.fail);
    else
      download_cache_hooks().install({});
    // In the first row two fragments have been copied before the third fails, so there is
    // something to clean up.
    EXPECT_EQ(copy(id), 0) << row.name;
    EXPECT_FALSE(m_root.exists("/External Card/BOOK_001")) << row.name;
    EXPECT_TRUE(has(heard(), "REC_ERROR")) << row.name;
    if (std::string(row.name) == "book file taken") {
      EXPECT_EQ(m_root.readFile("/External Card/BOOK_001.lgk/keep.txt"), "x") << "another's folder stays";
    }
  }
  // Checked after all the failures: none of them changed the download state of the book.
  EXPECT_EQ(storage()->iBook_isCompletelyDownloaded(id), 1);
}

TEST_F(BookCopyFailuresTest, WithoutCardOrWithoutConfirmationNothingIsWritten)
{
  installHostCache();
  const uint32_t id = threeFragmentBook();
  // Declining is the user's choice and not an error, so the result is 1 although nothing was
  // written.
  EXPECT_EQ(copy(id, KBD_BIT_STOP), 1);
  EXPECT_FALSE(has(heard(), "BOOK_COPIED"));
  EXPECT_FALSE(m_root.exists("/External Card/BOOK_001"));

  m_root.remove(kCardRoot);
  EXPECT_EQ(copy(id), 0);
  EXPECT_TRUE(has(heard(), "NO_EXTERNAL_CARD"));
  // A plain file where the card's folder belongs counts as no card, and it must not be replaced by
  // a folder.
  m_root.writeFile(kCardRoot, "not a folder");
  EXPECT_EQ(copy(id), 0);
  EXPECT_TRUE(has(heard(), "NO_EXTERNAL_CARD"));
  EXPECT_EQ(m_root.readFile(kCardRoot), "not a folder");
}

TEST_F(BookCopyFailuresTest, ABookLargerThanTheCardsFreeSpaceIsNotCopied)
{
  installHostCache();
  // A thousand fragments of 4 GiB each outgrow any card.
  std::string text = "#Bookvane UTF-8\n";
  // The sizes add up to 4,294,967,295,000 bytes, a total that needs 64 bits. None of these
  // fragments is put into the cache, so the message about space also shows that the check comes
  // before any copying.
  for (int i = 1; i <= 1000; ++i) text += link("big", size_t(i)) + "\t#size=4294967295\n";
  const uint32_t id = appendBook(kCopyGuid, text);
  storage()->iBook_markPersistent(id, true);
  storage()->iBook_SetOffline(id);
  EXPECT_EQ(copy(id), 0);
  EXPECT_TRUE(has(heard(), "LOW_MEDIA_SPACE"));
  EXPECT_FALSE(m_root.exists("/External Card/BOOK_001"));
  EXPECT_FALSE(m_root.exists("/External Card/BOOK_001.lgk"));
}

// Removing a book shifts the later ones down by one. The reader keeps the number if a book still
// has it, and otherwise takes the last one.
TEST_F(BookCopyCardRemoval, RemovesTheBookAndMovesToTheNeighbourThatTakesItsPlace)
{
  const struct {
    int books;
    int removed;
    const char* next;  // the book file then open; null when none is left
    int number;
  } rows[] = {
      {3, 2, "/External Card/Tale3.lgk", 2},
      {3, 3, "/External Card/Tale2.lgk", 2},
      {1, 1, nullptr, 0},
  };
  for (const auto& row : rows) {
    m_root.remove(kCardRoot);
    m_root.makeDir(kCardRoot);
    cStackBook::instance().clear();
    for (int b = 1; b <= row.books; ++b) {
      sBookSpec spec;
      // The names sort in the order of writing, so book number b is the one called Tale followed
      // by b.
      spec.name = "Tale" + std::to_string(b);
      spec.fragmentMs = {500, 500};
      writeBook(spec);
    }
    cMedia medium = card();
    cBookBook reader;
    ASSERT_EQ(reader.loadBook(medium, row.removed, 0, 0, false), 1);
    const std::string name = "/External Card/Tale" + std::to_string(row.removed);
    newLines();
    answer(KBD_BIT_PLAY);
    // The result tells whether a book is open afterwards. Removing the only one succeeds and still
    // returns 0.
    EXPECT_EQ(reader.RemoveFromExternalCard(), row.next ? 1 : 0) << name;
    EXPECT_FALSE(m_root.exists(name + ".lgk")) << name;
    EXPECT_FALSE(m_root.exists(name)) << name << ": the emptied folder goes";
    EXPECT_TRUE(has(heard(), "BOOK_REMOVED")) << name;
    if (row.next == nullptr) {
      EXPECT_TRUE(reader.bookRemoved()) << name;
      continue;
    }
    EXPECT_FALSE(reader.bookRemoved()) << name;
    EXPECT_EQ(reader.bookfile(), row.next) << name;
    EXPECT_EQ(cBookBook::location()->book_, row.number) << name;
  }
}

// Only fragments inside the book's own folder are deleted, whatever the fragment list says, and
// the folder itself stays while it holds anything else.
TEST_F(BookCopyCardRemoval, KeepsAFolderWithOtherFilesAndFilesOutsideTheBooksFolder)
{
  writeBook(sBookSpec{});
  sBookSpec other;
  other.name = "Other";
  writeBook(other);
  m_root.writeFile("/External Card/Tale/notes.txt", "mine");
  cMedia medium = card();
  cBookBook reader;
  // Other sorts before Tale, so Tale is book 2; the next line makes sure of it.
  ASSERT_EQ(reader.loadBook(medium, 2, 0, 0, false), 1);
  ASSERT_EQ(reader.bookfile(), "/External Card/Tale.lgk");
  // This path begins with the book's folder but leads out of it through the two dots, so comparing
  // the beginning of the text would not be enough. The next entry lies on another medium
  // altogether.
  reader.fragments().push_back({"/External Card/Tale/../Other/01.mp3", 1, 0});
  reader.fragments().push_back({"/Internal Card/RUNTIME/books2.db", 1, 0});
  answer(KBD_BIT_PLAY);
  EXPECT_EQ(reader.RemoveFromExternalCard(), 1);
  EXPECT_FALSE(m_root.exists("/External Card/Tale/01.mp3"));
  EXPECT_EQ(m_root.readFile("/External Card/Tale/notes.txt"), "mine");
  EXPECT_TRUE(m_root.exists("/External Card/Other/01.mp3"));
  EXPECT_TRUE(m_root.exists("/Internal Card/RUNTIME/books2.db"));
  // Tale was the last of two books, so the reader falls back to the one before it.
  EXPECT_EQ(reader.bookfile(), "/External Card/Other.lgk");
}

TEST_F(BookCopyCardRemoval, OnACdOrWithoutConfirmationNothingIsDeleted)
{
  writeBook(sBookSpec{});
  for (const bool cd : {true, false}) {
    cMedia medium = card();
    cBookBook reader;
    ASSERT_EQ(reader.loadBook(medium, 1, 0, 0, false), 1);
    // The medium is changed only after loading, while the files stay in a folder that can be
    // written. That they survive is therefore due to the refusal and not to a write error.
    if (cd) cBookBook::location()->m_media = cMedia(eMediaTypeCd, eRecFolderNone, kCardRoot);
    newLines();
    // No key is queued for the CD, because it is refused with signal 4 before any question is
    // asked.
    if (!cd) answer(KBD_BIT_STOP);
    EXPECT_EQ(reader.RemoveFromExternalCard(), cd ? 0 : 1) << cd;
    EXPECT_EQ(has(heard(), "signal 4"), cd) << cd;
    // The second pass loads the same book again, so it also depends on the first having deleted
    // nothing.
    EXPECT_TRUE(m_root.exists("/External Card/Tale.lgk")) << cd;
    EXPECT_TRUE(m_root.exists("/External Card/Tale/01.mp3")) << cd;
  }
}

}  // namespace
}  // namespace book_test
