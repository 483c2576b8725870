/*
 * Checks how readers share one history of locations. setLocation rewrites the current element or,
 * with its last argument true, pushes a new one; a clone can push one as well, and a reader set
 * unready empties the history.
 */
#include "books/book/tests/book_reader_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace book_test {
namespace {

using BookLocationTest = cBookBookTest;

TEST_F(BookLocationTest, SetLocationKeepsWhatIsNotGivenAndTheListOfTheElementBefore)
{
  cBookBook reader;
  cStackElementBook* start = cBookBook::location();
  start->list_kind_ = 2;
  start->id_ = 17;
  reader.setLocation(card(), 3, 4, 500, false);
  // Book and fragment 0 and offset -1 mean "not given". The new element does not inherit book 3 or
  // fragment 4 from the one before, only its list and id.
  reader.setLocation(card(), 0, 0, -1, true);
  const cStackElementBook* now = cBookBook::location();
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  // A pushed element starts at book 1, fragment 1, offset 0 and takes the list of the one before.
  EXPECT_EQ(now->book_, 1);
  EXPECT_EQ(now->fragment_, 1);
  EXPECT_EQ(now->offset_, 0);
  EXPECT_EQ(now->list_kind_, 2);
  EXPECT_EQ(now->id_, 17);
  EXPECT_EQ(now->m_media.getType(), eMediaTypeExtCard);

  // Without a push, book 0 keeps the current book, 1. Offset -2, unlike -1, is a value and is
  // stored as it is.
  reader.setLocation(card(), 0, 7, -2, false);
  int book = 0, fragment = 0, offset = 0;
  reader.getLocation(nullptr, &book, &fragment, &offset);
  EXPECT_EQ(book, 1);
  EXPECT_EQ(fragment, 7);
  EXPECT_EQ(offset, -2);
}

TEST_F(BookLocationTest, CopiesShareTheLocationAndCarryTheBookButNotReadinessOfAnUnreadyReader)
{
  cBookBook reader;
  reader.fragments().push_back({"/External Card/Tale/01.mp3", 100, 0});
  reader.setPassBy(eBookPassByFragments);
  reader.setBitrate(64);
  reader.setLocation(card(), 2, 1, 0, false);

  std::unique_ptr<cBookBase> pushed(reader.clone(true));
  auto& copy = static_cast<cBookBook&>(*pushed);
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  EXPECT_EQ(copy.fragments().size(), 1u);
  EXPECT_EQ(copy.passBy(), eBookPassByFragments);
  EXPECT_EQ(copy.bitrate(), 64);
  EXPECT_FALSE(copy.isReady());
  EXPECT_EQ(copy.currentBookNumber(), 2);

  copy.setReady(true);
  // The copy has fragments of its own; the reader loses its entry only through assign, which
  // carries readiness over too.
  copy.fragments().clear();
  reader.assign(copy);
  EXPECT_TRUE(reader.isReady());
  EXPECT_TRUE(reader.fragments().empty());

  // Unready, the reader forgets every location.
  EXPECT_EQ(reader.setReady(false), -1);
  EXPECT_EQ(cStackBook::instance().size(), 0u);
}

}  // namespace
}  // namespace book_test
