// The settings that the main cycle reads once when it starts and keeps in process-wide
// variables for the parts that consult them while the device runs.
#pragma once

#include <atomic>

// "long_oper_method" brought into 0..2 (3 and above give 0, negatives 2); read by the cycle.
extern std::atomic<int> g_long_oper_method;

// Reads "aloud_scheme" (0..3), "narrator_select" (0..1), "sleep_after" (15..3600 s, with the
// control mode) and "long_oper_method" into their process-wide variables.
void main_cycle_read_values();
