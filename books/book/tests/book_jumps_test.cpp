// Jump Cancel and Jump Repeat walk the shared history of talking-book locations: within a book
// the reader only follows the cursor; into another book it stores the position it leaves and
// opens the other one.
#include "books/book/tests/book_reader_fixture.h"

#include "storage/kvradb/cCompexDbWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace book_test {
namespace {

using spoken_test::Ids;

constexpr const char* kFirstGuid = "11111111111111111111111111111111";
constexpr const char* kSecondGuid = "22222222222222222222222222222222";

class BookJumpsTest : public cBookBookTest {
protected:
  // Two books on the card: book 1 "Alpha" and book 2 "Beta"; book 1 is opened.
  void openTwo(cBookBook& reader)
  {
    sBookSpec first;
    first.name = "Alpha";
    first.guid = kFirstGuid;
    writeBook(first);
    sBookSpec second;
    second.name = "Beta";
    second.guid = kSecondGuid;
    writeBook(second);
    cMedia media = card();
    ASSERT_EQ(reader.loadBook(media, 1, 1, 0, false), 1);
    ASSERT_EQ(reader.bookGuid(), kFirstGuid);
    newLines();
  }

  static int storedRows(const char* guid)
  {
    return cCompexDbWrapper::getInstance()->queryInt("SELECT COUNT(*) FROM [books] WHERE guid=?", "test", {guid});
  }
};

TEST_F(BookJumpsTest, AtTheEndsOfTheHistoryGiveTheErrorSignalAndChangeNothing)
{
  cBookBook reader;
  openTwo(reader);
  reader.setLocation(card(), 0, 2, 700, true);
  struct sCase {
    const char* name;
    bool repeat;
    int cursorBefore;
  };
  // JumpCancel on the first element, JumpRepeat on the last.
  for (const sCase& c : {sCase{"cancel on the first", false, 0}, sCase{"repeat on the last", true, 1}}) {
    const int distance = c.cursorBefore - cStackBook::instance().cursor();
    if (distance != 0) {
      ASSERT_TRUE(cStackBook::instance().moveCursor(distance)) << c.name;
    }
    const cStackElementBook before = *cBookBook::location();
    EXPECT_TRUE(reader.jumpRepeatOrCancel(c.repeat)) << c.name;
    EXPECT_EQ(heard(), Ids{"signal 4"}) << c.name;
    EXPECT_EQ(cStackBook::instance().cursor(), c.cursorBefore) << c.name;
    EXPECT_EQ(cStackBook::instance().size(), 2u) << c.name;
    EXPECT_EQ(cBookBook::location()->fragment_, before.fragment_) << c.name;
    EXPECT_EQ(cBookBook::location()->offset_, before.offset_) << c.name;
    EXPECT_EQ(reader.bookGuid(), kFirstGuid) << c.name;
  }
}

TEST_F(BookJumpsTest, WithinTheBookFollowTheCursorAndStoreNothing)
{
  known({"JUMP_CANCEL", "JUMP_REPEAT"});
  cBookBook reader;
  openTwo(reader);
  reader.setLocation(card(), 0, 3, 1500, true);

  EXPECT_TRUE(reader.jumpRepeatOrCancel(false));
  EXPECT_EQ(heard().front(), "JUMP_CANCEL");
  EXPECT_EQ(reader.currentFragmentNumber(), 1);
  EXPECT_EQ(cBookBook::location()->offset_, 0);
  EXPECT_EQ(reader.bookGuid(), kFirstGuid);

  g_aloud_scheme = 2;
  EXPECT_TRUE(reader.jumpRepeatOrCancel(true));
  EXPECT_EQ(heard().front(), "signal 7") << "the abbreviated scheme gives the signal";
  EXPECT_EQ(reader.currentFragmentNumber(), 3);
  EXPECT_EQ(cBookBook::location()->offset_, 1500);
  EXPECT_EQ(storedRows(kFirstGuid), 0);
}

TEST_F(BookJumpsTest, IntoAnotherBookStoreTheBookLeftAndOpenTheOther)
{
  known({"JUMP_CANCEL", "JUMP_REPEAT"});
  cBookBook reader;
  openTwo(reader);
  cMedia media = card();
  ASSERT_EQ(reader.loadBook(media, 2, 1, 0, true), 1);
  ASSERT_EQ(reader.bookGuid(), kSecondGuid);
  reader.setLocation(card(), 0, 2, 30000, false);
  newLines();

  EXPECT_TRUE(reader.jumpRepeatOrCancel(false));
  EXPECT_EQ(heard().front(), "JUMP_CANCEL");
  EXPECT_EQ(reader.bookGuid(), kFirstGuid) << "the book of the location is open";
  EXPECT_EQ(reader.currentBookNumber(), 1);
  EXPECT_EQ(cStackBook::instance().cursor(), 0);
  // The book left is stored at the place it was left, not at the place jumped to.
  ASSERT_EQ(storedRows(kSecondGuid), 1);
  EXPECT_EQ(cCompexDbWrapper::getInstance()->queryInt("SELECT fragment FROM [books] WHERE guid=?", "test",
                                                      {kSecondGuid}),
            2);

  EXPECT_TRUE(reader.jumpRepeatOrCancel(true));
  EXPECT_EQ(reader.bookGuid(), kSecondGuid);
  EXPECT_EQ(reader.currentBookNumber(), 2);
  EXPECT_EQ(storedRows(kFirstGuid), 1);
}

TEST_F(BookJumpsTest, ToABookThatNoLongerOpensEndTheRunWithTheOldBook)
{
  cBookBook reader;
  openTwo(reader);
  cMedia media = card();
  ASSERT_EQ(reader.loadBook(media, 2, 1, 0, true), 1);
  reader.setNavMode(true);
  m_root.remove("/External Card/Alpha.lgk");
  m_root.remove("/External Card/Alpha");
  // The medium's book list was read before; book 1 is still listed but its file is gone.
  EXPECT_FALSE(reader.jumpRepeatOrCancel(false));
  EXPECT_EQ(reader.bookGuid(), kSecondGuid) << "the reader keeps its book";
  EXPECT_EQ(storedRows(kSecondGuid), 0) << "in navigation mode nothing is stored";
}

}  // namespace
}  // namespace book_test
