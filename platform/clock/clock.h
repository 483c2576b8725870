// The program's time. The millisecond tick, sleeps, timed waits and the local clock all
// go through here, so that VOCAMOR_TIME_SCALE=N can run every timer N times faster than
// the host's clock (tests of minute-long timers then finish in seconds).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

// Milliseconds of program time since the process started; wraps at 2^32 like the device's tick.
uint32_t GetTickCount();

// Suspends the calling thread for `ms` milliseconds of program time.
void Sleep(uint32_t ms);

// The factor by which program time runs faster than host time (VOCAMOR_TIME_SCALE, at least 1).
unsigned clock_time_scale();

// Changes the factor; for tests and the simulator. The clock goes on from where it stands at the
// new pace, so the tick and the local time do not jump; timers that wait on host time (a sleep or
// a timed wait already begun) keep the host span they took at the old factor.
void clock_set_time_scale(unsigned scale);

// Host duration that `ms` milliseconds of program time take; for timed waits on host primitives.
std::chrono::steady_clock::duration clock_host_duration(uint32_t ms);

// Host time point at which `ms` milliseconds of program time from now have passed.
std::chrono::steady_clock::time_point clock_deadline(uint32_t ms);

// The program's view of local time (seconds since the epoch, local wall time as if UTC).
// It runs at the program's pace and can be set without touching the host's clock.
std::time_t clock_local_time();

// Milliseconds within the current second of clock_local_time().
unsigned clock_local_millis();

// Sets the program's local time; later reads advance from it.
void clock_set_local_time(std::time_t localTime);
