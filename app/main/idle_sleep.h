// The main cycle's passes without a key: NFC tag texts, and after `sleep_after` seconds
// without a key the device's sleep through the bridge and the wake that follows it.
#pragma once

#include <cstdint>

// Whether the board reads NFC tags (the board kind with Bluetooth and NFC).
bool board_has_nfc();

// Stops NFC listening on a board that reads tags; the next pass of the cycle restarts it.
void stop_nfc_listening();

// Marks now (the 31-bit system tick) as the last key or spoken event.
void idle_stamp_set();

// 100 ms ticks since the last key or spoken event.
uint32_t idle_ticks();

// Sleeps in this run so far (0..255, wraps), for the logs.
unsigned sleep_count();

// Counts one sleep in "vacuum_tick" (stored without flush); true when the database clean-up is
// due (the count reached 50 and restarts at 0).
bool count_sleep_for_cleanup();

// The idle work of one pass without a key: the Wi-Fi idle check, the background download's poll
// (and its start after 15 s without a key; no sleep while it runs), NFC tags and the sleep.
// Ends the cycle (exit request 3) when the player events after a wake find the battery too low.
void main_cycle_idle();

// Sleep preparation, the sleep itself unless external power keeps the board awake (power
// status bit 0x08), and the wake tail; the idle work once the idle time is reached.
void main_cycle_sleep_and_wake();
