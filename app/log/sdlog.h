// The program log's front end: printf-style calls with a level, and the assertion that logs
// and continues. Every line goes to one sink (the program log; standard error until the
// logger is set up).
#pragma once

#include <functional>
#include <string>

enum eLogLevel {
  eLevelAlways = 0,
  eLevelError = 1,
  eLevelWarning = 2,
  eLevelMessage = 3,
  eLevelDebug = 4,
};

void sdlog_always(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void sdlog_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void sdlog_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void sdlog_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void sdlog_debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The threshold: a line of level L is written when L is not above it (level 0 always).
int sdlog_get_level();
void sdlog_set_level(int level);

// Receives every line that passes the threshold: its level and its message text.
using SdlogSink = std::function<void(int level, const std::string& message)>;

// Replaces the sink; an empty function restores standard error. Returns the previous sink.
SdlogSink sdlog_set_sink(SdlogSink sink);

void sdlog_assert_failed(const char* file, int line, const char* expression);

// Logs "SDLOG_ASSERT failed at <file>(<line>): '<expression>'" when false, and continues.
#define SDLOG_ASSERT(expression) \
  ((expression) ? (void)0 : sdlog_assert_failed(__FILE__, __LINE__, #expression))
