// The wake-log writer.
#include "boardctl/power_monitor/wake_log.h"

#include "boardctl/boardctl/board_paths.h"
#include "platform/clock/clock.h"
#include "platform/wince/systime.h"
#include "platform/wince/threads.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kWakeLogPath = "\\Internal Card\\RUNTIME\\LOGS\\wake.log";
constexpr size_t kFirstBuffer = 256;

std::string formatText(const char* format, va_list args)
{
  std::vector<char> buffer(kFirstBuffer);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (needed < 0) return std::string();
    if (static_cast<size_t>(needed) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(needed));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void board_wake_log(const char* function, int line, const char* format, ...)
{
  SYSTEMTIME now{};
  GetLocalTime(&now);
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  std::FILE* file = std::fopen(board_host_path(kWakeLogPath).c_str(), "ab");
  if (file == nullptr) return;
  std::fprintf(file, "%.2u:%.2u:%.2u.%3.3u %8.8x %s(%d) %s\r\n", now.wHour, now.wMinute, now.wSecond,
               GetTickCount() % 1000, GetCurrentThreadId(), function, line, text.c_str());
  std::fclose(file);
}
