// The reader's internet side: the three lists stepped round, the spoken author, title and
// download state, the media the reader lists, the offline request with its space check, and
// the removal of an internet book from the shelf.
#include "books/book/tests/book_inet_fixture.h"

#include <gtest/gtest.h>

#include <iterator>

namespace book_test {
namespace {

using BookInetLists = cBookInetTest;
using BookInetState = cBookInetTest;
using BookInetTitle = cBookInetTest;
using BookInetMedia = cBookInetTest;
using BookInetOffline = cBookInetTest;
using BookInetRemoval = cBookInetTest;

// The guid is the key by which appendBook finds the stored id again, so books of one test need
// different ones. These three differ in their last character alone.
constexpr const char* kGuidA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1";
constexpr const char* kGuidB = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA2";
constexpr const char* kGuidC = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA3";

// Looks for one id anywhere in what was said, whatever comes before or after it. The removal test
// uses it because it checks single messages of a longer dialogue, where the other tests compare
// the whole sequence.
bool hasId(const spoken_test::Ids& said, const std::string& id)
{
  for (const std::string& item : said)
    if (item == id) return true;
  return false;
}

// The message ids of a phrase's chunks, without "MSGID_".
std::vector<std::string> messageIds(const cComplexPhrase& phrase)
{
  std::vector<std::string> out;
  for (const auto& chunk : phrase.chunks()) {
    // Only the first word of the transcript counts. With no space in it, find gives npos and
    // substr keeps the whole text; "MSGID_" is six characters, hence substr(6), and a word without
    // that prefix is returned as it stands.
    const std::string word = chunk.transcript.substr(0, chunk.transcript.find(' '));
    out.push_back(word.rfind("MSGID_", 0) == 0 ? word.substr(6) : word);
  }
  return out;
}

// The chunks of a phrase as short words: "pause" for a silence, else the speech text.
std::vector<std::string> words(const cComplexPhrase& phrase)
{
  std::vector<std::string> out;
  // Silences are kept as entries of their own, so a missing or doubled pause between author and
  // title fails the comparison too.
  for (const auto& chunk : phrase.chunks()) out.push_back(chunk.isSilence() ? "pause" : chunk.speechText);
  return out;
}

TEST_F(BookInetLists, StepsRoundTheThreeListsAndOpensTheirBooks)
{
  const uint32_t streamed = appendBook(kGuidA, playlist("a", {1000}));
  const uint32_t queued = appendBook(kGuidB, playlist("b", {1000}));
  const uint32_t downloaded = appendBook(kGuidC, playlist("c", {1000}));
  // One book for each list: the first stays unmarked, the second is only marked, the third is
  // marked and then set offline. The rows below expect them as book 1 of lists 0, 1 and 2 in that
  // order.
  storage()->iBook_markPersistent(queued, true);
  storage()->iBook_markPersistent(downloaded, true);
  storage()->iBook_SetOffline(downloaded);

  // The lists form a ring of three: previous from 0 lands on 2, and next from 2 lands on 0. First
  // and last, both tried from the middle list, go to 0 and 2 directly.
  const struct {
    int from;
    int direction;  // 0 previous, 1 next, 2 first, 3 last
    int kind;
    const char* name;
    uint32_t id;
  } rows[] = {
      {0, 0, 2, "DOWNLOADED_BOOKS", downloaded}, {2, 1, 0, "ALL_INET_BOOKS", streamed},
      {0, 1, 1, "MARKED_BOOKS", queued},         {2, 0, 1, "MARKED_BOOKS", queued},
      {1, 2, 0, "ALL_INET_BOOKS", streamed},     {1, 3, 2, "DOWNLOADED_BOOKS", downloaded},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    // The history of locations is shared by all readers, so without clearing it a row would start
    // from the element that the row before left behind.
    cStackBook::instance().clear();
    cBookBook reader;
    // The streamed book is made the open one whatever list the row starts from; only the list kind
    // steers the step. Where a row expects another id, the step must have opened that list's own
    // book.
    openAsLocation(reader, streamed, row.from, 1);
    newLines();
    EXPECT_EQ(reader.onNavByLists(row.direction), 1) << i;
    EXPECT_EQ(cBookBook::location()->list_kind_, row.kind) << i;
    EXPECT_EQ(static_cast<uint32_t>(cBookBook::location()->id_), row.id) << i;
    EXPECT_EQ(cBookBook::location()->book_, 1) << i;
    EXPECT_EQ(heard(), (spoken_test::Ids{row.name})) << i;
    EXPECT_FALSE(reader.isNavMode()) << i;
  }
}

TEST_F(BookInetLists, AnEmptyListSaysThereAreNoBooksAndTurnsToNavigation)
{
  const uint32_t streamed = appendBook(kGuidA, playlist("a", {1000}));
  cBookBook reader;
  openAsLocation(reader, streamed, eInetListAll, 1);
  newLines();
  // With a single unmarked book, the list after "all" is empty. The step still returns 1 and the
  // location still moves to that list, but with id 0 and no fragments, so nothing of the book left
  // behind stays open.
  EXPECT_EQ(reader.onNavByLists(1), 1);
  EXPECT_EQ(cBookBook::location()->list_kind_, eInetListOffline);
  EXPECT_EQ(cBookBook::location()->id_, 0);
  EXPECT_TRUE(reader.httpFragments().empty());
  EXPECT_TRUE(reader.isNavMode());
  EXPECT_EQ(heard(), (spoken_test::Ids{"MARKED_BOOKS", "TALKING_BOOK_NF"}));
}

TEST_F(BookInetState, SaysThePercentageOfAMarkedBookOnlyInTheListsThatShowIt)
{
  // The percentage is loaded bytes over the sum of sizes, rounded down: 1000 of 4000 is 25, said
  // as "20" and "5"; 2999 of 4000 is 74.975 and is said as 74. The word for percent changes with
  // the number, PERCENT3 after 5 and PERCENT2 after 4. An unmarked book, or a downloaded one in
  // list 2, adds nothing to the phrase.
  const struct {
    bool marked;
    bool complete;  // the storage holds the book as downloaded
    int kind;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> loaded;
    std::vector<std::string> said;  // the message ids of the phrase
  } rows[] = {
      {true, false, 0, {1000, 3000}, {1000, 0}, {"BOOK_DOWNP", "20", "5", "PERCENT3"}},
      {true, false, 1, {1000, 3000}, {1000, 1999}, {"BOOK_DOWNP", "70", "4", "PERCENT2"}},
      {true, false, 1, {1000, 3000}, {1000, 3000}, {"BOOK_FULLY_OFFL"}},
      {false, false, 0, {1000, 3000}, {0, 0}, {}},
      {true, true, 2, {1000, 3000}, {1000, 3000}, {}},
      // Without sizes there is no percentage; only a finished download is told.
      {true, false, 1, {0, 0}, {0, 0}, {}},
      {true, true, 0, {0, 0}, {0, 0}, {"BOOK_FULLY_OFFL"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    // Books of earlier rows stay on the shelf, so each row needs its own guid: 31 letters and the
    // row's digit, which keeps the length at 32 for up to ten rows.
    const std::string guid = std::string(31, 'B') + std::to_string(i);
    const uint32_t id = appendBook(guid, playlist("s" + std::to_string(i), row.sizes));
    if (row.marked) storage()->iBook_markPersistent(id, true);
    if (row.complete) storage()->iBook_SetOffline(id);
    cBookBook reader;
    openAsLocation(reader, id, row.kind, 1);
    // The loaded byte counts are set by hand after the fragments were parsed from the stored
    // playlist. A row therefore needs no more entries in loaded than in sizes, or the index would
    // run past the fragments.
    for (size_t f = 0; f < row.loaded.size(); ++f) reader.httpFragments()[f].downloaded = row.loaded[f];
    cComplexPhrase phrase(0);
    reader.appendBookState(phrase);
    EXPECT_EQ(messageIds(phrase), row.said) << i;
  }
}

TEST_F(BookInetTitle, AppendsAuthorAndTitleOfEachKindOfBook)
{
  // An internet book: its author alone, the stored name is not said.
  const uint32_t plain = appendBook(kGuidA, playlist("a", {1000}), "\xd0\x90\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80");
  // This book has the default author, which is long enough to be said. What silences it is the
  // file written below, named after its guid in the titles directory.
  const uint32_t recorded = appendBook(kGuidB, playlist("b", {1000}));
  // An author of two characters is treated as none: the phrase stays empty, without even a pause.
  const uint32_t shortAuthor = appendBook(kGuidC, playlist("c", {1000}), "Ab");
  m_root.writeFile(std::string(INET_BOOK_TITLES_DIR) + kGuidB + ".mp3", "ID3");
  const struct {
    uint32_t id;
    std::vector<std::string> words;
  } rows[] = {
      {plain, {"\xd0\x90\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80", "pause"}},
      {recorded, {}},  // the title recording stands for author and title
      {shortAuthor, {}},
  };
  for (const auto& row : rows) {
    cBookBook reader;
    openAsLocation(reader, row.id, eInetListAll, 1);
    cComplexPhrase phrase(0);
    reader.appendAuthorAndName(phrase);
    EXPECT_EQ(words(phrase), row.words) << row.id;
  }
}

TEST_F(BookInetTitle, CardBooksTakeTheBookFileOrTheWordsForNoAuthorAndNoTitle)
{
  sBookSpec spec;
  spec.title = "Long title";
  spec.author = "Writer";
  writeBook(spec);
  m_root.writeFile("/External Card/Zlist.m3u", "#EXTM3U\n#EXTINF:1,one\nTale/01.mp3\n");
  // The name after "#PLAYLIST:" has a space on both sides, while the row for book 3 expects it
  // without them, so trimming is checked as well.
  m_root.writeFile("/External Card/Zz.m3u", "#EXTM3U\n#PLAYLIST: Теремок \n#EXTINF:1,one\nTale/01.mp3\n");
  cMedia medium = card();
  // The rows address the books by number, the written book as 1 and the two lists as 2 and 3. A
  // scan with another count would make them meaningless, so the test stops here.
  ASSERT_EQ(medium.scanBooks(nullptr, true), 3);
  const struct {
    int book;
    std::vector<std::string> words;
  } rows[] = {
      {1, {"Writer", "pause", "Long title", "pause"}},
      {2, {"\xd0\x9d\xd0\xb5\xd1\x82 \xd0\xb0\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80\xd0\xb0", "pause",
           "\xd0\x9d\xd0\xb5\xd1\x82 \xd0\xbd\xd0\xb0\xd0\xb7\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xb8\xd1\x8f", "pause"}},
      // A UTF-8 list that names itself.
      {3, {"\xd0\x9d\xd0\xb5\xd1\x82 \xd0\xb0\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80\xd0\xb0", "pause", "Теремок", "pause"}},
  };
  for (const auto& row : rows) {
    cBookBook reader;
    ASSERT_EQ(reader.loadBook(medium, row.book, 0, 0, false), 1) << row.book;
    cComplexPhrase phrase(0);
    reader.appendAuthorAndName(phrase);
    EXPECT_EQ(words(phrase), row.words) << reader.bookfile();
  }
}

TEST_F(BookInetMedia, ListsCardsAlwaysAndTheOfflineBooksOnlyWhenThereAreSome)
{
  cBookBook reader;
  // Indexed by media type and asked while no internet book is stored. One stored book is then
  // enough to turn the offline type on, and the internal card stays unsupported.
  const bool without[] = {false, true, true, true, false, false};
  for (int type = 0; type < 6; ++type) EXPECT_EQ(reader.isMediaTypeSupported(type), without[type]) << type;
  appendBook(kGuidA, playlist("a", {1000}));
  EXPECT_TRUE(reader.isMediaTypeSupported(eMediaTypeOfflineBooks));
  EXPECT_FALSE(reader.isMediaTypeSupported(eMediaTypeIntCard));
}

TEST_F(BookInetOffline, CountsWholeCacheUnitsAndRefusesABookThatNeedsAllTheFreeSpace)
{
  // 1 byte takes a unit of 32768, 65536 bytes take two; a fragment in the cache needs nothing.
  const struct {
    bool secondCached;
    uint64_t free;
    int result;
  } rows[] = {
      {false, 98304, 0}, {false, 98305, 1}, {true, 32768, 0}, {true, 32769, 1}, {false, 0, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    // Links carry the row's tag because cache files stay on disk between rows. With a shared tag,
    // files reserved by an accepted row would count as cached in the next one.
    const std::string tag = "o" + std::to_string(i);
    const uint32_t id = appendBook(std::string(31, 'C') + std::to_string(i), playlist(tag, {1, 65536, 0}));
    // One byte is enough to stand for a fragment of 65536: the file's presence decides, not its
    // length.
    if (row.secondCached) m_root.writeFile(cachePath(link(tag, 2)), "x");
    installHostCache();
    m_created.clear();
    internal_card_free_bytes_override(row.free);
    cBookBook reader;
    newLines();
    EXPECT_EQ(reader.MakeInternetBookOffline(id), row.result) << i;
    // The mark follows the answer: a refused book must not stay queued for a download that has no
    // room.
    EXPECT_EQ(storage()->iBook_canUnmarkPersistent(id), row.result) << i << ": marked for offline use";
    if (row.result == 0) {
      EXPECT_EQ(heard(), (spoken_test::Ids{"LOW_SPACE"})) << i;
      EXPECT_TRUE(m_created.empty()) << i;
      continue;
    }
    EXPECT_TRUE(heard().empty()) << i;
    // The fragment of unknown size needs no space in the sum but still gets a file, so three are
    // created, or two when the second is already there.
    const size_t expected = row.secondCached ? 2 : 3;
    ASSERT_EQ(m_created.size(), expected) << i;
    EXPECT_EQ(m_created[0], cachePath(link(tag, 1))) << i;
    // The file gets the size given in the playlist, 1 byte here; rounding up to whole units serves
    // the space check only.
    EXPECT_EQ(m_root.readFile(cachePath(link(tag, 1))).size(), 1u) << i;
    if (!row.secondCached) {
      EXPECT_EQ(m_root.readFile(cachePath(link(tag, 2))).size(), 65536u) << i;
    }
  }
}

TEST_F(BookInetOffline, WithoutACacheToReserveSpaceTheRequestStillStands)
{
  const uint32_t id = appendBook(kGuidA, playlist("a", {1000, 2000}));
  // No host cache is installed here, so the empty hooks from the fixture's constructor are in
  // force. With 1 GiB free the request is accepted and the book marked, but no file is reserved.
  internal_card_free_bytes_override(uint64_t{1} << 30);
  cBookBook reader;
  EXPECT_EQ(reader.MakeInternetBookOffline(id), 1);
  EXPECT_EQ(storage()->iBook_canUnmarkPersistent(id), 1);
  EXPECT_FALSE(m_root.exists(cachePath(link("a", 1))));
}

TEST_F(BookInetOffline, ABookThatIsNotStoredIsNotMarkedAndNothingIsSaid)
{
  internal_card_free_bytes_override(uint64_t{1} << 30);
  const uint32_t id = appendBook(kGuidA, playlist("a", {1000}));
  cBookBook reader;
  newLines();
  // The id after the only stored one belongs to no book. The last check makes sure that the mark
  // did not land on the neighbour instead.
  EXPECT_EQ(reader.MakeInternetBookOffline(id + 1), 0);
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(storage()->iBook_canMarkPersistent(id), 1);
}

TEST_F(BookInetRemoval, ConfirmedItMarksTheBookForDeleteAndDeletesItsCacheFiles)
{
  const uint32_t kept = appendBook(kGuidA, playlist("a", {1000}));
  const uint32_t gone = appendBook(kGuidB, playlist("b", {1000, 2000}));
  for (const std::string& url : {link("a", 1), link("b", 1), link("b", 2)}) {
    m_root.writeFile(cachePath(url), "data");
    m_root.writeFile(cachePath(url) + ".info", "info");
  }
  // Stop must come first: a refused removal leaves the book, its files and its mark as they were,
  // so the same book can serve the confirmed round.
  for (const uint16_t key : {uint16_t{KBD_BIT_STOP}, uint16_t{KBD_BIT_PLAY}}) {
    cStackBook::instance().clear();
    cBookBook reader;
    openAsLocation(reader, gone, eInetListAll, 2);
    // A second element for the same book makes the history visible in the result: it stays at 2
    // after a refusal and shrinks to 1 after the removal.
    cStackBook::instance().pushCurrentCopy();
    // Set by hand so that the reset can be seen: a removal has to drop the loaded list, or the
    // reader would go on offering the deleted book.
    reader.internetList(eInetListAll).loaded = true;
    newLines();
    // The key is queued before the call because the confirmation is asked inside it, on this same
    // thread; nobody could press anything later.
    answer(key);
    const bool confirmed = key == KBD_BIT_PLAY;
    EXPECT_EQ(reader.RemoveThisInternetBook(), confirmed ? 0 : 1);
    const spoken_test::Ids said = heard();
    EXPECT_TRUE(hasId(said, "BOOK_REMOVING")) << testing::PrintToString(said);
    EXPECT_TRUE(hasId(said, "CONFIRM_PLEASE")) << testing::PrintToString(said);
    EXPECT_EQ(hasId(said, "BOOK_REMOVED"), confirmed) << testing::PrintToString(said);
    EXPECT_EQ(reader.bookRemoved(), confirmed);
    EXPECT_EQ(reader.internetList(eInetListAll).loaded, !confirmed);
    EXPECT_EQ(cStackBook::instance().size(), confirmed ? 1u : 2u);
    for (const std::string& url : {link("b", 1), link("b", 2)}) {
      EXPECT_EQ(m_root.exists(cachePath(url)), !confirmed) << url;
      EXPECT_EQ(m_root.exists(cachePath(url) + ".info"), !confirmed) << url;
    }
  }
  uint32_t last = 0;
  // Read from the storage rather than from the reader's list. Only the other book may be left, and
  // its cache files with their ".info" companions must have survived.
  const std::vector<InetBookPosition> shelf = storage()->iBook_GetIds(eInetListAll, last);
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf[0].id, kept);
  EXPECT_TRUE(m_root.exists(cachePath(link("a", 1))));
  EXPECT_TRUE(m_root.exists(cachePath(link("a", 1)) + ".info"));
}

}  // namespace
}  // namespace book_test
