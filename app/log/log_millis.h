// The milliseconds that log lines print: the tick's milliseconds, aligned once to the local
// clock's second so that they count from the start of the second the line's time shows.
#pragma once

// The tick's millisecond (0..999) at which the local clock's second turns. Both clocks are
// read once, so finding it takes no waiting.
unsigned log_millisecond_offset();

// Milliseconds (0..999) since the current local second began, from the tick and `offset`.
unsigned log_millis_in_second(unsigned offset);
