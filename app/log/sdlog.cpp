#include "app/log/sdlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> g_threshold{0};
std::mutex g_sinkLock;
SdlogSink g_sink;

void writeToStderr(int level, const std::string& message)
{
  static const char letters[] = {'!', 'e', 'w', ' ', ' '};
  const char letter = level >= 0 && level <= 4 ? letters[level] : ' ';
  std::fprintf(stderr, "%c %s\n", letter, message.c_str());
}

// The buffer starts at 256 bytes and doubles until the text fits.
std::string formatText(const char* fmt, va_list args)
{
  std::vector<char> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), fmt, copy);
    va_end(copy);
    if (n < 0) return "<low memory>";
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

void emit(int level, const std::string& message)
{
  SdlogSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    sink = g_sink;
  }
  if (sink) {
    sink(level, message);
  } else {
    writeToStderr(level, message);
  }
}

void logAt(int level, const char* fmt, va_list args)
{
  if (level > 0 && level > g_threshold.load()) return;
  emit(level, formatText(fmt, args));
}

}  // namespace

#define SDLOG_DEFINE(name, level)          \
  void name(const char* fmt, ...)          \
  {                                        \
    va_list args;                          \
    va_start(args, fmt);                   \
    logAt(level, fmt, args);               \
    va_end(args);                          \
  }

SDLOG_DEFINE(sdlog_always, eLevelAlways)
SDLOG_DEFINE(sdlog_error, eLevelError)
SDLOG_DEFINE(sdlog_warning, eLevelWarning)
SDLOG_DEFINE(sdlog_message, eLevelMessage)
SDLOG_DEFINE(sdlog_debug, eLevelDebug)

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
  return previous;
}

void sdlog_assert_failed(const char* file, int line, const char* expression)
{
  sdlog_error("SDLOG_ASSERT failed at %s(%d): '%s'", file, line, expression);
}
