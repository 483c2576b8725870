#include "app/main/wake_log.h"

#include "app/log/log_millis.h"
#include "app/text/text_format.h"
#include "app/win32any/file_io.h"
#include "platform/wince/systime.h"
#include "platform/wince/threads.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kWakeLogPath = "/Internal Card/RUNTIME/LOGS/wake.log";

// Tick milliseconds at which the local second last changed, so that the printed
// milliseconds follow the clock's seconds rather than the tick's.
unsigned g_millisOffset = 0;

// Opens, appends and closes for every line, so a line survives a crash or a power cut.
void appendLine(const std::string& line)
{
  std::string hostPath;
  if (!io_host_path(kWakeLogPath, hostPath)) return;
  FILE* file = std::fopen(hostPath.c_str(), "ab");
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace

void GLog_start()
{
  g_millisOffset = log_millisecond_offset();
  GLog_printf("GLog_start", 52, "Log file opended");
}

void GLog_printf(const char* function, int line, const char* format, ...)
{
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const unsigned millis = log_millis_in_second(g_millisOffset);

  const std::string prefix =
      string_printf("%.2u:%.2u:%.2u.%3.3u %8.8x %s(%d) ", unsigned(now.wHour), unsigned(now.wMinute),
                    unsigned(now.wSecond), millis, unsigned(GetCurrentThreadId()), function ? function : "", line);

  va_list args;
  va_start(args, format);
  const std::string text = format ? string_vprintf(format, args) : std::string();
  va_end(args);

  appendLine(prefix + text + "\r\n");
}
