/*
 * Formats printf-style calls into text and passes it on as log lines. The level functions go
 * through logFormatted, which tests the threshold before spending time on formatting, then hands
 * the text to emit. emit itself tests nothing, so its callers decide whether a line is written;
 * sdlog_hexdump calls it without a test. The threshold is atomic, while the observer is guarded by
 * g_sinkLock with g_hasSink as a quick check in front of it.
 */
#include "app/log/sdlog.h"

#include "app/log/MyLoggerBase.h"
#include "platform/wince/lasterror.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::atomic<int> g_threshold{0};
std::mutex g_sinkLock;
SdlogSink g_sink;
std::atomic<bool> g_hasSink{false};

// Until a threshold is set it is 0, and only levels of 0 or below pass. Relaxed order suffices
// because no other data depends on the value.
bool levelEnabled(int level)
{
  return level <= 0 || level <= g_threshold.load(std::memory_order_relaxed);
}

// Starts at 256 bytes and doubles until the text fits; false when memory runs out.
bool formatGrowing(std::string& text, const char* fmt, va_list args)
{
  try {
    std::vector<char> buffer(256);
    for (;;) {
      // vsnprintf uses up its argument list, so each attempt needs a fresh copy.
      va_list copy;
      va_copy(copy, args);
      const int n = std::vsnprintf(buffer.data(), buffer.size(), fmt, copy);
      va_end(copy);
      if (n < 0) return false;
      // The result excludes the terminator, so it must be strictly smaller: 255 characters fit in
      // 256 bytes, 256 need the next size, 512.
      if (static_cast<size_t>(n) < buffer.size()) {
        text.assign(buffer.data(), static_cast<size_t>(n));
        return true;
      }
      buffer.resize(buffer.size() * 2);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// At most `limit` characters of the formatted text.
std::string formatCut(size_t limit, const char* fmt, va_list args)
{
  std::vector<char> buffer(limit + 1);
  const int n = std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
  if (n < 0) return std::string();
  // vsnprintf returns the full length even when it cut the text: 3000 characters with a limit of
  // 2048 yield 2048.
  return std::string(buffer.data(), std::min(static_cast<size_t>(n), limit));
}

void emit(int level, const std::string& message)
{
  std::string line;
  MyLoggerBase::instance().formatLine(line, level, message, false);
  // Without an observer the mutex is not touched.
  if (!g_hasSink.load(std::memory_order_acquire)) return;
  SdlogSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    // Copied under the lock and called after it is released, so an observer may itself log or call
    // sdlog_set_sink without deadlock. A call already under way can outlast the observer's
    // replacement.
    sink = g_sink;
  }
  // The observer may have been removed since the flag was read.
  if (sink) sink(level, message);
}

void logFormatted(int level, const char* fmt, va_list args)
{
  if (!levelEnabled(level)) return;
  std::string text;
  if (formatGrowing(text, fmt, args)) {
    emit(level, text);
  } else {
    emit(eLevelError, "<low memory>");
  }
}

}  // namespace

// Each function must start and end its own argument list, so the shared work lies in logFormatted,
// which takes a va_list.
#define SDLOG_DEFINE(name, level) \
  void name(const char* fmt, ...) \
  {                               \
    va_list args;                 \
    va_start(args, fmt);          \
    logFormatted(level, fmt, args); \
    va_end(args);                 \
  }

SDLOG_DEFINE(sdlog_always, eLevelAlways)
SDLOG_DEFINE(sdlog_error, eLevelError)
SDLOG_DEFINE(sdlog_warning, eLevelWarning)
SDLOG_DEFINE(sdlog_message, eLevelMessage)
SDLOG_DEFINE(sdlog_debug, eLevelDebug)

void sdlog_error_if(int flag, const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  logFormatted(flag != 0 ? eLevelError : eLevelMessage, fmt, args);
  va_end(args);
}

void sdlog_print(const char* fmt, ...)
{
  if (!levelEnabled(eLevelMessage)) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = formatCut(2048, fmt, args);
  va_end(args);
  emit(eLevelMessage, text);
}

void sdlog_win32_error(DWORD code, const char* file, unsigned line, const char* fmt, ...)
{
  // Fetched first: anything done before might change the last error.
  if (code == 0) code = GetLastError();
  if (!levelEnabled(eLevelError)) return;
  std::string text;
  va_list args;
  va_start(args, fmt);
  const bool formatted = formatGrowing(text, fmt, args);
  va_end(args);
  if (!formatted) {
    emit(eLevelError, "<low memory>");
    return;
  }
  char head[512];
  std::snprintf(head, sizeof head, "Error %u in %s(%u). ", static_cast<unsigned>(code), file, line);
  emit(eLevelError, head + text);
}

void sdlog_hexdump(int level, const void* data, size_t length, size_t maximum, int, const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::string text = formatCut(16384, fmt, args);
  va_end(args);
  // Length 20 with maximum 16 prints 16 pairs and then "...". With length 0 `data` is not read.
  const size_t shown = std::min(length, maximum);
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < shown; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i == 0 ? "%2.2x" : " %2.2x", bytes[i]);
    text += pair;
  }
  if (length > maximum) text += "...";
  emit(level, text);
}

int sdlog_get_level()
{
  return g_threshold.load();
}

void sdlog_set_level(int level)
{
  g_threshold.store(level);
}

SdlogSink sdlog_set_sink(SdlogSink sink)
{
  std::lock_guard<std::mutex> lock(g_sinkLock);
  SdlogSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  // Set inside the lock so that the flag and the observer change in the same order for concurrent
  // callers.
  g_hasSink.store(static_cast<bool>(g_sink), std::memory_order_release);
  return previous;
}

void sdlog_assert_failed(const char* file, int line, const char* expression)
{
  sdlog_error("SDLOG_ASSERT failed at %s(%d): '%s'", file, line, expression);
}
