// Moving through talking books on a card: the move at the end of a fragment, the rewind past
// the edges of fragments, books and the medium, the moves to the beginning, the jumps by number
// and the steppers of a held key. Positions are read back from books2.db.
#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "books/base/loud_rewind.h"
#include "books/book/tests/book_reader_fixture.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/kvradb/cDbStorage.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace book_test {
namespace {

using ePosition = std::pair<unsigned, unsigned>;

// Comparable as a whole, so a single EXPECT_EQ checks book, fragment and offset together. The
// offset may be negative: the rewind tests expect -2 and -3 there, which are markers and not
// times.
struct sPlace {
  int book;
  int fragment;
  int offset;
  bool operator==(const sPlace&) const = default;
};

// Found by googletest through the namespace of sPlace. Without it a failed comparison would print
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const sPlace& p)
{
  return out << "{book " << p.book << ", fragment " << p.fragment << ", offset " << p.offset << "}";
}

// One fixture serves four suite names through the aliases below, so a filter such as BookNavHeld.*
// runs one subject alone. The keyboard state, the location stack and the database are reached
// through globals and singletons, which is why the helpers here are mostly static.
class cBookNavTest : public cBookBookTest {
protected:
  cBookNavTest()
  {
    // Names the tests below expect to hear. The numbers one and two appear as "1_1" and "2_1", the
    // others as plain digits. A test that needs a further name adds it itself, as the internet
    // rewind does with FIRST_BOOK.
    known({"BOOK", "FRAGMENT", "FRAGMENT_START", "BOOK_START", "BEGIN_OF_1ST_BOOK", "END_OF_LAST_BOOK",
           "1ST_FRAGMENT_OF_1ST_BOOK", "LAST_FRAGMENT", "ERROR", "BAD_BOOK_FORMAT", "silence", "1_1", "2_1", "3", "4",
           "5", "6", "7", "8", "9", "10", "11", "12", "20", "30", "40", "50", "60", "100", "200"});
    // The key state belongs to the process, not to the fixture, so whatever an earlier test left
    // behind has to go before this one starts.
    resetKeys();
    // books2.db of this test's device root; the queries below use it before any reader does.
    cCompexDbWrapper::getInstance();
  }
  ~cBookNavTest() override
  {
    // The scripted key is let go before the reset, so that the reset also drops anything the
    // release leaves pending.
    m_keys.release();
    resetKeys();
  }

  static void resetKeys()
  {
    // The returned key is dropped on purpose; the call serves only to empty the slot.
    kbd_take_pending_key();
    kbd_reset_rewind();
    // A rewind that stops at an edge of the medium sets this flag, and it would otherwise carry
    // over into the next test.
    g_block_rewinding = false;
  }

  // Repeats one digit 32 times, so book 2 has the GUID "2222...". This holds for books 1 to 9
  // only, since the character after '9' is no digit.
  static std::string guidOf(int book) { return std::string(32, static_cast<char>('0' + book)); }

  // Books "Book1" .. "Book<count>" of three short fragments each.
  void writeBooks(int count)
  {
    // The tests count on "Book<n>" becoming number n on the card: guidOf(n) is then the GUID
    // expected whenever the location says book n.
    for (int n = 1; n <= count; ++n) {
      sBookSpec spec;
      spec.name = "Book" + std::to_string(n);
      spec.guid = guidOf(n);
      // Positions such as 30000 or 40000 in the tests lie far beyond these 400 ms. They are plain
      // numbers to store and read back, and the tests expect them unclamped.
      spec.fragmentMs = {400, 400, 400};
      writeBook(spec);
    }
  }

  // Opens book n in the reader and puts the location at the fragment and offset given.
  void open(cBookBook& reader, int book, int fragment = 1, int offset = 0)
  {
    cMedia medium = card();
    // A failed ASSERT leaves only this helper, not the calling test, so the test goes on and its
    // own checks fail after it.
    ASSERT_EQ(reader.loadBook(medium, book, 0, 0, false), 1);
    // Has to follow loadBook, which chooses a place of its own and lets a saved position override
    // an explicit fragment. Setting the location afterwards gives exactly the place asked for, and
    // with false as last argument the stack stays at one location.
    reader.setLocation(medium, book, fragment, offset, false);
    // Reading the phrases also empties the record, so the test hears only what its own move says.
    spoken();
  }

  // Reads the location now in force. After popLocation this is the earlier place again, which is
  // how the tests check the way back.
  static sPlace place()
  {
    const cStackElementBook* here = cBookBook::location();
    return {here->book_, here->fragment_, here->offset_};
  }

  // Starts from {0, 0}, which no test expects, and ignores the result of the call, so a lookup
  // that fills in nothing shows up as a mismatch.
  static ePosition saved(int book)
  {
    unsigned fragment = 0;
    unsigned offset = 0;
    cDbStorageRtm::getInstance()->loadPlaypos(guidOf(book), "books", fragment, offset);
    return {fragment, offset};
  }

  // Writes the position and the card's last book in one call. A test that stores several books
  // therefore leaves the last one stored as the last book.
  static void store(int book, unsigned fragment, unsigned offset)
  {
    ASSERT_TRUE(cDbStorageRtm::getInstance()->writeLastBookForCard(kCardId, "books", "last_played_book", guidOf(book),
                                                                    fragment, offset));
  }

  static std::string lastBook()
  {
    // The call also hands back a position, which is dropped here; saved() is the helper for
    // positions.
    std::string guid;
    unsigned fragment = 0;
    unsigned offset = 0;
    cDbStorageRtm::getInstance()->readLastBookForCard(kCardId, "books", "last_played_book", guid, fragment, offset);
    return guid;
  }

  // Outlives the body of the destructor, which still needs it to release the key.
  cScriptedKeys m_keys;
};

using BookNavContinuous = cBookNavTest;
using BookNavRewind = cBookNavTest;
using BookNavJumps = cBookNavTest;
using BookNavHeld = cBookNavTest;

TEST_F(BookNavContinuous, FragmentsFollowEachOtherAndAFinishedBookIsStoredAtItsBeginning)
{
  writeBooks(2);
  // A position unlike any the moves produce. If it is still there after a move, that move has
  // stored nothing.
  store(1, 2, 40000);
  cBookBook reader;
  open(reader, 1, 2, 700);

  // The leading 1 means forward (a later test passes 0 to go back) and the third argument, true,
  // means the fragment ended while playing. On a card the result is 3 for a move, both within a
  // book and into the next one.
  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 3);
  EXPECT_EQ(place(), (sPlace{1, 3, 0}));
  // A move within the book stores nothing and, while playing, says nothing.
  EXPECT_EQ(saved(1), (ePosition{2, 40000}));
  // Announcements are queued, so an empty list proves something only once the queue has been
  // flushed.
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), spoken_test::Ids{});

  // Fragment 3 is the last of Book1, so this move opens Book2 and stores Book1 at {1, 0},
  // replacing the {2, 40000} from the start.
  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 3);
  EXPECT_EQ(place(), (sPlace{2, 1, 0}));
  EXPECT_EQ(reader.bookGuid(), guidOf(2));
  EXPECT_EQ(saved(1), (ePosition{1, 0}));
  // The finished book is still the card's last book; the one just entered has not been recorded
  // yet.
  EXPECT_EQ(lastBook(), guidOf(1));

  // Past the last fragment of the last book playing ends, the book stored at its beginning.
  reader.setLocation(card(), 2, 3, 300, false);
  // The result 0 marks the end of playing. The location returns to the start of the same book and
  // not to the first book of the card.
  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 0);
  EXPECT_EQ(place(), (sPlace{2, 1, 0}));
  EXPECT_EQ(saved(2), (ePosition{1, 0}));
  EXPECT_EQ(lastBook(), guidOf(2));
  // Moves made by playing on replace the location instead of pushing one, so they leave nothing
  // for Jump Cancel to return to.
  EXPECT_EQ(cStackBook::instance().size(), 1u);
}

TEST_F(BookNavContinuous, AFragmentEndedByAPulledCardMovesAndStoresNothing)
{
  writeBooks(2);
  store(1, 2, 40000);
  cBookBook reader;
  // Fragment 1 would move on within the book, while fragment 3 would open Book2 and store Book1 at
  // {1, 0}. Both ways have to notice that the card is gone.
  for (const int fragment : {1, 3}) {
    open(reader, 1, fragment, 900);
    // Renaming the root after the book is open imitates pulling the card: the reader still holds
    // its fragment list, but the paths in it lead nowhere.
    std::filesystem::rename(m_root.hostPath(kCardRoot), m_root.hostPath("/Pulled"));
    // The result is 3 just as after a real move, so only the unchanged place and stored position
    // show that nothing happened.
    EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 3) << fragment;
    EXPECT_EQ(place(), (sPlace{1, fragment, 900}));
    EXPECT_EQ(saved(1), (ePosition{2, 40000})) << fragment;
    // The card has to be back before the next round, whose open() loads the book from it again.
    std::filesystem::rename(m_root.hostPath("/Pulled"), m_root.hostPath(kCardRoot));
  }
}

TEST_F(BookNavRewind, ARewindPastTheEdgesOfTheMediumStopsThereInANewLocation)
{
  writeBooks(2);
  cBookBook reader;

  open(reader, 2, 3, 350);
  EXPECT_EQ(reader.continueRewindForward(), 3);
  // The location stays in the last fragment but takes the offset marker -2. The row "back within
  // the book" in the next test describes the same marker as 15 s before the end.
  EXPECT_EQ(place(), (sPlace{2, 3, -2}));
  // One location from open() plus the one pushed at the edge. Rewinds that find a neighbour do not
  // push, as the next test shows.
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  EXPECT_TRUE(g_block_rewinding.load());
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"END_OF_LAST_BOOK", "silence"}));

  // The first half left the flag set. Clearing it and the stack gives the second half the same
  // starting state as the first.
  g_block_rewinding = false;
  cStackBook::instance().clear();
  open(reader, 1, 1, 350);
  EXPECT_EQ(reader.continueRewindBackward(), 3);
  // At the front edge the offset is a plain 0, the true start of the medium, and not a marker.
  EXPECT_EQ(place(), (sPlace{1, 1, 0}));
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BEGIN_OF_1ST_BOOK", "silence"}));
}

TEST_F(BookNavRewind, ARewindCarriesIntoTheNeighbouringFragmentsAndBooks)
{
  writeBooks(2);
  // Each row is one rewind. Going forward enters the neighbour at offset 0; going back enters it
  // at -2, near its end. From {2, 1, 300} backward, for example, the place becomes {1, 3, -2}, and
  // the book is named before the fragment because both have changed.
  const struct {
    const char* name;
    sPlace from;
    bool forward;
    sPlace to;
    spoken_test::Ids said;
  } cases[] = {
      {"back within the book, 15 s before the end", {2, 2, 300}, false, {2, 1, -2}, {"FRAGMENT", "1_1", "silence"}},
      {"on within the book", {1, 1, 300}, true, {1, 2, 0}, {"FRAGMENT", "2_1", "silence"}},
      {"back into the last fragment of the book before",
       {2, 1, 300},
       false,
       {1, 3, -2},
       {"BOOK", "1_1", "silence", "FRAGMENT", "3", "silence"}},
      {"on into the first fragment of the next book",
       {1, 3, 300},
       true,
       {2, 1, 0},
       {"BOOK", "2_1", "silence", "FRAGMENT", "1_1", "silence"}},
  };
  cBookBook reader;
  for (const auto& c : cases) {
    // With the stack emptied, open() leaves one location. Finding one afterwards shows that the
    // rewind replaced it rather than pushing.
    cStackBook::instance().clear();
    open(reader, c.from.book, c.from.fragment, c.from.offset);
    EXPECT_EQ(c.forward ? reader.continueRewindForward() : reader.continueRewindBackward(), 3) << c.name;
    EXPECT_EQ(place(), c.to) << c.name;
    // The place holds only the book's number. The GUID shows that the reader has really changed to
    // the other book.
    EXPECT_EQ(reader.bookGuid(), guidOf(c.to.book)) << c.name;
    EXPECT_EQ(cStackBook::instance().size(), 1u) << c.name;
    reader.flushAnnouncements();
    EXPECT_EQ(spoken(), c.said) << c.name;
  }
}

TEST_F(BookNavRewind, ARewindIntoTheNeighbourBookLeadsBackWithJumpCancel)
{
  writeBooks(2);
  g_aloud_scheme = 1;  // the title would follow at the detailed scheme
  cBookBook reader;

  open(reader, 1, 3, 350);
  // Unlike continueRewindForward, this move pushes its target, so the place left at {1, 3, 350}
  // stays below it on the stack.
  EXPECT_EQ(reader.rewindIntoNeighbourBook(true), 3);
  EXPECT_EQ(place(), (sPlace{2, 1, 0}));
  EXPECT_EQ(reader.bookGuid(), guidOf(2));
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BOOK", "2_1", "silence", "FRAGMENT", "1_1", "silence"}));
  // An ASSERT, because popping makes sense only with a second location on the stack.
  ASSERT_EQ(cStackBook::instance().size(), 2u);
  reader.popLocation();
  EXPECT_EQ(place(), (sPlace{1, 3, 350}));

  cStackBook::instance().clear();
  open(reader, 2, 1, 350);
  EXPECT_EQ(reader.rewindIntoNeighbourBook(false), 3);
  // The marker here is -3, not the -2 that continueRewindBackward leaves when it enters the
  // previous book.
  EXPECT_EQ(place(), (sPlace{1, 3, -3}));
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BOOK", "1_1", "silence", "FRAGMENT", "3", "silence"}));

  // At the edges of the medium the rewind stops in a location of its own.
  cStackBook::instance().clear();
  open(reader, 2, 2, 350);
  EXPECT_EQ(reader.rewindIntoNeighbourBook(true), 3);
  // There is no book after Book2, so the move goes to the last fragment of the current one,
  // although it started from fragment 2.
  EXPECT_EQ(place(), (sPlace{2, 3, -2}));
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"END_OF_LAST_BOOK", "silence"}));
}

TEST_F(BookNavRewind, ANeighbourBookThatDoesNotOpenLeavesTheReaderWhereItWas)
{
  writeBooks(2);
  // Only the folder with the fragments goes. The book still counts as number 2, so the rewind
  // tries to open it and fails; had it vanished altogether, Book1 would be the last book and the
  // rewind would stop at the edge with 3.
  std::filesystem::remove_all(m_root.hostPath(std::string(kCardRoot) + "/Book2"));
  cBookBook reader;
  open(reader, 1, 3, 350);
  EXPECT_EQ(reader.rewindIntoNeighbourBook(true), -1);
  EXPECT_EQ(place(), (sPlace{1, 3, 350}));
  EXPECT_EQ(reader.bookGuid(), guidOf(1));
  // The failed attempt leaves no pushed location behind, so Jump Cancel does not gain a useless
  // step.
  EXPECT_EQ(cStackBook::instance().size(), 1u);
}

TEST_F(BookNavJumps, GoBeginVolumeOpensTheFirstBookAtItsSavedPosition)
{
  writeBooks(2);
  cBookBook reader;

  open(reader, 1, 2, 700);
  reader.goBeginVolume(0, true);
  // Already in the first book, the reader stays at fragment 2 and offset 700 and only makes the
  // announcement.
  EXPECT_EQ(place(), (sPlace{1, 2, 700}));
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BEGIN_OF_1ST_BOOK", "silence"}));

  store(1, 2, 30000);
  open(reader, 2, 3, 25000);
  reader.goBeginVolume(0, true);
  // The position comes back exactly as stored. The margin is taken off when a book is left, not
  // when it is opened.
  EXPECT_EQ(place(), (sPlace{1, 2, 30000}));
  EXPECT_EQ(reader.bookGuid(), guidOf(1));
  // The book left is stored first, less the resume margin.
  EXPECT_EQ(saved(2), (ePosition{3, 10000}));
}

TEST_F(BookNavJumps, GoFragmentNumberTakesOnlyFragmentsOfTheBook)
{
  cBookBook reader;
  // The list is filled by hand and no files are written, since the jump needs only the number of
  // fragments. Three entries make 1 to 3 the valid numbers.
  for (int i = 0; i < 3; ++i) reader.fragments().push_back({"/External Card/Tale/0" + std::to_string(i) + ".mp3", 100, 0});
  const struct {
    int n;
    bool push;
    bool result;
    sPlace to;
    // A refused jump leaves one location even with push set. A successful one leaves two with push
    // and one without.
    size_t locations;
    spoken_test::Ids said;
  } cases[] = {
      {0, false, false, {3, 1, 500}, 1, {"signal 4"}},
      {4, true, false, {3, 1, 500}, 1, {"signal 4"}},
      {2, false, true, {3, 2, 0}, 1, {"FRAGMENT", "2_1", "silence"}},
      {3, true, true, {3, 3, 0}, 2, {"FRAGMENT", "3", "silence"}},
  };
  for (const auto& c : cases) {
    cStackBook::instance().clear();
    reader.setLocation(card(), 3, 1, 500, false);
    // Numbers 0 and 4 lie just outside the list on either side; both are refused with a signal and
    // leave the offset at 500.
    EXPECT_EQ(reader.goFragmentNumber(c.n, c.push), c.result) << c.n;
    EXPECT_EQ(place(), c.to) << c.n;
    EXPECT_EQ(cStackBook::instance().size(), c.locations) << c.n;
    reader.flushAnnouncements();
    EXPECT_EQ(spoken(), c.said) << c.n;
  }
}

TEST_F(BookNavJumps, GoingToTheBeginningKeepsTheOpenBookInThePushedLocation)
{
  cBookBook reader;
  reader.fragments().push_back({"/External Card/Tale/01.mp3", 100, 0});
  reader.setLocation(card(), 3, 2, 5000, false);
  // Keeps the fragment and sets only the offset to 0; goBeginBook below also returns to fragment
  // 1. Both push here, so the stack grows from one location to three.
  reader.goBeginFragment(1, true);
  EXPECT_EQ(place(), (sPlace{3, 2, 0}));
  reader.goBeginBook(1, true);
  EXPECT_EQ(place(), (sPlace{3, 1, 0}));
  EXPECT_EQ(cStackBook::instance().size(), 3u);
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"FRAGMENT_START", "silence", "BOOK_START", "silence"}));
}

TEST_F(BookNavJumps, GoBookNumberOpensTheBookAtItsSavedPositionOrItsLastFragment)
{
  writeBooks(3);
  store(3, 2, 21000);
  cBookBook reader;
  open(reader, 1, 2, 900);

  // A second argument of 0 opens the book at its saved position; the call further down passes 1
  // and gets the last fragment instead.
  EXPECT_EQ(reader.goBookNumber(3, 0, true), 1);
  EXPECT_EQ(place(), (sPlace{3, 2, 21000}));
  EXPECT_EQ(reader.bookGuid(), guidOf(3));
  EXPECT_EQ(cStackBook::instance().size(), 2u);
  // Book1 was left at 900, which is less than the 15000 ms margin, so the stored offset stops at 0
  // instead of going negative.
  EXPECT_EQ(saved(1), (ePosition{2, 0}));

  // Without push the location is replaced, and the stack keeps its two entries from the jump
  // before.
  EXPECT_EQ(reader.goBookNumber(2, 1, false), 1);
  EXPECT_EQ(place(), (sPlace{2, 3, 0}));

  // No book has number 9: the result is 0, the open book stays, and nothing is pushed although
  // push is set.
  EXPECT_EQ(reader.goBookNumber(9, 0, true), 0);
  EXPECT_EQ(place(), (sPlace{2, 3, 0}));
  EXPECT_EQ(reader.bookGuid(), guidOf(2));
  EXPECT_EQ(cStackBook::instance().size(), 2u);
}

TEST_F(BookNavHeld, TheNumberStepperGrowsItsStepWhileTheKeyIsHeld)
{
  // Five single steps come first, then up to five to round tens, then hundreds. From 7 that gives
  // 8 to 12, then 20 to 60, then 100 and 200; 300 would pass 250, so the number stops at 250
  // unspoken. Backward from 28 it counts 27 to 23, then 20 and 10, and stops at 1.
  const struct {
    const char* name;
    int level;
    int start;
    int maximum;
    int direction;
    bool held;
    // 1 when the maximum stopped the count, 0 when the lower end did, and 2 when the key was no
    // longer held.
    int result;
    int number;
    // False for the single step made with no key held, even though the number has changed from 7
    // to 8.
    bool moved;
    spoken_test::Ids said;
  } cases[] = {
      {"books forward past the maximum", eBookPassByBooks, 7, 250, 1, true, 1, 250, true,
       {"BOOK", "8", "9", "10", "11", "12", "20", "30", "40", "50", "60", "100", "200"}},
      {"fragments backward below 1, 23 then 20 by tens", eBookPassByFragments, 28, 100, -1, true, 0, 1, true,
       {"FRAGMENT", "20", "7", "20", "6", "20", "5", "20", "4", "20", "3", "20", "10"}},
      {"a released key keeps the number reached", eBookPassByBooks, 7, 250, 1, false, 2, 8, false, {"BOOK", "8"}},
  };
  cBookBook reader;
  for (const auto& c : cases) {
    // The level selects the word spoken before the numbers, BOOK or FRAGMENT. The limits come from
    // the arguments of the stepper.
    reader.setPassBy(c.level);
    // Pressed before the call, because the stepper looks at the key while it runs and returns only
    // at a limit or once the key is up.
    if (c.held) m_keys.press(c.direction > 0 ? KBD_BIT_JOYSTICK_RIGHT : KBD_BIT_JOYSTICK_LEFT);
    // Starts as the opposite of the expected value, so the check fails if the stepper never writes
    // it.
    bool moved = !c.moved;
    int number = 0;
    EXPECT_EQ(reader.stepNumberHeld(c.direction, &moved, c.maximum, c.start, &number), c.result) << c.name;
    // Releasing the key and dropping what is pending keeps this row's key out of the next one.
    m_keys.release();
    kbd_take_pending_key();
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_EQ(moved, c.moved) << c.name;
    // Read without a flush: the stepper has already spoken its numbers by the time it returns.
    EXPECT_EQ(spoken(), c.said) << c.name;
  }
}

TEST_F(BookNavHeld, HoldingTheFragmentStepAcrossTheEndOfABookOpensTheNext)
{
  writeBooks(4);
  cBookBook reader;
  reader.setPassBy(eBookPassByFragments);
  open(reader, 3, 2, 400);

  m_keys.press(KBD_BIT_JOYSTICK_RIGHT);
  // With playing set to false, the held key makes this one call step repeatedly: from {3, 2} to
  // fragment 3, then over the end of the book to book 4, fragment 1, where it stops.
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), 3);
  // The detailed scheme names the new book's author and title too.
  EXPECT_EQ(heard(), (spoken_test::Ids{"FRAGMENT", "3", "BOOK", "4", "FRAGMENT", "1_1", "text:Author", "silence",
                                       "text:Title", "silence"}));
  EXPECT_EQ(place(), (sPlace{4, 1, 0}));
  EXPECT_EQ(reader.bookGuid(), guidOf(4));
  // The place the stepping started from is stored, and Jump Cancel leads back to it.
  EXPECT_EQ(saved(3), (ePosition{2, 0}));
  // The whole series of steps adds a single location, so one Jump Cancel undoes it, however many
  // fragments were passed.
  ASSERT_EQ(cStackBook::instance().size(), 2u);
  reader.popLocation();
  EXPECT_EQ(place(), (sPlace{3, 2, 400}));
}

TEST_F(BookNavHeld, AHeldRewindKeyRunsOnToTheLastFragmentOfTheLastBook)
{
  writeBooks(4);
  // Below the detailed scheme the author and title are left out, which keeps them from the
  // expected phrases.
  g_aloud_scheme = 1;
  cBookBook reader;
  open(reader, 3, 2, 400);

  m_keys.press(KBD_BIT_JOYSTICK_RIGHT);
  // Holds the key long enough to count as a rewind. The ASSERT after it makes sure of that,
  // because without it the call would follow the plain stepping of the test before.
  m_keys.ticks(5);
  ASSERT_EQ(kbd_rewind_direction(), 1);
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), 3);
  // The rewind does not stop on entering book 4, as plain stepping does, but runs through its
  // fragments to the third and last.
  EXPECT_EQ(place(), (sPlace{4, 3, 0}));
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"FRAGMENT", "3", "BOOK", "4", "FRAGMENT", "1_1", "FRAGMENT", "2_1", "3",
                                        "LAST_FRAGMENT", "silence"}));
}

TEST_F(BookNavHeld, AStepIntoABookThatDoesNotOpenRestoresThePlace)
{
  writeBooks(4);
  // As with the rewind, the number 4 still exists, but the book behind it cannot be opened.
  std::filesystem::remove_all(m_root.hostPath(std::string(kCardRoot) + "/Book4"));
  g_aloud_scheme = 1;
  cBookBook reader;
  open(reader, 3, 3, 400);

  m_keys.press(KBD_BIT_JOYSTICK_RIGHT);
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), -1);
  // The stepping had already reached for book 4; place, open book and stack are all back to what
  // they were before the key was pressed.
  EXPECT_EQ(place(), (sPlace{3, 3, 400}));
  EXPECT_EQ(reader.bookGuid(), guidOf(3));
  EXPECT_EQ(cStackBook::instance().size(), 1u);
  const spoken_test::Ids said = spoken();
  // Calling back() on an empty list is undefined, so the test has to stop here if nothing was
  // said. Only the last phrase is checked; those spoken on the way are left open.
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "ERROR");
}

TEST_F(BookNavHeld, AStepBackFromTheFirstFragmentOfTheFirstBookStaysThere)
{
  writeBooks(2);
  cBookBook reader;
  open(reader, 1, 1, 400);
  // The leading 0 steps back. No key is held, so this is a single step.
  EXPECT_EQ(reader.goNextFragment(0, false, false, false, false), 3);
  // The step cannot leave the fragment, but it does return from offset 400 to its start.
  EXPECT_EQ(place(), (sPlace{1, 1, 0}));
  EXPECT_EQ(cStackBook::instance().size(), 1u);
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"1ST_FRAGMENT_OF_1ST_BOOK", "silence"}));
}

// The books live in the database instead of on a card, and positions are kept in their records.
// The inherited saved() therefore does not apply here; stored() takes its place.
class cBookNavInternetTest : public cBookNavTest {
protected:
  static cMedia offline() { return cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId); }

  // Shelves `count` books of two fragments each; their ids in list order.
  static std::vector<uint32_t> shelve(int count)
  {
    std::vector<uint32_t> ids;
    dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
    for (int n = 1; n <= count; ++n) {
      InetBookRecord record;
      record.libref = "lib";
      record.contentId = "content" + std::to_string(n);
      record.guid = guidOf(n);
      record.author = "Author";
      record.name = "Name";
      // The record's content is a playlist of links, one line per fragment with its size after a
      // tab.
      const std::string base = "http://books.example/" + std::to_string(n) + "/";
      record.content = "#Bookvane UTF-8\n" + base + "1.mp3\t#size=100\n" + base + "2.mp3\t#size=200\n";
      // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
      // The same goes for stored().
      EXPECT_EQ(storage->iBook_Append(record, eInetBookLibrary, eShelveOnShelf, true), 1);
      // Appending returns a status and not the id, so the id is looked up by the GUID.
      ids.push_back(static_cast<uint32_t>(storage->iBook_GetDatabaseId(guidOf(n))));
    }
    return ids;
  }

  static ePosition stored(uint32_t id)
  {
    InetBookInfo info;
    EXPECT_EQ(dbInternetBookStorage::getInstance()->iBook_GetInfo(id, info), 1);
    return {info.fragment, info.offset};
  }

  // Opens book n of the list of all books at the fragment and offset given.
  static void openInternet(cBookBook& reader, int book, int fragment, int offset)
  {
    // openInternetBook receives no medium, so the location is given one beforehand.
    cBookBook::location()->m_media = offline();
    ASSERT_EQ(reader.openInternetBook(book, eInetListAll, false), 1);
    // Written straight into the location after opening, which avoids storing a position that the
    // tests would then find in the record.
    cBookBook::location()->fragment_ = fragment;
    cBookBook::location()->offset_ = offset;
  }
};

using BookNavInternet = cBookNavInternetTest;

TEST_F(BookNavInternet, ContinuousPlayWalksTheListAndStoresEveryMove)
{
  const std::vector<uint32_t> ids = shelve(2);
  cBookBook reader;
  openInternet(reader, 1, 1, 700);

  // Internet books answer 2 to a move where a card book answers 3, and every such move is stored
  // at once, even one within the book.
  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 2);
  EXPECT_EQ(place(), (sPlace{1, 2, 0}));
  EXPECT_EQ(stored(ids[0]), (ePosition{2, 0}));

  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 2);
  EXPECT_EQ(place(), (sPlace{2, 1, 0}));
  EXPECT_EQ(cBookBook::location()->id_, static_cast<int>(ids[1]));
  // Guards the index below and shows that the links of the new book have replaced those of the
  // first.
  ASSERT_EQ(reader.httpFragments().size(), 2u);
  EXPECT_EQ(reader.httpFragments()[0].link, "http://books.example/2/1.mp3");
  // The book heard through is kept at one millisecond into its first fragment.
  EXPECT_EQ(stored(ids[0]), (ePosition{1, 1}));

  // Moves to the last fragment by hand, so the next call meets the end of the list.
  cBookBook::location()->fragment_ = 2;
  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 1);
  // After the last book the list starts over at book 1. Its offset of 1 is the position stored
  // when that book was finished above.
  EXPECT_EQ(place(), (sPlace{1, 1, 1}));
  EXPECT_EQ(stored(ids[1]), (ePosition{1, 1}));
  // The chosen book number in the settings follows the move, and loading the medium later reads it
  // from there.
  EXPECT_EQ(cSettingsRuntime::getInstance(true)->getInt("inet_book_number", 0), 1);
}

TEST_F(BookNavInternet, ARewindMovesThroughTheListWithoutStoringAndStopsAtItsEnds)
{
  const std::vector<uint32_t> ids = shelve(2);
  // Taken before any move, so the test need not know what position a freshly shelved book has.
  const ePosition before = stored(ids[0]);
  cBookBook reader;

  openInternet(reader, 2, 1, 700);
  EXPECT_EQ(reader.continueRewindBackward(), 2);
  // Entering the previous book lands on its last fragment with the same -2 marker as on a card,
  // but only the book is announced, not the fragment.
  EXPECT_EQ(place(), (sPlace{1, 2, -2}));
  EXPECT_EQ(cBookBook::location()->id_, static_cast<int>(ids[0]));
  EXPECT_EQ(reader.httpFragments()[1].link, "http://books.example/1/2.mp3");
  EXPECT_EQ(stored(ids[0]), before);
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BOOK", "1_1", "silence"}));

  known({"FIRST_BOOK"});
  // Sets only the fragment, so the -2 offset from the rewind above is still there, and the refused
  // move below has to leave it as it is.
  cBookBook::location()->fragment_ = 1;
  EXPECT_EQ(reader.continueRewindBackward(), 0);
  EXPECT_EQ(place(), (sPlace{1, 1, -2}));
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"BOOK_START", "silence", "FIRST_BOOK", "silence"}));

  openInternet(reader, 2, 2, 700);
  // At the far end the result is 1, against 0 at the beginning. The offset keeps its 700 and takes
  // no marker, unlike at the edge of a card.
  EXPECT_EQ(reader.continueRewindForward(), 1);
  EXPECT_EQ(place(), (sPlace{2, 2, 700}));
  reader.flushAnnouncements();
  EXPECT_EQ(spoken(), (spoken_test::Ids{"LAST_FRAGMENT", "silence"}));
}

TEST_F(BookNavInternet, HoldingTheFragmentStepCrossesIntoTheNextBookOfTheListAndStoresIt)
{
  const std::vector<uint32_t> ids = shelve(2);
  cBookBook reader;
  reader.setPassBy(eBookPassByFragments);
  openInternet(reader, 1, 2, 400);
  // openInternet() does not empty the record of phrases as open() does, so the test does it here.
  spoken();

  m_keys.press(KBD_BIT_JOYSTICK_RIGHT);
  // The result is 3 here, although the same crossing while playing returns 2.
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), 3);
  EXPECT_EQ(place(), (sPlace{2, 1, 0}));
  EXPECT_EQ(cBookBook::location()->id_, static_cast<int>(ids[1]));
  EXPECT_EQ(cBookBook::location()->list_kind_, eInetListAll);
  const spoken_test::Ids said = spoken();
  const spoken_test::Ids entered = {"BOOK", "2_1", "FRAGMENT", "1_1"};
  // Looks for the four phrases as an unbroken run, so whatever is said before or after them does
  // not matter.
  EXPECT_NE(std::search(said.begin(), said.end(), entered.begin(), entered.end()), said.end())
      << "the next book and its first fragment are named: " << ::testing::PrintToString(said);
  // The new place is the internet book's stored position; Jump Cancel leads back.
  EXPECT_EQ(stored(ids[1]), (ePosition{1, 0}));
  ASSERT_EQ(cStackBook::instance().size(), 2u);
  reader.popLocation();
  EXPECT_EQ(place(), (sPlace{1, 2, 400}));
}

TEST_F(BookNavInternet, HeldFragmentStepsWithoutTheBooksRecordSayTheError)
{
  const std::vector<uint32_t> ids = shelve(1);
  cBookBook reader;
  reader.setPassBy(eBookPassByFragments);
  openInternet(reader, 1, 1, 400);
  // The library and content id are the pair shelve() gave to book 1. The record disappears while
  // the reader still has the book open.
  ASSERT_EQ(dbInternetBookStorage::getInstance()->iBook_Delete("lib", "content1"), 1);
  spoken();
  m_keys.press(KBD_BIT_JOYSTICK_RIGHT);
  // The result is 0, and the single ERROR shows that no fragment number was spoken before the
  // missing record was noticed.
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), 0);
  EXPECT_EQ(place(), (sPlace{1, 1, 400})) << "the place stays";
  EXPECT_EQ(spoken(), (spoken_test::Ids{"ERROR"}));
}

}  // namespace
}  // namespace book_test
