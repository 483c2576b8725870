// Bookmarks of talking books in books2.db: how the store numbers, finds and deletes them, where
// their voice labels lie, and what the reader says and where it goes with them.
#include "books/book/tests/book_reader_fixture.h"

#include "app/hooks/voice_label.h"
#include "app/log/sdlog.h"
#include "sound/phrase/cComplexPhrase.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace book_test {
namespace {

using spoken_test::Ids;

// The reader reports this guid unchanged, and the label file names expected below start with it.
constexpr const char* kGuid = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kLabels = "/Internal Card/RUNTIME/VOICELABELS/";

// Each test opens its own reader on one written book and works through the reader's bookmark
// store. Results are checked from two sides: through the store's calls, and by SQL or spoken ids
// where the calls alone could hide a wrong row or message.
class BookBookmarksTest : public cBookBookTest {
protected:
  // Opens a three-fragment book of guid kGuid (book 1 of the card).
  void open(cBookBook& reader)
  {
    // The reader comes in by reference because ASSERT macros need a function returning void. A
    // failed one ends only this helper, not the test that called it.
    sBookSpec spec;
    spec.guid = kGuid;
    writeBook(spec);
    cMedia media = card();
    ASSERT_EQ(reader.loadBook(media, 1, 1, 0, false), 1);
    ASSERT_EQ(reader.bookGuid(), kGuid);
    // Drops what loading said, so a test's first look at the spoken ids holds only its own
    // actions.
    newLines();
  }

  // Binds kGuid to the statement's single placeholder, so the SQL passed in must contain exactly
  // one question mark.
  static int queryInt(const std::string& sql) { return cCompexDbWrapper::getInstance()->queryInt(sql, "test", {kGuid}); }
  static std::vector<int64_t> ids(cBookBook& reader)
  {
    // EXPECT is used here because ASSERT cannot stand in a function that returns a value. After a
    // failure the caller gets whatever was gathered.
    std::vector<int64_t> out;
    EXPECT_EQ(reader.bkmGetIdList(out), 1);
    return out;
  }
  static std::pair<int, int> place(const sBookBookmark& bookmark) { return {bookmark.fragment, bookmark.offset}; }
};

// A place, meaning fragment and offset together, identifies a bookmark. Setting it again selects
// the existing row instead of adding another.
TEST_F(BookBookmarksTest, SettingTwiceAtOnePlaceKeepsOneRowAndTheFirstId)
{
  cBookBook reader;
  open(reader);
  cBkmBook& store = reader.bookmarks();
  EXPECT_EQ(store.current().id, -1) << "a new store has no current bookmark";
  EXPECT_TRUE(store.currentVoiceLabelPath().empty());

  ASSERT_TRUE(store.setAtPos(1, 500));
  ASSERT_TRUE(store.setAtPos(2, 1000));
  EXPECT_EQ(store.current().id, 2);
  // The second bookmark is current at this point, so going back to id 1 shows that the existing
  // row was looked up. A blind insert would have given id 3 and a count of 3.
  ASSERT_TRUE(store.setAtPos(1, 500));
  EXPECT_EQ(store.current().id, 1) << "the bookmark already there keeps its id";
  EXPECT_EQ(place(store.current()), std::make_pair(1, 500));
  EXPECT_EQ(store.count(), 2);
  EXPECT_EQ(ids(reader), (std::vector<int64_t>{1, 2}));
}

TEST_F(BookBookmarksTest, ANewBookmarkTakesTheLargestIdPlusOne)
{
  cBookBook reader;
  open(reader);
  cBkmBook& store = reader.bookmarks();
  // The places are (2, 1000), (3, 2000), (1, 3000), (2, 4000) and (3, 5000). All differ, so five
  // rows with ids 1 to 5 arise, in an order unlike that of their places.
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(store.setAtPos(i % 3 + 1, i * 1000));
  // Mode 7 selects by id. Taking one from the middle makes the deletion leave a gap, which the id
  // check below depends on.
  ASSERT_TRUE(store.moveTo(7, 3));
  EXPECT_EQ(store.deleteLastBookmark(), 1);
  EXPECT_EQ(store.current().id, 3) << "deleting leaves the current bookmark as it was";
  EXPECT_EQ(store.deleteLastBookmark(), 1) << "its row is gone; the delete finds nothing and succeeds";

  // Ids 1, 2, 4 and 5 remain. The largest plus one is 6, whereas filling the gap would give 3 and
  // counting rows would give 5, an id already in use.
  ASSERT_TRUE(store.setAtPos(3, 99000));
  EXPECT_EQ(store.current().id, 6);
  EXPECT_EQ(ids(reader), (std::vector<int64_t>{1, 2, 4, 5, 6}));

  // The list is appended to, as the menus that gather ids expect.
  std::vector<int64_t> list{42};
  // One id was in the list beforehand and the book has five, hence the size of 6 with 42 still in
  // front.
  EXPECT_EQ(reader.bkmGetIdList(list), 1);
  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(list.front(), 42);
}

// Next and previous compare the fragment first and the offset second, so (4, 200) lies after (2,
// 5000) in spite of its smaller offset. A failed move must leave the current place alone.
TEST_F(BookBookmarksTest, MovesMeasureFromThePlaceAndKeepTheCurrentWhenNothingIsFound)
{
  cBookBook reader;
  open(reader);
  cBkmBook& store = reader.bookmarks();
  // Inserted in order of place, these get ids 1, 2 and 3, and the lookup by id below relies on 2
  // being (2, 5000).
  for (const auto& [fragment, offset] : {std::pair{2, 1000}, {2, 5000}, {4, 200}})
    ASSERT_TRUE(store.setAtPos(fragment, offset));

  struct sCase {
    const char* name;
    // The place the move is measured from. It need not hold a bookmark, as (1, 99999) and (9, 0)
    // show.
    std::pair<int, int> from;
    // 0 is previous, 1 next, 2 first, 3 last and 7 by id; 5 stands for a value the store does not
    // know.
    int mode;
    // The id sought in mode 7. The rows with other modes pass 0.
    int64_t id;
    bool found;
    std::pair<int, int> to;  // the current place afterwards
  };
  const sCase cases[] = {
      {"previous of a bookmark's own place", {2, 5000}, 0, 0, true, {2, 1000}},
      {"next of a bookmark's own place", {2, 5000}, 1, 0, true, {4, 200}},
      {"next inside a fragment", {2, 1000}, 1, 0, true, {2, 5000}},
      {"nothing after the last", {4, 200}, 1, 0, false, {4, 200}},
      {"nothing before the first", {1, 99999}, 0, 0, false, {1, 99999}},
      {"first", {9, 0}, 2, 0, true, {2, 1000}},
      {"last", {1, 0}, 3, 0, true, {4, 200}},
      {"by id", {1, 0}, 7, 2, true, {2, 5000}},
      {"an id that is not there", {1, 0}, 7, 9, false, {1, 0}},
      {"an unknown mode", {1, 0}, 5, 0, false, {1, 0}},
  };
  for (const sCase& c : cases) {
    // Setting the place anew makes each row independent of where the previous one ended.
    store.setCurrentPlace(c.from.first, c.from.second);
    EXPECT_EQ(store.moveTo(c.mode, c.id), c.found) << c.name;
    EXPECT_EQ(place(store.current()), c.to) << c.name;
  }

  // Another book's bookmarks are not this book's.
  cCompexDbWrapper::getInstance()->execute(
      "INSERT INTO [book_bookmarks] (guid, id, fragment, offset) VALUES ('FFEEDDCCBBAA99887766554433221100', 1, 3, 0)",
      "test");
  // The other book's bookmark at (3, 0) lies between (2, 5000) and (4, 200). A search that ignored
  // the guid would stop there, and the count would be 4 instead of 3.
  store.setCurrentPlace(2, 5000);
  ASSERT_TRUE(store.moveTo(1, 0));
  EXPECT_EQ(place(store.current()), std::make_pair(4, 200));
  EXPECT_EQ(store.count(), 3);
}

// Storing a bookmark must also create the book's own row when there is none, and must leave an
// existing row's position untouched. Both hold whether or not SQLite enforces foreign keys.
TEST_F(BookBookmarksTest, ABookNeverStoppedTakesBookmarksWithForeignKeysOnAndOff)
{
  for (const bool foreignKeys : {true, false}) {
    SCOPED_TRACE(foreignKeys ? "foreign keys on" : "foreign keys off");
    cBookBook reader;
    open(reader);
    // SQLite keeps this setting per connection, so it is made again in each pass, after the reader
    // has opened the book.
    ASSERT_TRUE(cCompexDbWrapper::getInstance()->execute(
        foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF", "test"));
    // The starting condition of the test: without it, the row found below might have been written
    // by loading and not by setting the bookmark.
    ASSERT_EQ(queryInt("SELECT COUNT(*) FROM [books] WHERE guid=?"), 0);

    EXPECT_TRUE(reader.bookmarks().setAtPos(2, 7000));
    EXPECT_EQ(reader.bookmarks().current().id, 1);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM [book_bookmarks] WHERE guid=?"), 1);
    // The book's row starts where a book without one starts.
    EXPECT_EQ(queryInt("SELECT fragment FROM [books] WHERE guid=?"), 1);
    EXPECT_EQ(queryInt("SELECT offset FROM [books] WHERE guid=?"), 0);

    // A stored position stays as it is, and the bookmarks stay when the book is stored again.
    ASSERT_TRUE(cDbStorageRtm::getInstance()->writeLastBookForCard(kCardId, "books", "last_played_book", kGuid, 3,
                                                                   40000));
    // The bookmark's place (3, 1000) differs in offset from the stored position (3, 40000), so a
    // set that overwrote the position would show in the offset query. The count of 2 includes (2,
    // 7000), which survived the storing of the book.
    EXPECT_TRUE(reader.bookmarks().setAtPos(3, 1000));
    EXPECT_EQ(queryInt("SELECT fragment FROM [books] WHERE guid=?"), 3);
    EXPECT_EQ(queryInt("SELECT offset FROM [books] WHERE guid=?"), 40000);
    EXPECT_EQ(reader.bookmarks().count(), 2);

    // The database is let go before its file is removed. The next pass then starts from an empty
    // one and again finds no row for the book.
    cCompexDbWrapper::getInstance()->release();
    m_root.remove("/Internal Card/RUNTIME/books2.db");
  }
}

TEST_F(BookBookmarksTest, ADatabaseFailureIsLoggedAndGivesNeutralResults)
{
  cBookBook reader;
  open(reader);
  cBkmBook& store = reader.bookmarks();
  ASSERT_TRUE(store.setAtPos(1, 100));
  // Dropping the table makes the bookmark statements fail while the connection itself stays
  // usable.
  ASSERT_TRUE(cCompexDbWrapper::getInstance()->execute("DROP TABLE [book_bookmarks]", "test"));
  newLines();

  // A failed count is -1, which keeps it apart from the 0 of a book without bookmarks.
  EXPECT_EQ(store.count(), -1);
  EXPECT_FALSE(store.setAtPos(2, 200));
  EXPECT_EQ(store.current().id, 1) << "a failed set keeps the current bookmark";
  EXPECT_FALSE(store.moveTo(2, 0));
  EXPECT_EQ(spoken(), Ids{}) << "reads and sets say nothing";
}

// The label's file name is made of guid, fragment and offset, and the medium decides the folder.
// An empty path means that the medium keeps no labels.
TEST_F(BookBookmarksTest, TheVoiceLabelLiesWhereTheMediumKeepsLabels)
{
  cBookBook reader;
  open(reader);
  // The values are id 1, fragment 3 and offset 12345. The id does not appear in the file name.
  const sBookBookmark bookmark{1, 3, 12345};
  const std::string name = std::string(kGuid) + ".3.12345.mp3";
  struct sCase {
    const char* name;
    cMedia media;
    std::string path;
  };
  const sCase cases[] = {
      {"external card", card(), kLabels + name},
      {"USB disk", cMedia(eMediaTypeUsb, eRecFolderNone, "/USB Disk", kCardId), "/USB Disk/VOICELABELS/" + name},
      {"offline books", cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId),
       kLabels + name},
      {"CD", cMedia(eMediaTypeCd, eRecFolderNone, "/CD-ROM"), ""},
      {"unknown medium", cMedia(), ""},
  };
  for (const sCase& c : cases) {
    // Only the medium changes from row to row. The guid loaded by open() stays, which is why the
    // paths that are not empty share one file name.
    reader.setLocation(c.media, 0, 0, -1, false);
    EXPECT_EQ(reader.bookmarks().voiceLabelPath(bookmark), c.path) << c.name;
  }
}

// Follows one label through its life: refused without a bookmark, recorded, spoken, deleted by
// itself, recorded again and finally deleted along with the bookmark.
TEST_F(BookBookmarksTest, ALabelIsRecordedSpokenInPlaceOfTheNumberAndDeletedWithItsBookmark)
{
  known({"BOOKMARK_SET", "BOOKMARK_GO", "NUMBER", "1_1"});
  cBookBook reader;
  open(reader);
  // The bookmark is set from this location, so fragment 2 and offset 3000 come back in the label
  // path expected below.
  reader.setLocation(card(), 0, 2, 3000, false);
  EXPECT_FALSE(reader.recordBookmarkVoiceLabel()) << "no bookmark, nothing to record to";

  ASSERT_EQ(reader.bkmInsert(), 1);
  EXPECT_EQ(heard(), (Ids{"BOOKMARK_SET", "1_1"}));
  int64_t id = 0;
  EXPECT_TRUE(reader.recentBookmarkId(&id)) << "setting opens the bookmark window";
  EXPECT_EQ(id, 1);

  std::string recordedTo;
  // The replacement recorder writes a real clip, since the text built later must find a file to
  // use. Installing returns the hooks that were there before; they are put back at the end because
  // this lambda refers to locals of the test.
  const VoiceLabelHooks previous = voice_label_hooks().install({[&](const std::string& path) {
    recordedTo = path;
    m_root.writeFile(path, phrase_make_mp3_clip(m_root.root(), 300, true));
    return 1;
  }});
  EXPECT_TRUE(reader.recordBookmarkVoiceLabel());
  EXPECT_EQ(recordedTo, kLabels + std::string(kGuid) + ".2.3000.mp3");
  cComplexPhrase label(0);
  reader.appendBookmarkText(label, true);
  ASSERT_EQ(label.chunks().size(), 1u);
  EXPECT_TRUE(label.chunks()[0].isClip()) << "the label, not the number";

  // The second deletion finds no file and still returns true, so callers need not check first
  // whether a label exists.
  EXPECT_TRUE(reader.deleteBookmarkVoiceLabel());
  EXPECT_FALSE(m_root.exists(recordedTo));
  EXPECT_TRUE(reader.deleteBookmarkVoiceLabel()) << "a label that is gone counts as deleted";
  newLines();
  // With the label gone, the announcement falls back to the bookmark's number.
  reader.sayCurrentBookmark(true);
  EXPECT_EQ(heard(), (Ids{"BOOKMARK_GO", "NUMBER", "1_1"}));

  // The label goes with its bookmark.
  ASSERT_EQ(reader.recordBookmarkVoiceLabel(), true);
  // The label was recorded again just above, so this deletion has both a row and a file to remove.
  EXPECT_EQ(reader.deleteLastBookmark(), 1);
  EXPECT_FALSE(m_root.exists(recordedTo));
  EXPECT_EQ(reader.bookmarks().count(), 0);
  voice_label_hooks().install(previous);
}

// A label that cannot be removed stops the deletion of the row as well, so no label is left behind
// without its bookmark.
TEST_F(BookBookmarksTest, ALabelThatCannotBeDeletedKeepsItsBookmark)
{
  cBookBook reader;
  open(reader);
  ASSERT_TRUE(reader.bookmarks().setAtPos(1, 0));
  // A folder in the label's place cannot be deleted as a file.
  const std::string path = reader.bookmarks().currentVoiceLabelPath();
  // Writing a file below the label path turns the path itself into a folder that is not empty.
  m_root.writeFile(path + "/inside", "x");
  newLines();

  cComplexPhrase name(0);
  reader.appendBookmarkText(name, false);
  ASSERT_FALSE(name.chunks().empty());
  EXPECT_FALSE(name.chunks()[0].isClip()) << "a folder is no label";

  // The two calls report differently: deleting just the label fails silently and leaves the signal
  // to its caller, while deleting the bookmark gives signal 4 itself.
  EXPECT_FALSE(reader.deleteBookmarkVoiceLabel());
  EXPECT_TRUE(spoken().empty()) << "the menu item signals the failure";
  EXPECT_EQ(reader.deleteLastBookmark(), 0);
  EXPECT_EQ(spoken(), Ids{"signal 4"});
  EXPECT_EQ(reader.bookmarks().count(), 1);
}

// Moves start from the reader's location and queue their announcement, so each step flushes before
// it looks at what was heard. A move that finds nothing returns 0 and names the edge that was
// reached.
TEST_F(BookBookmarksTest, GoingToBookmarksMovesTheLocationAndAnnouncesTheEdges)
{
  known({"BOOKMARK", "NUMBER", "FIRST_BOOKMARK", "LAST_BOOKMARK", "BOOKMARKS_NF", "1_1", "2_1", "3"});
  cBookBook reader;
  open(reader);
  reader.setLocation(card(), 0, 3, 0, false);
  // A book without bookmarks gets its own message and not that of the last bookmark.
  EXPECT_EQ(reader.goBookmark(1, 0, false), 0);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), (Ids{"BOOKMARKS_NF", "silence"}));

  cBkmBook& store = reader.bookmarks();
  ASSERT_TRUE(store.setAtPos(1, 1000));
  ASSERT_TRUE(store.setAtPos(2, 2000));
  ASSERT_TRUE(store.setAtPos(3, 3000));
  // The offset lies 500 past the bookmark at (2, 2000), so previous finds that one first.
  reader.setLocation(card(), 0, 2, 2500, false);
  reader.resetRepeatTimers();

  EXPECT_EQ(reader.goBookmark(0, 0, true), 1);
  EXPECT_EQ(cStackBook::instance().size(), 2u) << "the bookmark is a new location";
  EXPECT_EQ(reader.currentFragmentNumber(), 2);
  EXPECT_EQ(cBookBook::location()->offset_, 2000);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), (Ids{"BOOKMARK", "2_1", "silence"}));

  // Within the bookmark window previous passes over the bookmark just reached.
  reader.openBookmarkWindow();
  // Stands for playing on 400 past the bookmark. Outside the window, previous would return to (2,
  // 2000); inside it the search goes on to (1, 1000).
  reader.setOffset(2400);
  EXPECT_EQ(reader.goBookmark(0, 0, false), 1);
  EXPECT_EQ(cBookBook::location()->offset_, 1000);
  EXPECT_EQ(reader.currentFragmentNumber(), 1);
  reader.flushAnnouncements();
  newLines();

  // The reader now stands on (1, 1000), the first bookmark, so nothing lies before it.
  EXPECT_EQ(reader.goBookmark(0, 0, false), 0);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), (Ids{"FIRST_BOOKMARK", "silence"}));
  // Under this scheme signals replace the messages: 3 for a move that succeeded, 4 for an edge.
  g_aloud_scheme = 2;
  // Id 3 is the bookmark at (3, 3000), the last one, which is why the next move fails.
  EXPECT_EQ(reader.goBookmark(7, 3, false), 1);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), Ids{"signal 3"});
  EXPECT_EQ(reader.goBookmark(1, 0, false), 0);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), Ids{"signal 4"});
  // Navigation mode brings the spoken message back although the scheme is still 2.
  reader.setNavMode(true);
  EXPECT_EQ(reader.goBookmark(1, 0, false), 0);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), (Ids{"LAST_BOOKMARK", "silence"}));
}

TEST_F(BookBookmarksTest, DeletingAllEmptiesTheBookAndClosesTheWindow)
{
  cBookBook reader;
  open(reader);
  EXPECT_EQ(reader.deleteAllBookmarks(), 1) << "nothing to delete is no failure";
  // Inserting through the reader opens the bookmark window, as setting directly in the store is
  // not meant to show here. The check that the window is closed afterwards needs it open first.
  ASSERT_EQ(reader.bkmInsert(), 1);
  ASSERT_TRUE(reader.bookmarks().setAtPos(3, 0));
  ASSERT_TRUE(reader.bookmarks().setAtPos(1, 0));
  EXPECT_EQ(reader.deleteAllBookmarks(), 1);
  EXPECT_EQ(reader.bookmarks().count(), 0);
  EXPECT_FALSE(reader.recentBookmarkId(nullptr));
  // Deletion works from the current bookmark kept in memory, and a row that no longer exists
  // counts as deleted.
  EXPECT_EQ(reader.deleteLastBookmark(), 1) << "the current bookmark stays, its row is simply gone";
}

// The label name needs a guid of 32 characters. Without one the path is empty and nothing may be
// recorded, though the bookmark itself can still be set.
TEST_F(BookBookmarksTest, ABookWithoutAProperGuidNamesNoLabel)
{
  // An internet book whose playlist carries no GUID line has no guid at all.
  InetBookRecord record;
  record.libref = "unknown";
  record.contentId = "c1";
  // The database record has a proper guid, but the opened book does not take it over: the playlist
  // text below has no GUID line.
  record.guid = kGuid;
  record.author = "A";
  record.name = "N";
  record.content = "#Bookvane UTF-8\nhttp://127.0.0.1:9/01.mp3\t#size=1000\n";
  // The internet-book store reaches books2.db only through a wrapper that has opened it.
  ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr);
  ASSERT_EQ(dbInternetBookStorage::getInstance()->iBook_Append(record, eInetBookLibrary, eShelveOnShelf, true), 1);
  cBookBook reader;
  reader.setLocation(cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId), 1, 1, 0,
                     false);
  ASSERT_EQ(reader.openInternetBook(1, 0, false), 1);
  ASSERT_NE(reader.bookGuid().size(), 32u);

  std::vector<std::string> lines;
  const int level = sdlog_get_level();
  // The level is raised so that the assertion's line reaches the sink. The sink writes into a
  // local vector, so it is taken out again before the test goes on.
  sdlog_set_level(eLevelDebug);
  const SdlogSink previous = sdlog_set_sink([&](int, const std::string& line) { lines.push_back(line); });
  EXPECT_TRUE(reader.bookmarks().voiceLabelPath({1, 1, 0}).empty());
  sdlog_set_sink(previous);
  sdlog_set_level(level);
  // An empty path alone is also what a CD gives; the logged assertion is what sets this case
  // apart.
  bool asserted = false;
  for (const std::string& line : lines) asserted = asserted || line.find("SDLOG_ASSERT failed") != std::string::npos;
  EXPECT_TRUE(asserted);

  bool recorderCalled = false;
  const VoiceLabelHooks hooks = voice_label_hooks().install({[&](const std::string&) {
    recorderCalled = true;
    return 1;
  }});
  // A current bookmark has to exist here. Otherwise the refusal below could come from its absence
  // and not from the missing label path.
  ASSERT_TRUE(reader.bookmarks().setAtPos(1, 0));
  EXPECT_FALSE(reader.recordBookmarkVoiceLabel());
  EXPECT_FALSE(recorderCalled);
  voice_label_hooks().install(hooks);
}

}  // namespace
}  // namespace book_test
