// The wake log "/Internal Card/RUNTIME/LOGS/wake.log": the step lines of a sleep and of the
// power-off, written so that they survive whatever happens to the board right after them.
#pragma once

// Appends "hh:mm:ss.mmm tid function(line) text" and "\r\n"; the file is opened, written and
// closed for every line, and a line is dropped when the file cannot be opened.
void board_wake_log(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
