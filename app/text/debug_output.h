// Formatted output to the system debugger console, which on this host is standard error.
#pragma once

// Formats, converts from `codePage` to UTF-16 and writes it; with `escape` the text is
// rendered for the log, cut to 127 characters and ended with a line end.
void debug_output_printf(unsigned codePage, bool escape, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
