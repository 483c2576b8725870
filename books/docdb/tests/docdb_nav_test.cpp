// The text-document reader's navigation levels and its steps through a converted document: by
// sentence, paragraph, page and percent, what each says, and how a step keeps the document's
// identity on the location it pushes.
#include "books/docdb/tests/docdb_reader_fixture.h"

#include "books/base/loud_rewind.h"
#include "sound/docread/cSynthFileDb.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace {

using namespace docdb_test;
using spoken_test::Ids;

// The reader with the run loop's state that the tests must set.
class cNavDocReader : public cBookDocDb {
public:
  void setNavMode(bool on) { nav_mode_ = on; }
  void setNoFiles(bool on) { nofiles_ = on; }
  bool bookmarkRecent() const { return bookmark_recent_; }
  void setBookmarkRecent(bool on) { bookmark_recent_ = on; }
};

class cDocNavTest : public cDocReaderTest {
protected:
  // Messages whose ids depend on the test's data, such as a page count, are added with known() in
  // the tests themselves.
  cDocNavTest()
  {
    known({"NEXT_SENTENCE", "PREV_SENTENCE", "FIRST_SENTENCE", "LAST_SENTENCE", "NEXT_PARAGRAPH",
           "PREV_PARAGRAPH", "FIRST_PARAGRAPH", "LAST_PARAGRAPH", "FIRST_PAGE", "LAST_PAGE", "PAGE",
           "PAGE_NOT_FOUND", "PAGES_TOTAL", "ERROR", "CANNOTGO_PERCENT_TOO_SMALL"});
  }
  // Both globals outlive a test. Resetting them here rather than at the end of a test body also
  // covers a test that an ASSERT leaves early; otherwise the next one would start with another
  // scheme or a rewind still under way.
  ~cDocNavTest() override
  {
    g_aloud_scheme = 0;
    g_loudRewindStep = 0;
  }

  // Opens the disk's first document and converts it.
  void openConverted(cNavDocReader& reader)
  {
    // A failed ASSERT returns only from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    open(reader);
    ASSERT_EQ(reader.prepareDocument(false), 1);
    ASSERT_FALSE(top().guid_.empty());
    // Drops what the conversion said, so that a test hears only its own steps.
    newLines();
  }

  // The path follows the identity of the current location, so it must be asked for before a test
  // clears that identity.
  static std::string convertedPath() { return cBookDocDb::convertedDbPath(top().guid_); }

  // The end of the converted text, as the document reader measures it.
  static int32_t textLength() { return cSynthFileDb().getLastOffset(convertedPath()); }

  // The start of `page` and the page count; false when the database has no such page.
  static bool pageStart(int page, int32_t& offset, int32_t& count)
  {
    // A missing page and a database that cannot be read both come back as false; only the result 1
    // counts as found.
    return cSynthFileDb().queryPage(convertedPath(), page, offset, count) == 1;
  }

  // Makes the converted database one without a pages table, as a pagination that failed leaves it.
  void dropPages()
  {
    // Without SQLITE_OPEN_CREATE a wrong path is an error instead of a new, empty database. The
    // statement is declared after the connection, so it is destroyed before it.
    Kompex::SQLiteDatabase db(m_root.hostPath(convertedPath()), SQLITE_OPEN_READWRITE, nullptr);
    Kompex::SQLiteStatement statement(&db);
    statement.ExecuteSql("DROP TABLE [pages]");
  }

  // Replaces the converted database by a file that is no database at all.
  void breakDatabase() { m_root.writeFile(convertedPath(), std::string(4096, 'x')); }

  // The pending announcements as heard, without the pauses between them.
  Ids said(cBookDocDb& reader)
  {
    // Step announcements wait in the reader until they are flushed, so the flush has to come
    // before heard().
    reader.flushAnnouncements();
    Ids out;
    for (const std::string& item : heard()) {
      if (item != "silence") out.push_back(item);
    }
    return out;
  }
};

TEST_F(cDocNavTest, TheLevelMovesByOneOutsideNavigationModeAndStopsAtBothEnds)
{
  cNavDocReader reader;
  for (int level = cBookDocDb::ePassByMedia; level <= cBookDocDb::ePassByPhonetic; ++level) {
    reader.setPassBy(level);
    reader.changePassBy(1);
    EXPECT_EQ(reader.passBy(), std::min(level + 1, static_cast<int>(cBookDocDb::ePassByPhonetic))) << level;
    // The step forwards has already moved the level, so it is set again before the step back is
    // tried from the same place.
    reader.setPassBy(level);
    reader.changePassBy(-1);
    EXPECT_EQ(reader.passBy(), std::max(level - 1, static_cast<int>(cBookDocDb::ePassByMedia))) << level;
  }
}

TEST_F(cDocNavTest, NavigationModeReachesOnlyMediaFoldersDocumentsAndBookmarks)
{
  // From 2 a step forwards passes over 3 and 4 to 5. Level 7 is not among those this mode reaches:
  // forwards it goes to 5, backwards to 0. At either end the level stays, but its name is still
  // said again.
  const struct {
    int from;
    int direction;
    int to;
    const char* said;
  } cases[] = {
      {0, 1, 1, "PASS_BY_FOLDERS"},   {1, 1, 2, "PASS_BY_FILES"},     {2, 1, 5, "PASS_BY_BOOKMARKS"},
      {5, 1, 5, "PASS_BY_BOOKMARKS"}, {7, 1, 5, "PASS_BY_BOOKMARKS"}, {2, -1, 1, "PASS_BY_FOLDERS"},
      {5, -1, 2, "PASS_BY_FILES"},    {1, -1, 0, "CHOOSE_CARD"},      {7, -1, 0, "CHOOSE_CARD"},
      {0, -1, 0, "CHOOSE_CARD"},
  };
  for (const auto& c : cases) known({c.said});
  cNavDocReader reader;
  reader.setNavMode(true);
  for (const auto& c : cases) {
    reader.setPassBy(c.from);
    // Lines from the previous case are dropped, so that heard() holds the one message of this
    // change.
    newLines();
    reader.changePassBy(c.direction);
    EXPECT_EQ(reader.passBy(), c.to) << c.from << " " << c.direction;
    EXPECT_EQ(heard(), (Ids{c.said})) << c.from << " " << c.direction;
  }
}

TEST_F(cDocNavTest, WithoutBooksEveryChangeGoesToTheMediumLevel)
{
  known({"CHOOSE_CARD"});
  cNavDocReader reader;
  reader.setNoFiles(true);
  // The direction must not matter: from the sentence level both ways lead to the medium level, and
  // its name is said each time.
  for (const int direction : {1, -1}) {
    reader.setPassBy(cBookDocDb::ePassBySentences);
    newLines();
    reader.changePassBy(direction);
    EXPECT_EQ(reader.passBy(), cBookDocDb::ePassByMedia);
    EXPECT_EQ(heard(), (Ids{"CHOOSE_CARD"}));
  }
}

TEST_F(cDocNavTest, SentenceAndParagraphStepsWalkTheWholeDocumentAndSayItsEnds)
{
  // Three paragraphs of two sentences make six sentences, hence five sentence moves and two
  // paragraph moves from the first unit to the last.
  writeDocument("book.txt", russianText(3, 2));
  const struct {
    const char* name;
    int level;
    int moves;  // steps from the first unit to the last
    const char* next;
    const char* last;
    const char* previous;
    const char* first;
  } cases[] = {
      {"sentences", cBookDocDb::ePassBySentences, 5, "NEXT_SENTENCE", "LAST_SENTENCE", "PREV_SENTENCE",
       "FIRST_SENTENCE"},
      {"paragraphs", cBookDocDb::ePassByParagraphs, 2, "NEXT_PARAGRAPH", "LAST_PARAGRAPH", "PREV_PARAGRAPH",
       "FIRST_PARAGRAPH"},
  };
  for (const auto& c : cases) {
    cNavDocReader reader;
    ASSERT_NO_FATAL_FAILURE(openConverted(reader));
    reader.setPassBy(c.level);
    // Kept to show that each step forwards really advances, and later that the step beyond the
    // last unit changes nothing.
    int32_t previousOffset = top().offset_;
    for (int i = 0; i < c.moves; ++i) {
      ASSERT_TRUE(reader.stepByPassBy(true)) << c.name << " " << i;
      EXPECT_EQ(said(reader), (Ids{c.next})) << c.name << " " << i;
      EXPECT_GT(top().offset_, previousOffset) << c.name << " " << i;
      previousOffset = top().offset_;
    }
    // One step more than there are units. Reaching an end is still a handled step, so the result
    // is true; only the announcement differs.
    EXPECT_TRUE(reader.stepByPassBy(true)) << c.name;
    EXPECT_EQ(said(reader), (Ids{c.last})) << c.name;
    EXPECT_EQ(top().offset_, previousOffset) << c.name << ": the last one stays";
    // The same number of steps back must end at offset 0, so none may skip a unit or stop within
    // one.
    for (int i = 0; i < c.moves; ++i) {
      ASSERT_TRUE(reader.stepByPassBy(false)) << c.name << " " << i;
      EXPECT_EQ(said(reader), (Ids{c.previous})) << c.name << " " << i;
    }
    EXPECT_EQ(top().offset_, 0) << c.name;
    EXPECT_TRUE(reader.stepByPassBy(false)) << c.name;
    EXPECT_EQ(said(reader), (Ids{c.first})) << c.name;
    EXPECT_EQ(top().offset_, 0) << c.name;
  }
}

TEST_F(cDocNavTest, SentenceStepsSoundAsTheAloudSchemeSays)
{
  // Three sentences are the fewest that have a middle one with a neighbour on both sides.
  writeDocument("book.txt", russianText(1, 3));
  // Schemes 0 and 1 speak. Scheme 2 sounds signal 3 forwards and signal 6 backwards. Scheme 3 is
  // silent while the step moves, but at an end it sounds signal 4 just as scheme 2 does.
  const struct {
    int scheme;
    bool forward;
    bool atEnd;
    Ids heard;
  } cases[] = {
      {0, true, false, {"NEXT_SENTENCE"}}, {1, false, false, {"PREV_SENTENCE"}}, {2, true, false, {"signal 3"}},
      {2, false, false, {"signal 6"}},     {3, true, false, {}},                 {2, true, true, {"signal 4"}},
      {3, false, true, {"signal 4"}},      {1, true, true, {"LAST_SENTENCE"}},
  };
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  // The middle offset is found by a real step from the start. The lambda returns a value, so it
  // can use only EXPECT: a failing ASSERT returns without one and would not compile here.
  const int32_t middle = [&] {
    EXPECT_EQ(reader.stepSentence(true, true), 1);
    return top().offset_;
  }();
  // The announcement of that preparatory step is still pending. It is flushed here and then
  // dropped by newLines(), or the first case would hear it too.
  reader.flushAnnouncements();
  for (const auto& c : cases) {
    // From the middle sentence a step moves either way; at an end it does not.
    top().offset_ = c.atEnd ? (c.forward ? textLength() - 1 : 0) : middle;
    // The scheme is set just before the step, because the same reader runs through all the cases
    // and has to follow each change.
    g_aloud_scheme = c.scheme;
    newLines();
    // With false as the second argument the step gives 1 at an end as well, since the end is
    // announced; the quiet form gives 0 there.
    EXPECT_EQ(reader.stepSentence(c.forward, false), 1) << c.scheme << c.forward << c.atEnd;
    EXPECT_EQ(said(reader), c.heard) << c.scheme << c.forward << c.atEnd;
  }
}

TEST_F(cDocNavTest, AQuietSentenceStepAtAnEndSaysNothingAndReportsNothing)
{
  writeDocument("book.txt", russianText(1, 2));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  // The second argument makes the step quiet: at an end it gives 0 and says nothing. With two
  // sentences there is exactly one move, so the first and third calls meet the two ends and the
  // second one moves.
  EXPECT_EQ(reader.stepSentence(false, true), 0);
  EXPECT_EQ(said(reader), Ids{});
  EXPECT_EQ(reader.stepSentence(true, true), 1) << "a quiet step that moves still says so";
  EXPECT_EQ(said(reader), (Ids{"NEXT_SENTENCE"}));
  EXPECT_EQ(reader.stepSentence(true, true), 0);
  EXPECT_EQ(said(reader), Ids{});
}

TEST_F(cDocNavTest, AStepPushesANewLocationThatKeepsTheDocumentsIdentity)
{
  writeDocument("book.txt", russianText(2, 2));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  // A value set by hand, so that finding it after the step shows it was carried over to the new
  // location.
  top().fragment_ = 7;
  // This must be a copy: after the step top() is the pushed location, and comparing through it
  // would compare that location with itself.
  const cStackElementMp3Doc before = top();
  const size_t depth = cStackMp3Doc::instance().size();
  ASSERT_EQ(reader.stepParagraph(true), 1);
  EXPECT_EQ(cStackMp3Doc::instance().size(), depth + 1);
  EXPECT_GT(top().offset_, 0);
  EXPECT_EQ(top().path_, before.path_);
  EXPECT_EQ(top().guid_, before.guid_);
  EXPECT_EQ(top().encoding_, before.encoding_);
  EXPECT_EQ(top().converted_size_, before.converted_size_);
  EXPECT_EQ(top().fragment_, 7);
  // The cursor goes back by one to the earlier location, which still has offset 0. The step
  // therefore added a location and did not alter the one it started from.
  ASSERT_TRUE(cStackMp3Doc::instance().moveCursor(-1)) << "Jump Cancel returns to where the step began";
  EXPECT_EQ(top().offset_, 0);
}

TEST_F(cDocNavTest, GoingToAnOffsetPushesWithTheIdentityAndReplacesWithout)
{
  writeDocument("book.txt", russianText(1, 2));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  // Values set by hand: if the jump worked them out again from the document instead of copying
  // them, the checks below would fail.
  top().encoding_ = 6;
  top().converted_size_ = 12345;
  top().fragment_ = 3;
  const std::string identity = top().guid_;
  const size_t depth = cStackMp3Doc::instance().size();

  reader.goToOffset(40, true);
  EXPECT_EQ(cStackMp3Doc::instance().size(), depth + 1);
  EXPECT_EQ(top().offset_, 40);
  EXPECT_EQ(top().guid_, identity);
  EXPECT_EQ(top().encoding_, 6);
  EXPECT_EQ(top().converted_size_, 12345);
  EXPECT_EQ(top().fragment_, 3);

  // Now the depth must stay at depth + 1, as the location is overwritten in place. The path
  // survives, while the identity and what was known of the conversion are reset, so the document
  // has to be prepared again before its text can be used.
  reader.goToOffset(20, false);
  EXPECT_EQ(cStackMp3Doc::instance().size(), depth + 1);
  EXPECT_EQ(top().offset_, 20);
  EXPECT_EQ(top().path_, "book.txt");
  EXPECT_TRUE(top().guid_.empty()) << "a replaced location finds its document again when played";
  EXPECT_EQ(top().encoding_, 0);
  EXPECT_EQ(top().converted_size_, 0);
}

TEST_F(cDocNavTest, PageStepsGoToPageStartsAndSayTheFirstAndLastPage)
{
  // About 9,600 characters: four pages of some 2,400.
  writeDocument("book.txt", russianText(10, 16));
  // Both cases that move land on page 2, so this is the one number they need.
  known({"2_1"});
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  int32_t page2 = 0;
  int32_t count = 0;
  ASSERT_TRUE(pageStart(2, page2, count));
  // The cases start inside page 3, so it must exist before its start is asked for.
  ASSERT_GE(count, 3);
  int32_t lastPage = 0;
  // Passing count twice is sound: the page goes by value and is copied before the call writes the
  // count back.
  ASSERT_TRUE(pageStart(count, lastPage, count));
  int32_t page3 = 0;
  ASSERT_TRUE(pageStart(3, page3, count));

  // Going back from inside page 3 leads to the start of page 2, not to the start of page 3. On the
  // first page, going back from offset 5 returns to 0 and names the first page; on the last page,
  // going on leaves the position at that page's start.
  const struct {
    const char* name;
    int32_t from;
    bool forward;
    int32_t to;
    Ids heard;
  } cases[] = {
      {"next from the first page", 0, true, page2, {"PAGE", "2_1"}},
      {"previous from inside page 3", page3 + 10, false, page2, {"PAGE", "2_1"}},
      {"previous from the first page", 5, false, 0, {"FIRST_PAGE"}},
      {"next from the last page", lastPage, true, lastPage, {"LAST_PAGE"}},
  };
  reader.setPassBy(cBookDocDb::ePassByPages);
  for (const auto& c : cases) {
    // The start is written straight into the current location, so no case depends on where the one
    // before it ended.
    top().offset_ = c.from;
    newLines();
    EXPECT_TRUE(reader.stepByPassBy(c.forward)) << c.name;
    EXPECT_EQ(top().offset_, c.to) << c.name;
    EXPECT_FALSE(top().guid_.empty()) << c.name;
    EXPECT_EQ(said(reader), c.heard) << c.name;
  }
}

TEST_F(cDocNavTest, WithoutAPagesTableOrAnIdentityAPageStepOnlySaysTheEnd)
{
  writeDocument("book.txt", russianText(10, 16));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  // Any place other than 0 will do: a step that wrongly went to the start would then show.
  top().offset_ = 3000;
  for (const bool forward : {true, false}) {
    dropPages();
    EXPECT_EQ(reader.stepPage(forward), 1);
    EXPECT_EQ(top().offset_, 3000);
    EXPECT_EQ(said(reader), (Ids{forward ? "LAST_PAGE" : "FIRST_PAGE"}));
  }
  top().guid_.clear();
  // No identity means no converted text to look in. This too counts as an end, with the result 1,
  // while a database that cannot be read gives -1.
  EXPECT_EQ(reader.stepPage(true), 1);
  EXPECT_EQ(top().offset_, 3000);
  EXPECT_EQ(said(reader), (Ids{"LAST_PAGE"}));
}

TEST_F(cDocNavTest, PercentStepsGrowCoarserInShorterDocuments)
{
  const struct {
    const char* name;
    int paragraphs;
    int sentences;
    int32_t shortest;
    int32_t longest;
    unsigned step;
  } cases[] = {
      {"8,000 to 39,999 characters", 10, 30, 8000, 39999, 5},
      {"40,000 to 79,999 characters", 20, 50, 40000, 79999, 2},
      {"80,000 characters or more", 30, 50, 80000, INT32_MAX, 1},
  };
  for (const auto& c : cases) {
    // The same name is written again with other text, which gives another identity, so each case
    // converts its own document.
    writeDocument("book.txt", russianText(c.paragraphs, c.sentences));
    cNavDocReader reader;
    ASSERT_NO_FATAL_FAILURE(openConverted(reader));
    // Held in 64 bits, so that length times percent cannot overflow before the division by 100.
    const int64_t length = textLength();
    // The generated text must really fall within the range the case is about, or the wrong step
    // size would be tested.
    ASSERT_GE(length, c.shortest) << c.name;
    ASSERT_LE(length, c.longest) << c.name;
    reader.setPassBy(cBookDocDb::ePassByPercent);

    EXPECT_TRUE(reader.stepByPassBy(true)) << c.name;
    // The target is a whole percentage of the length, rounded down: 18,000 characters with a step
    // of 5 give 18,000 * 5 / 100 = 900.
    EXPECT_EQ(top().offset_, length * c.step / 100) << c.name;
    EXPECT_FALSE(top().guid_.empty()) << c.name;

    // Just past the half the position counts as the next percent, so that back lands on 50.
    const int32_t pastHalf = static_cast<int32_t>(length / 2 + length / 200);
    top().offset_ = pastHalf;
    EXPECT_TRUE(reader.stepByPassBy(false)) << c.name;
    EXPECT_EQ(top().offset_, length * 50 / 100) << c.name;
    // The step back has moved the position, so it is put back before the other direction is tried.
    top().offset_ = pastHalf;
    EXPECT_TRUE(reader.stepByPassBy(true)) << c.name;
    // The position is at 50.5 percent and counts as 51. The next multiple of 5 is 55, the next
    // multiple of 2 is 52, and in steps of 1 it is 51 + 1 = 52.
    const unsigned ahead = c.step == 5 ? 55 : 52;
    EXPECT_EQ(top().offset_, length * ahead / 100) << c.name;
    // Without this the next case would start on the locations this one pushed.
    cStackMp3Doc::instance().clear();
  }
}

TEST_F(cDocNavTest, AShortDocumentRefusesPercentSteps)
{
  writeDocument("book.txt", russianText(2, 3));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  // 8,000 characters is where the shortest range with percent steps begins, so the text must stay
  // below it.
  ASSERT_LT(textLength(), 8000);
  top().offset_ = 60;
  reader.setPassBy(cBookDocDb::ePassByPercent);
  // The refusal is a handled step and gives true. It is heard without a flush, unlike the
  // announcements of sentence and page steps.
  EXPECT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(top().offset_, 60);
  EXPECT_EQ(heard(), (Ids{"CANNOTGO_PERCENT_TOO_SMALL"}));

  top().guid_.clear();
  EXPECT_EQ(reader.stepPercent(true), 0) << "without an identity there is no length to step in";
  EXPECT_EQ(heard(), Ids{});
}

TEST_F(cDocNavTest, ADamagedConvertedDocumentFailsEveryStepOfTheText)
{
  writeDocument("book.txt", russianText(2, 3));
  const int levels[] = {cBookDocDb::ePassByPages, cBookDocDb::ePassByPercent, cBookDocDb::ePassBySentences,
                        cBookDocDb::ePassByParagraphs, cBookDocDb::ePassByLoudRewind};
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  breakDatabase();
  for (const int level : levels) {
    reader.setPassBy(level);
    // Each level starts from the same place, and the check after the step shows that a failing one
    // leaves it alone.
    top().offset_ = 0;
    EXPECT_FALSE(reader.stepByPassBy(true)) << level;
    EXPECT_EQ(top().offset_, 0) << level;
  }
  // -1 is kept apart from 0 and 1, so a failure cannot be taken for an end of the text. It comes
  // back even from a quiet step, and no end is announced.
  EXPECT_EQ(reader.stepSentence(false, true), -1);
  EXPECT_EQ(reader.stepParagraph(false), -1);
  EXPECT_EQ(reader.stepPage(false), -1);
  EXPECT_EQ(reader.stepPercent(false), -1);
  EXPECT_EQ(said(reader), Ids{});
}

TEST_F(cDocNavTest, AStepInADocumentNotConvertedYetKeepsTheModeAndThePlace)
{
  // A key that came before the document's first reading reaches the step with no identity.
  writeDocument("book.txt", russianText(2, 3));
  const int levels[] = {cBookDocDb::ePassByPages, cBookDocDb::ePassByPercent, cBookDocDb::ePassBySentences,
                        cBookDocDb::ePassByParagraphs};
  cNavDocReader reader;
  // Opening alone does not convert, so the location has a path but no identity; the next line
  // makes sure of it.
  open(reader);
  ASSERT_TRUE(top().guid_.empty());
  for (const int level : levels) {
    reader.setPassBy(level);
    top().offset_ = 0;
    // True here, while a damaged database gives false: a text that is not ready yet is not a
    // failure.
    EXPECT_TRUE(reader.stepByPassBy(true)) << level;
    EXPECT_EQ(top().offset_, 0) << level;
  }
  EXPECT_EQ(reader.stepByFragment(true), 1);
}

TEST_F(cDocNavTest, ExploringLevelsDoNotMoveAndAnUnknownLevelFails)
{
  writeDocument("book.txt", russianText(2, 3));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  for (const int level : {cBookDocDb::ePassByWords, cBookDocDb::ePassByChars, cBookDocDb::ePassByPhonetic}) {
    reader.setPassBy(level);
    EXPECT_TRUE(reader.stepByPassBy(true)) << level;
    EXPECT_EQ(top().offset_, 0) << level;
  }
  // setPassBy() takes the number as it is, although a stored level is limited to 11 when loaded.
  // The step itself therefore has to refuse a level it does not know, and it sounds signal 4.
  reader.setPassBy(12);
  EXPECT_FALSE(reader.stepByPassBy(true));
  EXPECT_EQ(heard(), (Ids{"signal 4"}));
}

TEST_F(cDocNavTest, EveryLevelButBookmarksEndsTheBookmarkWindow)
{
  writeDocument("book.txt", russianText(2, 3));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  reader.setBookmarkRecent(true);
  reader.setPassBy(cBookDocDb::ePassByBookmarks);
  // The result is not checked, as only the flag matters here. This step has to come before the
  // sentence step, which clears the flag.
  reader.stepByPassBy(true);
  EXPECT_TRUE(reader.bookmarkRecent()) << "a bookmark step keeps the window of the last bookmark";
  reader.setPassBy(cBookDocDb::ePassBySentences);
  EXPECT_TRUE(reader.stepByPassBy(true));
  EXPECT_FALSE(reader.bookmarkRecent());
}

TEST_F(cDocNavTest, TheLoudRewindLevelCrossesIntoTheNeighbouringDocument)
{
  // Two sentences in each document: the first step forwards stays inside a.txt and the second has
  // to leave it.
  writeDocument("a.txt", russianText(1, 2));
  writeDocument("b.txt", russianText(1, 2));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  ASSERT_EQ(top().path_, "a.txt");
  reader.setPassBy(cBookDocDb::ePassByLoudRewind);

  ASSERT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(top().path_, "a.txt");
  EXPECT_GT(top().offset_, 0);
  EXPECT_EQ(g_loudRewindStep, 0) << "inside the document it is a sentence step";
  reader.flushAnnouncements();

  ASSERT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(top().path_, "b.txt");
  EXPECT_EQ(top().offset_, 0) << "forwards the next document is read from its start";
  EXPECT_NE(g_loudRewindStep, 0);
  // Crossing over leaves a loud rewind running. It is stopped, and its announcements flushed,
  // before the next stage so that the check of g_loudRewindStep there starts afresh.
  reader.stopLoudRewind(0);
  reader.flushAnnouncements();

  // The current document is now another one, so its converted text must be ready before a step is
  // taken back from its start.
  ASSERT_EQ(reader.prepareDocument(false), 1);
  ASSERT_TRUE(reader.stepByPassBy(false));
  EXPECT_EQ(top().path_, "a.txt");
  // This is a marker constant and not a measured offset, which is why the next stage first puts 0
  // in its place.
  EXPECT_EQ(top().offset_, cSynthFileDb::kLastSentence) << "backwards it goes on from the last sentence";
  EXPECT_NE(g_loudRewindStep, 0);
  reader.stopLoudRewind(0);
  reader.flushAnnouncements();

  // At the medium's first document there is nowhere to go: the place stays.
  top().offset_ = 0;
  ASSERT_EQ(reader.prepareDocument(false), 1);
  // Having no neighbour is not a failure: the step still gives true.
  ASSERT_TRUE(reader.stepByPassBy(false));
  EXPECT_EQ(top().path_, "a.txt");
  EXPECT_EQ(top().offset_, 0);
  reader.stopLoudRewind(0);
}

TEST_F(cDocNavTest, GoingToAPageNumberMovesThereOrSaysHowManyPagesThereAre)
{
  writeDocument("book.txt", russianText(10, 16));
  cNavDocReader reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  int32_t page3 = 0;
  int32_t count = 0;
  ASSERT_TRUE(pageStart(3, page3, count));
  // The number of pages depends on the generated text, so its id can be registered only once the
  // count has been read.
  const std::string countId = std::to_string(count);
  known({countId, "0"});

  // A jump that succeeds says nothing itself.
  EXPECT_EQ(reader.goToPage(3), 1);
  EXPECT_EQ(top().offset_, page3);
  EXPECT_FALSE(top().guid_.empty());
  EXPECT_EQ(heard(), Ids{});

  // The first number past the last page: the result is 0, the place stays at page 3, and the total
  // is said.
  EXPECT_EQ(reader.goToPage(count + 1), 0);
  EXPECT_EQ(top().offset_, page3);
  EXPECT_EQ(heard(), (Ids{"PAGE_NOT_FOUND", "PAGES_TOTAL", countId}));

  // Without the table the total is 0, so even page 1 is not found. This stage has to come before
  // the next, since dropping a table needs a database that can still be opened.
  dropPages();
  EXPECT_EQ(reader.goToPage(1), 0);
  EXPECT_EQ(heard(), (Ids{"PAGE_NOT_FOUND", "PAGES_TOTAL", "0"}));

  breakDatabase();
  EXPECT_EQ(reader.goToPage(1), -1);
  EXPECT_EQ(top().offset_, page3);
  EXPECT_EQ(heard(), (Ids{"ERROR"}));
}

}  // namespace
