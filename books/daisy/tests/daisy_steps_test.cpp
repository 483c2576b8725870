// Moving through DAISY books: the units a book offers, steps by heading, group and page with
// what they say, spelled headings, time over the whole book, and rewinds that run past the
// end or the beginning of a book.
#include "books/daisy/tests/daisy_reader_fixture.h"

#include "app/settings/cSettingsRuntime.h"
#include "books/daisy/daisy_navigation.h"
#include "sound/messages/playmsg.h"

namespace {

using namespace daisy_test;

class cDaisyStepsTest : public cDaisyReaderTest {
protected:
  cDaisyStepsTest()
  {
    known({"PASS_BY_PHRASES"});
    cDaisyBookMaker::Options options = clips(8);
    options.headings = {{2, 1, "Heading 1", ""}, {5, 2, "Heading 2", ""}};
    options.pages = {{1, 1}, {4, 2}};
    options.groups = {{3, "Group 1"}, {6, "Group 2"}};
    writeBook("b1", options);
  }
  ~cDaisyStepsTest() override
  {
    cSettingsRuntime::getInstance(true)->setInt("spell_daisy_headings", 0, false);
    g_aloud_scheme = 0;
  }

  // One step from fragment `from` at `unit`; the fragment reached and what was said.
  std::pair<unsigned, spoken_test::Ids> step(cBookDaisy& reader, int unit, unsigned from, bool forward)
  {
    reader.setPassBy(unit);
    EXPECT_TRUE(reader.setLocation(nullptr, nullptr, &from, 0, false));
    newLines();
    EXPECT_TRUE(reader.stepByPassBy(forward));
    reader.flushAnnouncements();
    return {reader.currentFragment(), heard()};
  }
};

TEST_F(cDaisyStepsTest, TheBookOffersTheUnitsOfWhatItHolds)
{
  cBookDaisy reader;
  open(reader);
  EXPECT_EQ(reader.passByMask(), 0x3FF) << "media to pages and heading levels 1 and 2";

  cDaisyBookMaker::Options plain = clips(2);
  plain.version = cDaisyBookMaker::eDaisy3;
  writeBook("plain", plain);
  ASSERT_EQ(reader._openNavfile("/USB Disk/plain/book.opf"), 1);
  EXPECT_EQ(reader.passByMask(), 0x1F);
  reader.setPassBy(eDaisyUnitPhrases);
  newLines();
  reader.changePassBy(1);
  EXPECT_EQ(reader.passBy(), eDaisyUnitPhrases) << "no unit beyond phrases";
  EXPECT_EQ(heard(), (spoken_test::Ids{"PASS_BY_PHRASES"}));
}

TEST_F(cDaisyStepsTest, StepsByHeadingGroupAndPageSayWhereTheyLand)
{
  cBookDaisy reader;
  open(reader);
  const struct {
    int unit;
    unsigned from;
    bool forward;
    unsigned to;
    const char* said;
  } rows[] = {
      {eDaisyUnitHeadings, 3, false, 3, "FIRST_HEADING"},  // back from the first heading's own record
      {eDaisyUnitHeadings, 2, false, 2, "FIRST_HEADING"},
      {eDaisyUnitHeadings, 1, true, 3, "NEXT_HEADING"},
      {eDaisyUnitHeadings, 6, true, 6, "LAST_HEADING"},
      {eDaisyUnitLevel1 + 1, 1, true, 6, "NEXT_HEADING"},
      {eDaisyUnitGroups, 2, false, 4, "FIRST_GROUP"},      // before the first group: to it
      {eDaisyUnitGroups, 7, false, 4, "PREV_GROUP"},
      {eDaisyUnitGroups, 4, true, 7, "NEXT_GROUP"},
      {eDaisyUnitGroups, 7, true, 7, "LAST_GROUP"},
      {eDaisyUnitPages, 2, false, 2, "FIRST_PAGE"},
      {eDaisyUnitPages, 2, true, 5, "PAGE"},
      {eDaisyUnitPages, 5, true, 5, "LAST_PAGE"},
  };
  for (const auto& row : rows) {
    const auto [reached, said] = step(reader, row.unit, row.from, row.forward);
    EXPECT_EQ(reached, row.to) << row.unit << " from " << row.from;
    EXPECT_TRUE(has(said, row.said)) << row.unit << " from " << row.from << ": " << testing::PrintToString(said);
  }
}

TEST_F(cDaisyStepsTest, HeadingsAreSpelledAtSchemeZeroOnly)
{
  cSettingsRuntime::getInstance(true)->setInt("spell_daisy_headings", 1, false);
  cBookDaisy reader;
  open(reader);
  auto [reached, said] = step(reader, eDaisyUnitHeadings, 1, true);
  EXPECT_EQ(reached, 3u);
  EXPECT_TRUE(has(said, "text:Heading 1")) << testing::PrintToString(said);
  EXPECT_FALSE(has(said, "NEXT_HEADING"));

  g_aloud_scheme = 1;
  std::tie(reached, said) = step(reader, eDaisyUnitHeadings, 1, true);
  EXPECT_TRUE(has(said, "NEXT_HEADING")) << testing::PrintToString(said);
  EXPECT_FALSE(has(said, "text:Heading 1"));
}

TEST_F(cDaisyStepsTest, TimeOverTheWholeBookEndsBeforeTheTotal)
{
  cBookDaisy reader;
  open(reader);
  const unsigned third = 3;
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &third, 250, false));
  int position = 0;
  int total = 0;
  ASSERT_TRUE(reader.getAbsolutePlaypos(&position, &total));
  EXPECT_EQ(position, 2250);
  EXPECT_EQ(total, 8000);

  EXPECT_FALSE(reader.SetPos(8000, false)) << "the total is past the last record";
  EXPECT_EQ(reader.currentFragment(), 3u);
  EXPECT_EQ(top().offset_, 250);
  EXPECT_TRUE(reader.setAbsolutePlaypos(7999, 0));
  EXPECT_EQ(reader.currentFragment(), 8u);
  EXPECT_EQ(top().offset_, 999);
  EXPECT_FALSE(reader.goFragmentNumber(9, false));
  EXPECT_EQ(reader.currentFragment(), 8u) << "a number past the book keeps the book open";
}

using cDaisyRewindTest = cDaisyReaderTest;

TEST_F(cDaisyRewindTest, ARewindPastABookEndGoesOnInTheNeighbouringBookOrStops)
{
  known({"BEGIN_OF_1ST_BOOK"});
  cDaisyBookMaker::Options first = clips(3);
  first.title = "First";
  writeBook("a", first);
  cDaisyBookMaker::Options second = clips(30);
  second.title = "Second";
  writeBook("b", second);
  cBookDaisy reader;
  open(reader);

  // 2.5 s into a book of 3 s lies within its last 15 s: the next book, at what is left over.
  reader.setRewindCarry(2500);
  EXPECT_EQ(reader.continueRewindForward(), 3);
  reader.flushAnnouncements();
  EXPECT_EQ(reader.navigationSource(), "/USB Disk/b/ncc.html");
  EXPECT_EQ(reader.currentFragment(), 1u);
  EXPECT_TRUE(has(heard(), "text:Second"));

  // Well inside a book the rewind lands on its record.
  reader.setRewindCarry(5000);
  EXPECT_EQ(reader.continueRewindForward(), 3);
  EXPECT_EQ(reader.currentFragment(), 6u);

  // Within 15 s of the last book's end: the rewind stops there.
  reader.setRewindCarry(20000);
  EXPECT_EQ(reader.continueRewindForward(), 3);
  reader.flushAnnouncements();
  EXPECT_TRUE(has(heard(), "END_OF_LAST_BOOK"));
  EXPECT_EQ(reader.navigationSource(), "/USB Disk/b/ncc.html");

  // Back up to 15 s before the start stays at the book's beginning.
  reader.setRewindCarry(-5000 - 10000);
  EXPECT_EQ(reader.continueRewindBackward(), 3);
  EXPECT_EQ(reader.currentFragment(), 1u);
  EXPECT_EQ(reader.navigationSource(), "/USB Disk/b/ncc.html");

  // Further back: the previous book, from its end.
  reader.setRewindCarry(-16000);
  EXPECT_EQ(reader.continueRewindBackward(), 3);
  reader.flushAnnouncements();
  EXPECT_EQ(reader.navigationSource(), "/USB Disk/a/ncc.html");
  EXPECT_TRUE(has(heard(), "text:First"));

  reader.setRewindCarry(-20000);
  EXPECT_EQ(reader.continueRewindBackward(), 3);
  reader.flushAnnouncements();
  EXPECT_TRUE(has(heard(), "BEGIN_OF_1ST_BOOK"));
}

}  // namespace
