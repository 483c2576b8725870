// The navigation computations of a DAISY book over its navigation header and records: which
// navigation units the book offers, where a step by unit lands, which record holds a time of
// the whole book, and which records play as one range. No state, no speech: the reader applies
// the answers. Record indexes are 0-based; the reader's fragments are index + 1.
#pragma once

#include "sound/player/daisy_clip.h"
#include "txtextract/daisy/daisy_nav_layout.h"

#include <cstddef>
#include <cstdint>

// One record as the reader keeps it: the numbers of the file's record, and its texts as
// pointers into the book's text store (cDaisyNavTexts), where each audio path is held once for
// the records that share it and a record without a label takes no room. A tenth of the
// file's 1020 bytes.
struct sDaisyClipRecord {
  const char* file = "";   // the audio file's device path
  const char* label = "";  // UTF-8 text of the point that starts here
  int32_t clip_begin_ms = -1;
  int32_t clip_end_ms = -1;
  DaisyNavLink links[DAISY_NAV_LEVELS];
  int32_t offset_ms = 0;
  uint32_t level_mask = 0;
  int32_t class_index = 0;
  int32_t page = 0;
};

// The computations below take the file's records (DaisyNavRecord) as well as the reader's.

// Navigation units the user chooses among.
enum eDaisyUnit : int {
  eDaisyUnitMedia = 0,
  eDaisyUnitBooks = 1,
  eDaisyUnitRewind = 2,
  eDaisyUnitBookmarks = 3,
  eDaisyUnitPhrases = 4,
  eDaisyUnitHeadings = 5,
  eDaisyUnitGroups = 6,
  eDaisyUnitPages = 7,
  eDaisyUnitLevel1 = 8,  // 8..13: heading levels 1..6
  eDaisyUnitLast = 13,
};

// Step types of a step by unit.
enum eDaisyStep : int {
  eDaisyStepBackward = 0,
  eDaisyStepForward = 1,
  eDaisyStepFirst = 2,
  eDaisyStepRestart = 4,
  eDaisyStepPreviousRecord = 5,
  eDaisyStepNextRecord = 6,
};

// The units offered, one bit per unit: only media and books in navigation mode.
int daisy_unit_mask(const DaisyNavHeader& header, bool navMode);

// The next unit from `unit` in `direction` (-1 or +1) whose bit is set, within 0..13; `unit`
// itself when there is none.
int daisy_next_unit(int unit, int direction, int mask);

// Where a step lands.
struct sDaisyStepTarget {
  int32_t index = -1;            // the target record; -1 nothing there
  bool firstGroupFallback = false;  // a group step back found no earlier group of its own
};

// The target of a step of `type` by `unit` from the record at `index`. Type 0 and 1 step by
// the unit; the unit of phrases steps by record. An unknown unit finds nothing.
sDaisyStepTarget daisy_step_target(const DaisyNavHeader& header, const DaisyNavRecord* records, int32_t count,
                                   int unit, int type, int32_t index);
sDaisyStepTarget daisy_step_target(const DaisyNavHeader& header, const sDaisyClipRecord* records, int32_t count,
                                   int unit, int type, int32_t index);

// The record that holds `ms` of the whole book, found by binary search over the records'
// offsets. True with the record and the offset inside it; false for a time at or past the end
// (or a book without records). `iterations` counts the search's rounds.
bool daisy_find_time(const DaisyNavRecord* records, int32_t count, int64_t ms, int32_t& index, uint32_t& offsetMs,
                     unsigned& iterations);
bool daisy_find_time(const sDaisyClipRecord* records, int32_t count, int64_t ms, int32_t& index, uint32_t& offsetMs,
                     unsigned& iterations);

// A record's clip length; 0 for a clip that ends before it begins.
uint32_t daisy_clip_length(const DaisyNavRecord& record);
uint32_t daisy_clip_length(const sDaisyClipRecord& record);

// A location offset that lies past the clip moves one second before its end (not below 0).
uint32_t daisy_clamp_offset(const DaisyNavRecord& record, int64_t offsetMs);
uint32_t daisy_clamp_offset(const sDaisyClipRecord& record, int64_t offsetMs);

// The clip of the record at `index` with the following records that continue the same sound
// (same file, beginning within a second of the range's end) merged into it; returns how many
// records were merged after the first.
int32_t daisy_merge_range(const DaisyNavRecord* records, int32_t count, int32_t index, DaisyClip& clip);
int32_t daisy_merge_range(const sDaisyClipRecord* records, int32_t count, int32_t index, DaisyClip& clip);

// Where a range played from the record at `index` with `merged` records after it stands.
struct sDaisyPlayedPosition {
  int32_t index = 0;      // the record reached
  uint32_t offsetMs = 0;  // the offset inside it
};

// The position after playing a range: `reachedMs` is the position in the audio file (clip
// begin plus what the player reports). A range that played to its natural end stands at the
// end of its last record, whatever the decoder's last position was, so that the next step
// goes on with the first record after the range.
sDaisyPlayedPosition daisy_played_position(const DaisyNavRecord* records, int32_t count, int32_t index,
                                           int32_t merged, int64_t reachedMs, bool rangeEnded);
sDaisyPlayedPosition daisy_played_position(const sDaisyClipRecord* records, int32_t count, int32_t index,
                                           int32_t merged, int64_t reachedMs, bool rangeEnded);
