// The btnhub scan codes that break speech: one zero-terminated list per key kind. The phrase
// builder's break tables hold the same codes, so both are built from these lists.
#pragma once

// Scan codes of the speed keys that speech handles.
constexpr int SCAN_SPEED_SLOWER = 0x8200;  // Function+Minus
constexpr int SCAN_SPEED_FASTER = 0xA000;  // Function+Plus
constexpr int SCAN_SPEED_RESET = 0xA200;   // Function+Minus+Plus

// The zero-terminated key list of a key kind: set A for 0 and unknown kinds, empty for 1,
// set B for 2 (reading), set C for 3 (keyboard help).
const int* speech_key_set(int keyKind);

// The speed-key list (slower, faster, reset), zero-terminated.
const int* speech_speed_keys();
