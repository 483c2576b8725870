// Spoken quantities in phrases of their own: numbers, times, percentages, sizes, the free
// space of the internal card, and the names of storage media and record folders.
#pragma once

#include <cstdint>

// The Russian plural form of n: 0 one (1, 21), 1 few (2..4, 22..24), 2 many (0, 5..20, 25..30).
int AloudPluralForm(uint64_t n);

// The cardinal n; gender 0 masculine, 1 feminine, 2 neuter.
void AloudNumber(int n, int gender);

// The number and then its unit in the plural form of n. Each returns 0.
int AloudSeconds(int n);
int AloudMinutes(int n);
int AloudHours(int n);

// a x 100 / b per cent, capped at 100; 0 per cent when b is 0.
void AloudPercent(uint64_t a, uint64_t b);

// A size in kilobytes as megabytes (when there is one) and then the kilobytes left.
void AloudSizeKb(uint64_t kb);

// "Free space" and the free space of the internal card; a failed query says zero.
void AloudFreeSpace();

// The name of a storage medium kind 1..5; returns the flush result (1 heard, 0 broken).
int AloudMediaName(int kind);

// The name of a record folder kind 0..3; returns the flush result.
int AloudRecFolderName(int kind);
