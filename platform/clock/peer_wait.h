// Bounds of waits for a peer that answers over a line, such as the board's
// microcontroller. On the device the peer answers within milliseconds and the
// bound only catches one that is gone. On a host the simulated peer runs on
// host threads, which a busy machine can hold back far longer than a bound that
// the clock's scale shrank to a few host milliseconds: such a bound never
// shrinks below a few seconds of host time.
#pragma once

#include <cstdint>

// `ms` of program time, or more where the clock's scale would leave less than
// the host floor.
uint32_t clock_peer_wait_ms(uint32_t ms);
