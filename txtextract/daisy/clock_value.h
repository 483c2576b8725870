// Clip times of SMIL files in milliseconds. Both functions write the target only while it still
// holds -1, so a time read once is never replaced.
#pragma once

#include <cstdint>
#include <string_view>

// DTB SMIL "clipBegin"/"clipEnd": a full clock "h:mm:ss.fraction", a partial clock
// "mm:ss.fraction", or a timecount with the unit "h", "min", "s", "ms" or none (seconds); each
// may follow "npt=". Fractions count by their digits (".5" is half a second); the result is
// rounded down. False, target untouched, when the text is no such value or exceeds 32 bits.
bool ParseClockValue(std::string_view text, int32_t& target);

// SMIL 1.0 "clip-begin"/"clip-end": "npt=" followed by a number and a unit told by its first
// character ("s" seconds, "m" minutes, "h" hours; "ms" milliseconds), or by a full or partial
// clock. A number without unit is unusable.
bool ParseNptClockValue(std::string_view text, int32_t& target);
