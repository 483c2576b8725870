// Puts the program-wide copies of settings back after a cancelled parameter change, so that
// what the change set directly is undone together with the settings edit.
#pragma once

// Re-reads the copies from the settings store and restores the log level `logLevel`.
void reloadSettingsGlobals(int logLevel);
