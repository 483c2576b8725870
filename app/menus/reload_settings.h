// Puts the program-wide copies of settings back after a cancelled parameter change, so that
// what the change set directly is undone together with the settings edit.
#pragma once

#include <atomic>

// The interface language, "loc_lang" clamped to 0..2; nothing else in the program consults it.
extern std::atomic<int> g_loc_lang;

// Re-reads the copies from the settings store and restores the log level `logLevel`.
void reloadSettingsGlobals(int logLevel);
