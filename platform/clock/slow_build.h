// How much slower this build runs its code than a plain one (a sanitizer build), and what that
// makes of the clock's scale and of the host-time bounds that tests wait with, so that a slow
// build runs scaled timers slower but keeps their proportion to the work between their ticks.
#pragma once

#include <chrono>

// How many times slower than a plain build this build runs its code: 4 with AddressSanitizer
// or ThreadSanitizer, else 1; VOCAMOR_SLOW_BUILD=N (1 to 100) overrides it.
unsigned clock_build_slowdown();

// The factor the clock takes when `scale` is asked for (clock_set_time_scale, or
// VOCAMOR_TIME_SCALE at the start): `scale` divided by the slowdown, at least 1, so a scale of
// 1 stays real time. Fakes that pace themselves by the program's clock use it too.
unsigned clock_scale_for_build(unsigned scale);

// A host-time bound for waiting on this build's work: `bound` times the slowdown.
std::chrono::milliseconds clock_host_bound(std::chrono::milliseconds bound);
