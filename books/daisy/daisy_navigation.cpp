/*
 * Picks records by following the prev and next links stored in each one, by arithmetic on clip
 * times and by binary search over offsets. The work sits in templates, which a macro at the end
 * wraps in plain overloads for both record types. Playing uses them in turn: mergeRange builds the
 * clip, its merged count goes back into playedPosition, and the index that gives is where
 * stepTarget starts. An index of -1 means no target. Only stepTarget checks the incoming index
 * against the count; mergeRange and playedPosition need a valid one.
 */
#include "books/daisy/daisy_navigation.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBasicUnits = 0x1F;      // media, books, loud rewind, bookmarks, phrases
constexpr int kNavModeUnits = 0x3;     // media and books
constexpr int kHeadingUnits = 0x120;   // any heading and level 1
// Also the distance before a clip's end at which clampOffset lands, so a change here moves both.
constexpr int64_t kTouchMs = 1000;     // clips this close continue one sound

template <class Record>
int32_t linkOf(const Record& record, int pair, bool forward)
{
  return forward ? record.links[pair].next : record.links[pair].prev;
}

// The nearest heading of any level up to the book's depth.
template <class Record>
int32_t headingTarget(const DaisyNavHeader& header, const Record& record, bool forward)
{
  int32_t target = -1;
  for (int pair = 0; pair < header.max_depth && pair < DAISY_NAV_HEADING_LEVELS; ++pair) {
    const int32_t link = linkOf(record, pair, forward);
    // Without this skip a forward search would take -1 as the smallest index and lose the real
    // heading.
    if (link == -1) continue;
    // The nearest heading is the smallest index forward and the largest backward: from record 5,
    // with back links to 2 at level 1 and to 4 at level 2, the answer is 4.
    if (target == -1 || (forward ? link < target : link > target)) target = link;
  }
  return target;
}

// A group step back without an earlier group goes to the book's first group; record 0 itself
// may start it, which only its successor's back link tells.
template <class Record>
sDaisyStepTarget groupBackTarget(const Record* records, const Record& record)
{
  sDaisyStepTarget target;
  target.index = record.links[DAISY_NAV_GROUP_LEVEL].prev;
  if (target.index != -1) return target;
  target.firstGroupFallback = true;
  const int32_t next = records[0].links[DAISY_NAV_GROUP_LEVEL].next;
  if (next == -1) {
    // No group follows record 0, so it is the answer whether or not it starts a group.
    target.index = 0;
    return target;
  }
  const int32_t before = records[next].links[DAISY_NAV_GROUP_LEVEL].prev;
  // With groups at 0 and 4, record 4 links back to 0 and 0 is taken; with groups at 5 and 8,
  // record 5 has -1 behind it and is itself the first.
  target.index = before != -1 ? before : next;
  return target;
}

}  // namespace

int daisy_unit_mask(const DaisyNavHeader& header, bool navMode)
{
  if (navMode) return kNavModeUnits;
  int mask = kBasicUnits;
  if (header.has_pages) mask |= 1 << eDaisyUnitPages;
  if (header.has_groups) mask |= 1 << eDaisyUnitGroups;
  if (header.max_depth >= 1) mask |= kHeadingUnits;
  // kHeadingUnits already covers level 1. A depth of 2 adds bit 9, which turns 0x13F into 0x33F.
  for (int level = 2; level <= DAISY_NAV_HEADING_LEVELS; ++level) {
    if (header.max_depth >= level) mask |= 1 << (eDaisyUnitLevel1 + level - 1);
  }
  return mask;
}

int daisy_next_unit(int unit, int direction, int mask)
{
  // The direction must not be 0, or the loop could stay on one candidate forever. With mask 0x13F
  // a step up from 5 passes the clear bits 6 and 7 and gives 8.
  for (int candidate = unit + direction; candidate >= 0 && candidate <= eDaisyUnitLast; candidate += direction) {
    if (mask & (1 << candidate)) return candidate;
  }
  return unit;
}

namespace {

template <class Record>
sDaisyStepTarget stepTarget(const DaisyNavHeader& header, const Record* records, int32_t count,
                                   int unit, int type, int32_t index)
{
  sDaisyStepTarget target;
  // The code below reads records[index], and groupBackTarget also records[0], so an empty book or
  // an index out of range has to leave here.
  if (count <= 0 || index < 0 || index >= count) return target;
  if (unit == eDaisyUnitPhrases && type == eDaisyStepForward) type = eDaisyStepNextRecord;
  if (unit == eDaisyUnitPhrases && type == eDaisyStepBackward) type = eDaisyStepPreviousRecord;
  const Record& record = records[index];
  switch (type) {
    case eDaisyStepFirst: target.index = 0; return target;
    case eDaisyStepRestart: target.index = index; return target;
    case eDaisyStepPreviousRecord: target.index = index >= 1 ? index - 1 : -1; return target;
    case eDaisyStepNextRecord: target.index = index + 1 < count ? index + 1 : -1; return target;
    case eDaisyStepBackward:
    case eDaisyStepForward: break;
    default: return target;
  }
  // Only the two steps by unit get this far. Media, books, rewind and bookmarks match no branch
  // below and keep -1.
  const bool forward = type == eDaisyStepForward;
  if (unit == eDaisyUnitHeadings) {
    target.index = headingTarget(header, record, forward);
  } else if (unit == eDaisyUnitGroups) {
    if (!forward) return groupBackTarget(records, record);
    target.index = linkOf(record, DAISY_NAV_GROUP_LEVEL, true);
  } else if (unit == eDaisyUnitPages) {
    target.index = linkOf(record, DAISY_NAV_PAGE_LEVEL, forward);
  } else if (unit >= eDaisyUnitLevel1 && unit <= eDaisyUnitLast) {
    target.index = linkOf(record, unit - eDaisyUnitLevel1, forward);
  }
  return target;
}

template <class Record>
uint32_t clipLength(const Record& record)
{
  // Widened before subtracting, since the difference of two 32-bit times can overflow a signed
  // 32-bit value. A record left at -1 and -1 gives 0.
  const int64_t length = static_cast<int64_t>(record.clip_end_ms) - record.clip_begin_ms;
  return length > 0 ? static_cast<uint32_t>(length) : 0;
}

template <class Record>
uint32_t clampOffset(const Record& record, int64_t offsetMs)
{
  const uint32_t length = clipLength(record);
  // Compared unsigned, so that -1 also means "one second before the end".
  if (static_cast<uint32_t>(offsetMs) <= length) return static_cast<uint32_t>(offsetMs);
  // In a clip of 5000 ms an offset of 6000 becomes 4000, while 5000 itself is kept above. A clip
  // of 600 ms gives 0, where the subtraction would wrap.
  return length > kTouchMs ? length - static_cast<uint32_t>(kTouchMs) : 0;
}

// Needs the records in ascending order of offset_ms; lo is inside the searched range and hi just
// past it. With clips of 1000, 1500 and 500 ms, a time of 2999 tries record 1, moves lo to 2 and
// stops there with offset 499.
template <class Record>
bool findTime(const Record* records, int32_t count, int64_t ms, int32_t& index, uint32_t& offsetMs,
                     unsigned& iterations)
{
  int64_t lo = 0;
  int64_t hi = count;
  int64_t mid = 0;
  offsetMs = 0;
  iterations = 0;
  while (lo < hi) {
    ++iterations;
    mid = lo + (hi - lo) / 2;
    const Record& record = records[mid];
    if (ms < record.offset_ms) {
      hi = mid;
    } else if (ms < static_cast<int64_t>(record.offset_ms) + clipLength(record)) {
      offsetMs = static_cast<uint32_t>(ms - record.offset_ms);
      break;
    } else {
      // mid moves along with lo, so a search that runs out on the right leaves it at count, which
      // the return value tests.
      mid = lo = mid + 1;
    }
  }
  index = static_cast<int32_t>(mid);
  return mid < count;
}

template <class Record>
int32_t mergeRange(const Record* records, int32_t count, int32_t index, DaisyClip& clip)
{
  const Record& first = records[index];
  const char* file = first.file;
  // Leaves room for the terminator; the memset below also clears whatever the buffer held before.
  const size_t length = strnlen(file, sizeof clip.path - 1);
  std::memcpy(clip.path, file, length);
  std::memset(clip.path + length, 0, sizeof clip.path - length);
  clip.beginMs = static_cast<uint32_t>(first.clip_begin_ms);
  int64_t end = first.clip_end_ms;
  int32_t merged = 0;
  for (int32_t next = index + 1; next < count; ++next) {
    const Record& record = records[next];
    // The distance counts from the end of the last record merged, as a gap or an overlap, and
    // exactly 1000 ms still joins. An end at 2000 and a begin at 2500 merge; 3500 and 5000 do not.
    if (std::strcmp(record.file, first.file) != 0 || std::llabs(end - record.clip_begin_ms) > kTouchMs) break;
    end = record.clip_end_ms;
    ++merged;
  }
  clip.endMs = static_cast<uint32_t>(end);
  return merged;
}

template <class Record>
sDaisyPlayedPosition playedPosition(const Record* records, int32_t count, int32_t index,
                                           int32_t merged, int64_t reachedMs, bool rangeEnded)
{
  sDaisyPlayedPosition position;
  const int32_t last = index + merged < count ? index + merged : count - 1;
  if (rangeEnded) {
    position.index = last;
    position.offsetMs = clipLength(records[last]);
    return position;
  }
  // A clip's end time already belongs to the next record: with touching clips of 1000 ms, 1000
  // gives record 1 at offset 0. The walk stops at the range's last record, so in a range of three
  // 9000 gives record 2 at 7000.
  int32_t current = index;
  while (current < last && reachedMs >= records[current].clip_end_ms) ++current;
  const int64_t offset = reachedMs - records[current].clip_begin_ms;
  position.index = current;
  // In a gap between merged clips the position lies before the current clip's begin, and 0 keeps
  // the negative difference from wrapping.
  position.offsetMs = offset > 0 ? static_cast<uint32_t>(offset) : 0;
  return position;
}

}  // namespace

// Callers see only these overloads, so the templates can stay local. A further record type needs
// its declarations in the header, one more use of the macro and members of the same names.
#define DAISY_NAVIGATION_FOR(Record)                                                                              \
  sDaisyStepTarget daisy_step_target(const DaisyNavHeader& header, const Record* records, int32_t count, int unit,    \
                                     int type, int32_t index)                                                         \
  {                                                                                                                   \
    return stepTarget(header, records, count, unit, type, index);                                                     \
  }                                                                                                                   \
  uint32_t daisy_clip_length(const Record& record) { return clipLength(record); }                                    \
  uint32_t daisy_clamp_offset(const Record& record, int64_t offsetMs) { return clampOffset(record, offsetMs); }       \
  bool daisy_find_time(const Record* records, int32_t count, int64_t ms, int32_t& index, uint32_t& offsetMs,          \
                       unsigned& iterations)                                                                          \
  {                                                                                                                   \
    return findTime(records, count, ms, index, offsetMs, iterations);                                                 \
  }                                                                                                                   \
  int32_t daisy_merge_range(const Record* records, int32_t count, int32_t index, DaisyClip& clip)                     \
  {                                                                                                                   \
    return mergeRange(records, count, index, clip);                                                                   \
  }                                                                                                                   \
  sDaisyPlayedPosition daisy_played_position(const Record* records, int32_t count, int32_t index, int32_t merged,     \
                                             int64_t reachedMs, bool rangeEnded)                                      \
  {                                                                                                                   \
    return playedPosition(records, count, index, merged, reachedMs, rangeEnded);                                      \
  }

DAISY_NAVIGATION_FOR(DaisyNavRecord)
DAISY_NAVIGATION_FOR(sDaisyClipRecord)
#undef DAISY_NAVIGATION_FOR
