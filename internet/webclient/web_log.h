// The web client's log lines: every operation that logs takes a callback of (priority, code
// page, text, user). Priorities: 1 error, 2 successful HTTP status, 3 warning, 5 details,
// 6 request lines, 7 trace; code page 0 is Windows-1251, 65001 UTF-8. A null callback silences
// the call's logging.
#pragma once

#include <string>

using WebLogCallback = void (*)(int priority, unsigned codePage, const char* text, void* user);

constexpr unsigned WEB_CP_1251 = 0;
constexpr unsigned WEB_CP_UTF8 = 65001;

// Formats the line, hands it to the callback and writes it to the debug output too; when the
// line cannot be allocated the callback gets "<lowmemory>" at priority 1.
void webLogPrintf(WebLogCallback log, void* user, int priority, unsigned codePage, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// A text that the calling thread's web log lines (and libcurl's trace) show only by its length,
// such as the session token in a request path; null or empty clears it.
void webLogSetThreadSecret(const char* secret);

// A callback that only writes the text to the debug output.
void webLogToDebugOutput(int priority, unsigned codePage, const char* text, void* user);

// The program's log callback (the program log through sdlog_callback); the user is ignored.
void webLogToProgram(int priority, unsigned codePage, const char* text, void* user);

// The text as it goes into a log line of `codePage`: whole when at most `limit` characters,
// else its first `limit` characters, "for reference. Output truncated, original length" and
// the full length.
std::string webLogCut(const std::string& text, size_t limit, unsigned codePage);
