// The navigation computations of a DAISY book: the units a book offers, where each step lands,
// which record holds a time, which clips play as one range and where a played range leaves
// the reader.
#include "books/daisy/daisy_navigation.h"
#include "books/daisy/tests/daisy_records.h"

#include <gtest/gtest.h>

namespace {

using namespace daisy_test;

TEST(DaisyUnitMask, OffersTheUnitsOfWhatTheBookHolds)
{
  const struct {
    bool navMode;
    int depth;
    int pages;
    int groups;
    int mask;
  } rows[] = {
      {true, 6, 1, 1, 0x3},  {false, 0, 0, 0, 0x1F},  {false, 0, 1, 0, 0x9F},   {false, 0, 0, 1, 0x5F},
      {false, 1, 0, 0, 0x13F}, {false, 2, 0, 0, 0x33F}, {false, 6, 1, 1, 0x3FFF},
  };
  for (const auto& row : rows) {
    DaisyNavHeader header;
    header.max_depth = row.depth;
    header.has_pages = row.pages;
    header.has_groups = row.groups;
    EXPECT_EQ(daisy_unit_mask(header, row.navMode), row.mask) << row.depth << row.pages << row.groups;
  }
}

TEST(DaisyUnitMask, TheNextUnitSkipsWhatTheBookLacksAndStaysAtTheEnds)
{
  const struct {
    int unit;
    int direction;
    int mask;
    int next;
  } rows[] = {
      {4, 1, 0x1F, 4}, {0, -1, 0x1F, 0}, {3, 1, 0x1F, 4}, {4, 1, 0x13F, 5},
      {5, 1, 0x13F, 8}, {8, 1, 0x13F, 8}, {8, -1, 0x13F, 5}, {1, 1, 0x3, 1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(daisy_next_unit(row.unit, row.direction, row.mask), row.next) << row.unit << " " << row.direction;
}

TEST(DaisyStepTarget, StepsByHeadingLevelPageGroupAndRecord)
{
  // Headings: level 1 at 2 and 6, level 2 at 4; pages at 3 and 7; groups at 5 and 8.
  std::vector<sClipLayout> clips(10);
  clips[2].levelMask = kH1;
  clips[4].levelMask = kH2;
  clips[6].levelMask = kH1;
  clips[3].levelMask = kPage;
  clips[7].levelMask = kPage;
  clips[5].levelMask = kGroup;
  clips[8].levelMask = kGroup;
  const sBook book = makeBook(clips, 2);
  const struct {
    int unit;
    int type;
    int32_t from;
    int32_t target;
    bool fallback;
  } rows[] = {
      {eDaisyUnitHeadings, 0, 2, -1, false},  // the first heading's own record has none before
      {eDaisyUnitHeadings, 0, 1, -1, false},
      {eDaisyUnitHeadings, 0, 5, 4, false},   // the nearest of any level
      {eDaisyUnitHeadings, 1, 2, 4, false},
      {eDaisyUnitHeadings, 1, 6, -1, false},
      {eDaisyUnitLevel1, 0, 5, 2, false},
      {eDaisyUnitLevel1, 1, 2, 6, false},
      {eDaisyUnitLevel1 + 1, 1, 0, 4, false},
      {eDaisyUnitPages, 0, 3, -1, false},
      {eDaisyUnitPages, 1, 3, 7, false},
      {eDaisyUnitGroups, 1, 5, 8, false},
      {eDaisyUnitGroups, 0, 8, 5, false},
      {eDaisyUnitGroups, 0, 5, 5, true},      // before any earlier group: the first group
      {eDaisyUnitGroups, 0, 2, 5, true},
      {eDaisyUnitGroups, 1, 8, -1, false},
      {eDaisyUnitPhrases, 1, 3, 4, false},
      {eDaisyUnitPhrases, 0, 3, 2, false},
      {eDaisyUnitPhrases, 1, 9, -1, false},
      {eDaisyUnitPhrases, 0, 0, -1, false},
      {eDaisyUnitHeadings, eDaisyStepFirst, 7, 0, false},
      {eDaisyUnitHeadings, eDaisyStepRestart, 7, 7, false},
      {eDaisyUnitPages, eDaisyStepNextRecord, 9, -1, false},
      {eDaisyUnitBooks, 1, 3, -1, false},      // no step by record at the unit of books
  };
  for (const auto& row : rows) {
    const sDaisyStepTarget target =
        daisy_step_target(book.header, book.records.data(), 10, row.unit, row.type, row.from);
    EXPECT_EQ(target.index, row.target) << "unit " << row.unit << " type " << row.type << " from " << row.from;
    EXPECT_EQ(target.firstGroupFallback, row.fallback) << "unit " << row.unit << " from " << row.from;
  }
}

TEST(DaisyStepTarget, AGroupBackBeforeTheFirstGroupFindsAGroupAtRecordZeroOrTheFirstRecord)
{
  std::vector<sClipLayout> clips(6);
  clips[0].levelMask = kGroup;
  clips[4].levelMask = kGroup;
  const sBook grouped = makeBook(clips);
  const sDaisyStepTarget fromStart = daisy_step_target(grouped.header, grouped.records.data(), 6, eDaisyUnitGroups, 0, 0);
  EXPECT_EQ(fromStart.index, 0);
  EXPECT_TRUE(fromStart.firstGroupFallback);
  EXPECT_EQ(daisy_step_target(grouped.header, grouped.records.data(), 6, eDaisyUnitGroups, 0, 2).index, 0);

  const sBook plain = makeBook(std::vector<sClipLayout>(6));
  const sDaisyStepTarget none = daisy_step_target(plain.header, plain.records.data(), 6, eDaisyUnitGroups, 0, 3);
  EXPECT_EQ(none.index, 0) << "a book without groups goes to its first record";
  EXPECT_TRUE(none.firstGroupFallback);
}

TEST(DaisyFindTime, FindsTheRecordOfATimeAndNothingFromTheTotalOn)
{
  const sBook book = makeBook({{1000}, {1500}, {500}});
  const struct {
    int64_t ms;
    bool found;
    int32_t index;
    uint32_t offset;
  } rows[] = {
      {0, true, 0, 0},      {999, true, 0, 999},   {1000, true, 1, 0}, {2999, true, 2, 499},
      {3000, false, 3, 0},  {5000, false, 3, 0},
  };
  for (const auto& row : rows) {
    int32_t index = -1;
    uint32_t offset = 99;
    unsigned iterations = 0;
    EXPECT_EQ(daisy_find_time(book.records.data(), 3, row.ms, index, offset, iterations), row.found) << row.ms;
    if (row.found) {
      EXPECT_EQ(index, row.index) << row.ms;
      EXPECT_EQ(offset, row.offset) << row.ms;
    }
  }
  int32_t index = 0;
  uint32_t offset = 0;
  unsigned iterations = 0;
  EXPECT_FALSE(daisy_find_time(static_cast<const sDaisyClipRecord*>(nullptr), 0, 0, index, offset, iterations)) << "a book without records";

  const sBook large = makeBook(std::vector<sClipLayout>(1000));
  ASSERT_TRUE(daisy_find_time(large.records.data(), 1000, 999999, index, offset, iterations));
  EXPECT_EQ(index, 999);
  EXPECT_EQ(offset, 999u);
  EXPECT_LE(iterations, 11u) << "a binary search";
}

TEST(DaisyMergeRange, TouchingClipsOfOneFileBecomeOneRange)
{
  // a.mp3: 0-1000, 1000-2000, (gap 500) 2500-3500, (gap 1500) 5000-6000; b.mp3: 0-1000.
  const sBook book = makeBook({{1000}, {1000}, {1000, "/USB Disk/book/a.mp3", 0, 500},
                               {1000, "/USB Disk/book/a.mp3", 0, 1500}, {1000, "/USB Disk/book/b.mp3"}});
  const struct {
    int32_t index;
    int32_t merged;
    uint32_t begin;
    uint32_t end;
  } rows[] = {
      {0, 2, 0, 3500},   // touching and within a second
      {2, 0, 2500, 3500},  // a gap of more than a second starts a new range
      {3, 0, 5000, 6000},  // another file starts a new range
      {4, 0, 0, 1000},
  };
  for (const auto& row : rows) {
    DaisyClip clip{};
    EXPECT_EQ(daisy_merge_range(book.records.data(), 5, row.index, clip), row.merged) << row.index;
    EXPECT_EQ(clip.beginMs, row.begin) << row.index;
    EXPECT_EQ(clip.endMs, row.end) << row.index;
    EXPECT_STREQ(clip.path, book.records[row.index].file);
  }
}

TEST(DaisyPlayedPosition, ARangePlayedToItsEndPassesOverNoRecord)
{
  // Records 0..2 touch and play as one range 0-3000; record 3 follows in another file.
  const sBook book = makeBook({{1000}, {1000}, {1000}, {1000, "/USB Disk/book/b.mp3"}});
  DaisyClip clip{};
  const int32_t merged = daisy_merge_range(book.records.data(), 4, 0, clip);
  ASSERT_EQ(merged, 2);
  // The decoder may stop a little short of the range's end or pass it: either way the reader
  // stands on the range's last record, and the step after it reaches record 3.
  for (int64_t reported : {2850, 2999, 3000, 3150}) {
    const sDaisyPlayedPosition at = daisy_played_position(book.records.data(), 4, 0, merged, reported, true);
    EXPECT_EQ(at.index, 2) << reported;
    EXPECT_EQ(at.offsetMs, 1000u) << reported;
    EXPECT_EQ(daisy_step_target(book.header, book.records.data(), 4, eDaisyUnitPhrases, eDaisyStepForward, at.index).index,
              3)
        << reported;
  }
  const struct {
    int64_t reached;
    int32_t index;
    uint32_t offset;
  } stopped[] = {
      {500, 0, 500}, {1000, 1, 0}, {2400, 2, 400}, {9000, 2, 7000},  // never past the range's last record
  };
  for (const auto& row : stopped) {
    const sDaisyPlayedPosition at = daisy_played_position(book.records.data(), 4, 0, merged, row.reached, false);
    EXPECT_EQ(at.index, row.index) << row.reached;
    EXPECT_EQ(at.offsetMs, row.offset) << row.reached;
  }
}

TEST(DaisyClampOffset, AnOffsetPastTheClipStartsASecondBeforeItsEndAndNeverBelowZero)
{
  const sBook book = makeBook({{5000}, {600}});
  const struct {
    int32_t index;
    int64_t offset;
    uint32_t clamped;
  } rows[] = {
      {0, 3000, 3000}, {0, 5000, 5000}, {0, 6000, 4000}, {0, -1, 4000}, {1, 700, 0}, {1, -1, 0}, {1, 500, 500},
  };
  for (const auto& row : rows)
    EXPECT_EQ(daisy_clamp_offset(book.records[row.index], row.offset), row.clamped) << row.index << " " << row.offset;
}

}  // namespace
