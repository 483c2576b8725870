// The wall clock of the book readers: the 15-second repeat windows and the once-a-second loud
// rewind count local time, which tests replace so that they never wait for it.
#pragma once

#include <cstdint>

// Milliseconds since 1970 on the local clock (local date and time counted as if it were UTC).
int64_t book_clock_now_ms();

// Whole seconds of book_clock_now_ms().
int64_t book_clock_now_seconds();

// Makes the clock stand at `ms` until it is set again; a negative value gives the program's
// local clock back.
void book_clock_set_for_test(int64_t ms);
