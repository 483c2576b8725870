// The log threshold's file, "/Internal Card/RUNTIME/loglevel.txt": read once at start-up,
// written back by the debug-level actions after they change the threshold.
#pragma once

// Reads the threshold from the file; a missing file, no number or a value outside 0..5 give 0.
void sdlog_read_level();

// Replaces the file with the current threshold as a decimal number.
void sdlog_write_level();
