// The watch over the internal card's free space while a document is converted: a conversion
// that would eat into the reserve the storage upkeep keeps stops, as a user stop would, and
// the front reports it as an error rather than a cancel.
#pragma once

#include <cstdint>

// The free space a conversion never takes (the storage upkeep's error level).
constexpr uint64_t kConvFreeSpaceReserve = 100ull << 20;

// Starts a conversion's watch: nothing exhausted, the next check asks the file system.
void conv_space_reset();

// True (and remembered until the next reset) when the internal card's free space is below
// the reserve; the file system is asked on the first call and then on every 256th.
bool conv_space_exhausted_now();

// Whether a check of this conversion found the reserve reached.
bool conv_space_exhausted();
