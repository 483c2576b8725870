// Russian cardinals of any unsigned 64-bit value as message ids, for the phrase's numerals and
// for reports whose quantities (sizes, durations) do not fit the phrase's 32-bit numbers.
#pragma once

#include <cstdint>

class cComplexPhrase;

// Appends the cardinal n with the gender of the counted noun (0 masculine, 1 feminine,
// 2 neuter): milliards, millions, thousands and the last three digits.
void append_cardinal(cComplexPhrase& phrase, uint64_t n, int gender);
