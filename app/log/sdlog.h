// The program log's front end: printf-style calls with a level, the threshold that decides
// which levels are written, and the assertion that logs and continues. Every line goes to the
// program's logger (MyLoggerBase) and to an observer, when one is set.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <functional>
#include <string>

enum eLogLevel {
  eLevelAlways = 0,
  eLevelError = 1,
  eLevelWarning = 2,
  eLevelMessage = 3,
  eLevelDebug = 4,
};

// Level 0: start and stop banners, version reports; written whatever the threshold.
void sdlog_always(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Level 1.
void sdlog_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Level 2.
void sdlog_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Level 3.
void sdlog_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Level 4.
void sdlog_debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Level 1 when `flag` is non-zero, else level 3.
void sdlog_error_if(int flag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Level 3, the text cut at 2048 characters.
void sdlog_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Level 1: "Error <code> in <file>(<line>). <text>"; code 0 stands for GetLastError's value.
void sdlog_win32_error(DWORD code, const char* file, unsigned line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// The text (cut at 16384 characters) followed by the first min(length, maximum) bytes in hex
// and "..." when there were more; written at `level` whatever the threshold. `flag` is unused.
void sdlog_hexdump(int level, const void* data, size_t length, size_t maximum, int flag,
                   const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// The threshold: a line of level L is written when L is not above it (level 0 always).
int sdlog_get_level();

// Sets the threshold (the debug-level actions, then sdlog_write_level; tests).
void sdlog_set_level(int level);

// Observes every written line: its level and its message text.
using SdlogSink = std::function<void(int level, const std::string& message)>;

// Replaces the observer (empty: none); returns the previous one. Lines reach the logger
// either way; the observer is called outside the logger's lock.
SdlogSink sdlog_set_sink(SdlogSink sink);

// Logs the assertion line at level 1; called by SDLOG_ASSERT.
void sdlog_assert_failed(const char* file, int line, const char* expression);

// Logs "SDLOG_ASSERT failed at <file>(<line>): '<expression>'" when false, and continues.
#define SDLOG_ASSERT(expression) \
  ((expression) ? (void)0 : sdlog_assert_failed(__FILE__, __LINE__, #expression))
