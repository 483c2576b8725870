// Lays out the navigation file of a book: one record per clip, points attached to the clips
// where they start, and every record linked to the nearest records before and after it that
// start each level. A plan holds only what the points add to each record; the records are
// made one by one as the file is written, so a large book never has all of them in memory.
#pragma once

#include "txtextract/daisy/daisy_book.h"
#include "txtextract/daisy/daisy_nav_layout.h"

#include <functional>
#include <string>
#include <vector>

// Called before record `index` of `count` is planned.
using DaisyBuildProgress = std::function<void(size_t index, size_t count)>;

// What the points that start at one clip give its record.
struct DaisyNavStart {
  uint32_t clip = 0;  // the record's index
  uint32_t level_mask = 0;
  int32_t class_index = 0;
  int32_t page = 0;
  const std::string* label = nullptr;  // into the entries; null: none
};

// Only the clips where points start are planned: a long book has a point at a few clips in a
// hundred, and the records are made from the plan one by one.
struct DaisyNavPlan {
  DaisyNavHeader header;
  std::vector<DaisyNavStart> starts;                   // by ascending clip
  std::vector<int32_t> levelStarts[DAISY_NAV_LEVELS];  // per link pair, the clips that start it
};

// The fragments that the entries' links name, for loading the SMIL files with only the anchors
// that the plan looks up.
DaisyLinkTargets daisy_link_targets(const NavEntryMap& entries);

// A point attaches to a clip of the SMIL file it links to: to the clip that its fragment
// anchors (the first clip at or after the element it names), or, when it has no fragment, to
// the first clip of that file. Points that attach to
// one clip apply in ascending key order. False, without text, when there are too many clips
// for the file or no memory. `withGroups` carries the group count into the header (DAISY 2.02
// only). The plan refers to the entries' labels, which must outlive it.
bool PlanDaisyNavFile(const DaisyBookMeta& meta, const SmilClipList& clips, const NavEntryMap& entries,
                      bool withGroups, const DaisyBuildProgress& progress, DaisyNavPlan& plan);

// Makes the records of a plan in order.
class cDaisyNavRecords {
public:
  cDaisyNavRecords(const DaisyNavPlan& plan, const SmilClipList& clips);

  // Fills every field of `record` with the next record; false after the last.
  bool next(DaisyNavRecord& record);

private:
  const DaisyNavPlan& m_plan;
  const SmilClipList& m_clips;
  size_t m_index = 0;
  uint32_t m_offset = 0;
  size_t m_start = 0;                         // the next planned start
  int32_t m_last[DAISY_NAV_LEVELS];           // the nearest earlier start of each pair
  size_t m_nextStart[DAISY_NAV_LEVELS] = {};  // into levelStarts: the first start after the record
};
