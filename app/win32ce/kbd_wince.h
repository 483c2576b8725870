// The UDP remote keyboard: a computer presses the device's keys by sending 8-byte datagrams
// whose bytes 4-5 hold the word of held keys (little-endian); a release is a word of 0.
// It listens on the loopback address unless VOCAMOR_REMOTE_KBD_BIND names another address,
// on port 5051 unless VOCAMOR_REMOTE_KBD_PORT names another (0: any free port). When
// VOCAMOR_REMOTE_KBD_PORT_FILE names a file, the port bound is written there for the program's
// starter (a test harness) to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The key word of one datagram; none for a datagram too short to carry one.
std::optional<uint16_t> kbd_wince_datagram_word(const uint8_t* data, size_t length);

// Starts the remote keyboard's thread ("kbdWinCe") unless it runs.
void wince_kbd_init();

// Ends the remote keyboard's thread and closes its socket; returns once the thread is gone, so
// no key arrives afterwards. Harmless when it does not run.
void wince_kbd_stop();

// The port the remote keyboard is bound to, waiting up to `waitMs` for the bind; 0 when it
// is not bound (yet, or the bind failed).
uint16_t wince_kbd_bound_port(uint32_t waitMs);
