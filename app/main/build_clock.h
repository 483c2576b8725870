// The clock check against the program's build time: a device whose clock lost power starts
// somewhere in the past; the build time is the earliest plausible "now".
#pragma once

#include "platform/wince/wince.h"

#include <functional>

// Parses the compiler's date ("Mmm dd yyyy", day space-padded) and time ("hh:mm:ss") into a
// calendar record with its day of the week; false when either cannot be read.
bool parse_build_time(const char* date, const char* time, SYSTEMTIME& out);

// The program's build time, as parsed from this file's compile date and time.
bool program_build_time(SYSTEMTIME& out);

// Moves a clock that is not later than `buildTime` to it (speaking the new date and time) and
// pushes the clock to the board with `pushTime`; a later clock is left alone.
void check_clock_against_build_time(const SYSTEMTIME& buildTime, const std::function<bool()>& pushTime);
