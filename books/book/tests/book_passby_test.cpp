// The talking-book reader's navigation levels: how they step, what is read from and written to
// the settings, and the short report of the current book and fragment.
#include "app/settings/cSettingsRuntime.h"
#include "books/base/loud_rewind.h"
#include "books/book/tests/book_reader_fixture.h"

#include <gtest/gtest.h>

namespace book_test {
namespace {

// Drives a cBookBook reader through its navigation levels, numbered 0 to 6, and compares the level
// reached, the stored settings and the message ids spoken. A test puts the reader in a state
// through the settings or setPassBy, makes a step, a load, a save or a report, then reads the
// outcome back. The settings and g_simplified_control live outside the reader, so tests write the
// values they depend on first, and the destructor puts g_simplified_control back.
class cBookPassByTest : public cBookBookTest {
protected:
  cBookPassByTest()
  {
    known({"CHOOSE_CARD", "PASS_BY_LISTS", "PASS_BY_BOOKS", "PASS_BY_FRAGMENTS", "LOUDREWIND", "PASS_BY_BOOKMARKS",
           "PROGRESSIVEREWIND", "BOOK", "FRAGMENT", "1_1", "2_1", "3"});
  }
  ~cBookPassByTest() override
  {
    g_simplified_control = m_simplified;
  }

  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Initialised before any test body runs, so it holds the value from before a test changes the
  // global.
  const int m_simplified = g_simplified_control;
};

using BookPassBy = cBookPassByTest;

TEST_F(BookPassBy, ChangePassBySkipsTheLevelsThatDoNotApply)
{
  // Level 1, the lists, does not apply on a card, so a step back from 2 lands on 0. At either end
  // the level stays put but is still spoken.
  const struct {
    const char* name;
    int from;
    int direction;
    bool hideLoudRewind;
    bool navMode;
    int to;
    const char* said;
  } cases[] = {
      {"back from books skips the lists of a card", 2, -1, false, false, 0, "CHOOSE_CARD"},
      {"on from the media skips the lists of a card", 0, 1, false, false, 2, "PASS_BY_BOOKS"},
      {"the media level is the first", 0, -1, false, false, 0, "CHOOSE_CARD"},
      {"a hidden loud rewind is stepped over", 3, 1, true, false, 5, "PASS_BY_BOOKMARKS"},
      {"a shown loud rewind is a level", 3, 1, false, false, 4, "LOUDREWIND"},
      {"navigation mode steps over the loud rewind backwards", 5, -1, false, true, 3, "PASS_BY_FRAGMENTS"},
      {"navigation mode has no progressive rewind", 5, 1, false, true, 5, "PASS_BY_BOOKMARKS"},
      {"the progressive rewind is the last", 6, 1, false, false, 6, "PROGRESSIVEREWIND"},
  };
  cBookBook reader;
  reader.setLocation(card(), 1, 1, 0, false);
  for (const auto& c : cases) {
    // Both settings go in before loadPassBy, because the one reader serves all rows and would
    // otherwise start from the level the previous row reached.
    settings().setInt("hide_loud_rewind", c.hideLoudRewind ? 1 : 0, false);
    settings().setInt("book_pass_by", c.from, false);
    reader.loadPassBy();
    // Set on every row: the last row needs it off again after two rows with it on.
    reader.setNavMode(c.navMode);
    reader.changePassBy(c.direction);
    EXPECT_EQ(reader.passBy(), c.to) << c.name;
    // Expects exactly one id, so spoken() must return only what was said since the previous row.
    EXPECT_EQ(spoken(), spoken_test::Ids{c.said}) << c.name;
  }
}

TEST_F(BookPassBy, ListsAreALevelOnlyOnTheOfflineBooksMedium)
{
  cBookBook reader;
  reader.setLocation(cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId), 1, 1, 0, false);
  reader.setPassBy(eBookPassByBooks);
  reader.changePassBy(-1);
  EXPECT_EQ(reader.passBy(), eBookPassByLists);
  const spoken_test::Ids said = spoken();
  // Stops the test here if nothing was said, since front() needs a non-empty list.
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front(), "PASS_BY_LISTS");
}

TEST_F(BookPassBy, LoadingClampsTheStoredLevel)
{
  // The result is the stored value clamped to 0..6, while the level also avoids a hidden loud
  // rewind: a stored 4 returns 4 but leaves the reader at 5.
  const struct {
    int stored;
    int hideLoudRewind;
    int level;
    int result;
  } cases[] = {
      {9, 0, 6, 6}, {-3, 0, 0, 0}, {4, 1, 5, 4}, {4, 0, 4, 4}, {3, 1, 3, 3},
  };
  for (const auto& c : cases) {
    settings().setInt("book_pass_by", c.stored, false);
    settings().setInt("hide_loud_rewind", c.hideLoudRewind, false);
    cBookBook reader;
    EXPECT_EQ(reader.restorePassBy(), c.result) << c.stored << " hide " << c.hideLoudRewind;
    EXPECT_EQ(reader.passBy(), c.level) << c.stored << " hide " << c.hideLoudRewind;
    EXPECT_EQ(reader.hideLoudRewind(), c.hideLoudRewind > 0);
  }
}

TEST_F(BookPassBy, TheLevelIsStoredOnlyOutsideSimplifiedControl)
{
  // Differs from the reader's own level, so a skipped save can be told from one that was made.
  settings().setInt("book_pass_by", eBookPassByBooks, false);
  cBookBook reader;
  reader.setPassBy(eBookPassByBookmarks);

  g_simplified_control = 1;
  reader.savePassBy();
  EXPECT_EQ(settings().getInt("book_pass_by", -1), eBookPassByBooks);

  g_simplified_control = 0;
  reader.savePassBy();
  EXPECT_EQ(settings().getInt("book_pass_by", -1), eBookPassByBookmarks);

  reader.resetPassBy();
  EXPECT_EQ(reader.passBy(), eBookPassByMedia);
}

TEST_F(BookPassBy, TheCurrentItemIsTheBookAndFragmentWhereTheyMatter)
{
  // Book 3, fragment 2 is spoken as "3" and "2_1".
  const struct {
    const char* name;
    bool navMode;
    int level;
    int loudRewindStep;
    spoken_test::Ids said;
  } cases[] = {
      {"navigation mode", true, eBookPassByBooks, 0, {"BOOK", "3", "FRAGMENT", "2_1"}},
      {"the fragments level", false, eBookPassByFragments, 0, {"BOOK", "3", "FRAGMENT", "2_1"}},
      {"a running loud rewind leaves the book out", false, eBookPassByFragments, 1, {"FRAGMENT", "2_1"}},
      {"other levels while playing say nothing", false, eBookPassByBookmarks, 0, {}},
  };
  cBookBook reader;
  reader.setLocation(card(), 3, 2, 0, false);
  for (const auto& c : cases) {
    reader.setNavMode(c.navMode);
    reader.setPassBy(c.level);
    // A global that outlives the reader; the last row leaves it at 0.
    g_loudRewindStep = c.loudRewindStep;
    // The return is 1 even for the row where nothing is spoken.
    EXPECT_EQ(reader.sayCurrentItem(0), 1) << c.name;
    EXPECT_EQ(spoken(), c.said) << c.name;
  }
}

}  // namespace
}  // namespace book_test
