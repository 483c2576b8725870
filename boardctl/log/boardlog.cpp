// Formatting of boardctl's log lines on the caller's thread; delivery is CLoggerQueue's.
#include "boardctl/log/boardlog.h"

#include "boardctl/log/CLoggerQueue.h"
#include "boardctl/text/board_text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <new>
#include <vector>

namespace {

// Read without a lock by every logging call; atomic only so that the read is well defined.
std::atomic<int> g_logLevel{LOG_LEVEL_INFO};

// Largest buffer a wide format may grow to; vswprintf cannot tell "too small" from an encoding
// error, so the doubling needs an end.
constexpr size_t kWideFormatLimit = 1u << 20;

// printf into a growing buffer; false when no buffer could be had.
bool formatNarrow(std::string& out, size_t firstSize, const char* format, va_list args)
{
  try {
    std::vector<char> buffer(firstSize);
    for (;;) {
      va_list copy;
      // vsnprintf uses up its argument list, so each attempt needs a fresh copy.
      va_copy(copy, args);
      const int n = vsnprintf(buffer.data(), buffer.size(), format, copy);
      va_end(copy);
      if (n < 0) return false;
      // n leaves out the terminating null, so it must be strictly below the size: 128 characters
      // do not fit a 128-byte buffer and lead to a second attempt with 256.
      if (static_cast<size_t>(n) < buffer.size()) {
        out.assign(buffer.data(), static_cast<size_t>(n));
        return true;
      }
      buffer.resize(buffer.size() * 2);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// swprintf into a buffer of 128 units, doubled until the text fits.
bool formatWide(std::wstring& out, const wchar_t* format, va_list args)
{
  try {
    // A negative result may only mean "too small", so it is retried with 128, 256 and so on up to
    // 1048576 units, 14 attempts in all. A real encoding error goes through all of them before it
    // fails.
    for (size_t size = 128; size <= kWideFormatLimit; size *= 2) {
      std::vector<wchar_t> buffer(size);
      va_list copy;
      va_copy(copy, args);
      const int n = vswprintf(buffer.data(), buffer.size(), format, copy);
      va_end(copy);
      if (n >= 0) {
        out.assign(buffer.data(), static_cast<size_t>(n));
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  // Reached both when the limit is passed and when memory runs out.
  return false;
}

// Common end of log_message and log_message_default. The level is tested before any formatting, so
// a filtered line costs little and its arguments are not read. Level 1 with the core prefix and
// the text "first" gives "API.CORE:    [E] first".
void vlogMessage(CLoggerQueue* logger, int level, const char* prefix, const char* format, va_list args)
{
  if (logger == nullptr || level > log_level_get()) return;
  std::string text;
  // An empty text queues nothing, not even its prefix.
  if (!formatNarrow(text, 128, format, args) || text.empty()) return;
  std::string line = prefix != nullptr ? prefix : "";
  line += '[';
  line += LogLevelLetter(level);
  line += "] ";
  line += text;
  // push cuts the whole line, prefix included: 13 characters of prefix and 4 of "[I] " leave 238
  // of the 255 for the text.
  logger->push(level, line.c_str(), static_cast<int>(line.size()));
}

} // namespace

CLoggerQueue* GetLogger()
{
  // A function-local static is built once even when several threads make the first call together.
  static CLoggerQueue logger;
  return &logger;
}

int log_level_get()
{
  // Relaxed order is enough because no other data is published through the level; a thread may go
  // on using the old level for a moment after a change.
  return g_logLevel.load(std::memory_order_relaxed);
}

void log_level_set(int level)
{
  g_logLevel.store(level, std::memory_order_relaxed);
}

extern "C" int user_loglevel_set(int level)
{
  log_level_set(level);
  GetLogger();
  return 1;
}

char LogLevelLetter(int level)
{
  static constexpr char kLetters[] = {' ', 'E', 'W', 'I', 'V', 'D'};
  // The array has no terminating null, so its size is 6 and level 6 is the first one refused.
  if (level < 0 || level >= static_cast<int>(sizeof kLetters)) return '?';
  return kLetters[level];
}

void log_message(CLoggerQueue* logger, int level, const char* prefix, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  vlogMessage(logger, level, prefix, format, args);
  va_end(args);
}

void log_message_default(int level, const char* prefix, const char* format, ...)
{
  // Tested here as well as in vlogMessage, so that a filtered line does not create the logger.
  if (level > log_level_get()) return;
  va_list args;
  va_start(args, format);
  vlogMessage(GetLogger(), level, prefix, format, args);
  va_end(args);
}

void log_message_w(CLoggerQueue* logger, int level, const wchar_t* prefix, const wchar_t* format, ...)
{
  if (logger == nullptr || level > log_level_get()) return;
  std::wstring text;
  va_list args;
  va_start(args, format);
  const bool formatted = formatWide(text, format, args);
  va_end(args);
  if (!formatted) return;
  // Unlike the narrow form, an empty text still leaves the prefix to be logged.
  const std::wstring line = std::wstring(prefix != nullptr ? prefix : L"") + text;
  const std::string ansi = board_narrow(line);
  logger->push(level, ansi.c_str(), static_cast<int>(ansi.size()));
  // The debug output gets the line on the caller's thread, uncut and even when the queue refused
  // it.
  log_debug_output_w(line.c_str());
}

void log_hexdump(CLoggerQueue* logger, int level, const char* prefix, const void* bytes, size_t count,
                 const char* label)
{
  if (logger == nullptr || level > log_level_get()) return;
  std::string line = prefix != nullptr ? prefix : "";
  line += '[';
  line += LogLevelLetter(level);
  line += ']';
  line += label != nullptr ? label : "";
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* data = static_cast<const unsigned char*>(bytes);
  // With a count of 0 the bytes are not touched and the line ends after the label. Each byte takes
  // 4 characters and each separator 2, so with a 13-character prefix and no label 40 bytes fit
  // whole into 255 characters (16 + 40 * 4 + 39 * 2 = 254).
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) line += ", ";
    line += "0x";
    // High half first: 0xAB gives 'a', then 'b'.
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 0x0F];
  }
  logger->push(level, line.c_str(), static_cast<int>(line.size()));
}

std::string FormatStdString(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text;
  const bool formatted = formatNarrow(text, 256, format, args);
  va_end(args);
  return formatted ? text : std::string("<low memory>");
}

std::string log_vformat(const char* format, va_list args)
{
  std::string text;
  // An empty result can mean a failure or a text that really is empty. formatNarrow works on
  // copies of args, so ending the list remains the caller's task.
  return formatNarrow(text, 256, format, args) ? text : std::string();
}

void log_debug_output(const char* text)
{
  if (text != nullptr) std::cerr << text;
}

void log_debug_printf(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text;
  const bool formatted = formatNarrow(text, 256, format, args);
  va_end(args);
  if (formatted) std::cerr << text;
}

void log_debug_output_w(const wchar_t* text)
{
  const std::wstring line = text != nullptr ? text : L"";
  std::string out = board_narrow(line);
  // A null or empty text still writes a line end, while "ends\n" goes out unchanged.
  if (out.empty() || (out.back() != '\r' && out.back() != '\n')) out += "\r\n";
  std::cerr << out;
}
