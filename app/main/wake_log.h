// The wake log: a small text trace of sleep, wake and crashes in
// "/Internal Card/RUNTIME/LOGS/wake.log", kept apart from the main log because that log is
// closed while the board sleeps. Only the main thread writes it, so it takes no lock.
#pragma once

// Fixes the millisecond offset to the local clock's second and writes the opening line;
// call once at start.
void GLog_start();

// Appends one line "hh:mm:ss.mmm tttttttt function(line) text" to the wake log.
void GLog_printf(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
