// The talking-book reader's location history: the default location a fresh stack makes, the
// copies Jump Cancel and Jump Repeat revisit, the reset that keeps only the current location,
// and the one program-wide instance.
#include "books/stacks/cStackBook.h"

#include <gtest/gtest.h>

namespace {

const cMedia kExtCard(eMediaTypeExtCard, eRecFolderNone, "/External Card",
                      "0123456789ABCDEF0123456789ABCDEF");
const cMedia kUsb(eMediaTypeUsb, eRecFolderNone, "/Hard Disk", "FEDCBA98765432100123456789ABCDEF");

cStackElementBook* makeLocation(const cMedia& media, int book, int fragment, int offset)
{
  auto* element = new cStackElementBook();
  element->m_media = media;
  element->book_ = book;
  element->fragment_ = fragment;
  element->offset_ = offset;
  return element;
}

// An element with every field set apart from the defaults.
cStackElementBook fullLocation()
{
  cStackElementBook element;
  element.m_media = cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId);
  element.id_ = 42;
  element.list_kind_ = 2;
  element.book_ = 7;
  element.fragment_ = 13;
  element.offset_ = -2;
  return element;
}

void expectSameLocation(const cStackElementBook& actual, const cStackElementBook& expected)
{
  EXPECT_TRUE(actual.m_media == expected.m_media);
  EXPECT_EQ(actual.m_media.getRecFolderType(), expected.m_media.getRecFolderType());
  EXPECT_EQ(actual.id_, expected.id_);
  EXPECT_EQ(actual.list_kind_, expected.list_kind_);
  EXPECT_EQ(actual.book_, expected.book_);
  EXPECT_EQ(actual.fragment_, expected.fragment_);
  EXPECT_EQ(actual.offset_, expected.offset_);
}

TEST(StackBook, FirstCurrentOnAFreshStackIsTheStartOfTheFirstBook)
{
  cStackBook stack;

  cStackElementBook* first = stack.current();

  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_media.getType(), eMediaTypeUnknown);
  EXPECT_EQ(first->id_, 0);
  EXPECT_EQ(first->list_kind_, 0);
  EXPECT_EQ(first->book_, 1);
  EXPECT_EQ(first->fragment_, 1);
  EXPECT_EQ(first->offset_, 0);
  // Asking again reads the same element instead of making more.
  EXPECT_EQ(stack.current(), first);
  EXPECT_EQ(stack.size(), 1u);
}

TEST(StackBook, CopiesCarryTheMediumAndTheFiveNumbers)
{
  const cStackElementBook source = fullLocation();
  cStackBook stack;

  cStackElementBase* target = stack.createElement();
  stack.copyElement(target, &source);

  expectSameLocation(*static_cast<cStackElementBook*>(target), source);
  delete target;
}

TEST(StackBook, PushingACopyOfTheCurrentKeepsThePlaceToComeBackTo)
{
  cStackBook stack;
  stack.push(makeLocation(kExtCard, 3, 4, 5000));

  cStackElementBook* copy = stack.pushCurrentCopy();

  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack.current(), copy);
  EXPECT_TRUE(copy->m_media == kExtCard);
  EXPECT_EQ(copy->book_, 3);
  EXPECT_EQ(copy->fragment_, 4);
  EXPECT_EQ(copy->offset_, 5000);

  // Moving on in the copy leaves the earlier location as it was, for Jump Cancel.
  copy->fragment_ = 9;
  copy->offset_ = 0;
  cStackElementBook* back = stack.popLocation();
  EXPECT_EQ(back->book_, 3);
  EXPECT_EQ(back->fragment_, 4);
  EXPECT_EQ(back->offset_, 5000);
  EXPECT_EQ(stack.size(), 1u);
}

TEST(StackBook, PushingACopyOnAnEmptyStackCopiesTheDefaultLocation)
{
  cStackBook stack;

  cStackElementBook* copy = stack.pushCurrentCopy();

  EXPECT_EQ(stack.size(), 2u);
  expectSameLocation(*copy, cStackElementBook());
}

TEST(StackBook, PoppingTheLastLocationLeavesTheDefaultOne)
{
  cStackBook stack;
  stack.push(makeLocation(kUsb, 2, 6, 700));

  cStackElementBook* next = stack.popLocation();

  ASSERT_NE(next, nullptr);
  expectSameLocation(*next, cStackElementBook());
  EXPECT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.current(), next);
}

TEST(StackBook, ResetToCurrentAfterThreePushesKeepsOnlyTheCurrentValues)
{
  const struct {
    const char* name;
    int cursorSteps;  // moves from the newest towards the oldest before the reset
    int expectedBook;
  } cases[] = {
      {"cursor on the newest", 0, 3},
      {"cursor moved back by Jump Cancel", -2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cStackBook stack;
    stack.push(makeLocation(kExtCard, 1, 10, 100));
    stack.push(makeLocation(kUsb, 2, 20, 200));
    cStackElementBook* newest = makeLocation(kExtCard, 3, 30, 300);
    newest->id_ = 5;
    newest->list_kind_ = 1;
    stack.push(newest);
    ASSERT_TRUE(stack.moveCursor(c.cursorSteps));
    const cStackElementBook expected(*stack.current());

    stack.resetToCurrent();

    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.cursor(), 0);
    EXPECT_EQ(stack.current()->book_, c.expectedBook);
    expectSameLocation(*stack.current(), expected);
  }
}

TEST(StackBook, TheProgramInstanceIsOneSharedHistory)
{
  cStackBook& stack = cStackBook::instance();
  EXPECT_EQ(&stack, &cStackBook::instance());

  // A reader built later finds what an earlier one left at the cursor.
  stack.clear();
  stack.push(makeLocation(kExtCard, 4, 2, 900));
  EXPECT_EQ(cStackBook::instance().current()->book_, 4);
  EXPECT_EQ(cStackBook::instance().current()->offset_, 900);
  stack.clear();
}

}  // namespace
