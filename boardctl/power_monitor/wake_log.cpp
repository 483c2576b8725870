// The wake-log writer.
#include "boardctl/power_monitor/wake_log.h"

#include "boardctl/boardctl/board_paths.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"
#include "platform/wince/systime.h"
#include "platform/wince/threads.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// A device path; board_host_path maps it to the host's file system.
constexpr const char* kWakeLogPath = "\\Internal Card\\RUNTIME\\LOGS\\wake.log";

}  // namespace

void board_wake_log(const char* function, int line, const char* format, ...)
{
  SYSTEMTIME now{};
  GetLocalTime(&now);
  va_list args;
  va_start(args, format);
  const std::string text = log_vformat(format, args);
  va_end(args);
  // Binary append keeps the "\r\n" as written and adds to the lines already there.
  std::FILE* file = std::fopen(board_host_path(kWakeLogPath).c_str(), "ab");
  if (file == nullptr) return;
  // The three digits after the point come from the tick counter and not from `now`: 12045 ticks
  // print as 045.
  std::fprintf(file, "%.2u:%.2u:%.2u.%3.3u %8.8x %s(%d) %s\r\n", now.wHour, now.wMinute, now.wSecond,
               GetTickCount() % 1000, GetCurrentThreadId(), function, line, text.c_str());
  std::fclose(file);
}
