// boardctl's exports that reach the microcontroller directly: the LED, the clock and the
// alarm. Each refuses with false until the library is initialised.
#pragma once

extern "C" {

// Sends the LED command; true when it was written.
int user_setled(int led, int status);

// Sends the local time; true when the microcontroller acknowledged it within 5 s.
int user_pushtime();

// Sets the alarm (set nonzero) or clears it (set 0, hour and minute ignored); true when
// acknowledged within 5 s.
int user_setalarm(int hour, int minute, int set);

}
