/*
 * Builds one text record per reported failure and appends it to ERROR.LOG. sdlog_error_log packs
 * its arguments for sdlog_error_log_v, which formats the message and captures the stack, then
 * takes g_errorLogLock. Under that lock recordText composes the whole record and appendRecord
 * writes it, so records from different threads do not mix.
 */
#include "app/log/sdlog_error_log.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/crash_exception.h"
#include "app/log/crash_proc.h"
#include "app/log/log_paths.h"
#include "app/text/text_format.h"
#include "app/win32any/file_io.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"

#include <cstdio>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex g_errorLogLock;
bool g_firstRecordWritten = false;

// The caller holds g_errorLogLock, since g_firstRecordWritten decides whether the separator line
// opens the record.
std::string recordText(const char* function, const char* file, unsigned line, const std::string& message,
                       void* const* frames, int frameCount)
{
  std::string text;
  if (!g_firstRecordWritten) text += "==============================\r\n";
  const DWORD thread = GetCurrentThreadId();
  text += string_printf("FILE:LINE\t%s:%u\r\nFUNCTION:\t%s\r\nTHREAD ID:\t0x%8.8x", file, line, function,
                        static_cast<unsigned>(thread));
  if (thread == MyLoggerBase::instance().mainThreadId()) text += " (main)";
  cCrashChars upTime;
  crash_uptime_text(GetTickCount(), upTime);
  text += "\r\nSYSTEM UP TIME\t";
  text += upTime.c_str();
  SYSTEMTIME now;
  GetLocalTime(&now);
  text += "\r\nSYSTEM TIME:\t";
  text += string_printf("%.2u:%.2u:%.2u.%3.3u", now.wHour, now.wMinute, now.wSecond,
                        static_cast<unsigned>(GetTickCount() % 1000));
  text += "\r\nMESSAGE:\t";
  text += message;
  // The first two addresses are the logging's own.
  if (frameCount > 0) {
    text += "\r\nSTACK:";
    for (int i = 2; i < frameCount; ++i) {
      text += string_printf("\r\n0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i])));
    }
  }
  text += "\r\n\r\n";
  return text;
}

void appendRecord(const std::string& text)
{
  create_dir_tree_a("/Internal Card/RUNTIME", false, eIoReportSilent, false);
  create_dir_tree_a(kLogsFolder, false, eIoReportSilent, false);
  std::string host;
  if (!io_host_path(std::string(kLogsFolder) + "\\ERROR.LOG", host)) return;
  // Opened without truncation, so earlier records stay; the seek below moves to their end.
  const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::lseek(fd, 0, SEEK_END);
  crash_write_all(fd, text.data(), text.size());
  ::close(fd);
  // Set only once the file could be opened. If a path or open failure loses the first record, the
  // next one still begins with the separator.
  g_firstRecordWritten = true;
}

}  // namespace

// Neither function may be inlined: recordText skips exactly two addresses, which are these two
// functions when the call comes through sdlog_error_log.
__attribute__((noinline)) void sdlog_error_log_v(const char* function, const char* file, unsigned line,
                                                 const char* fmt, va_list args)
{
  // 8192 characters and the terminator.
  char message[8193];
  if (std::vsnprintf(message, sizeof message, fmt, args) < 0) message[0] = '\0';
  void* frames[100];
  const int frameCount = ::backtrace(frames, 100);
  // Taken only now, because formatting and the backtrace use just this thread's own data.
  std::lock_guard<std::mutex> guard(g_errorLogLock);
  appendRecord(recordText(function, file, line, message, frames, frameCount));
}

__attribute__((noinline)) void sdlog_error_log(const char* function, const char* file, unsigned line,
                                               const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  sdlog_error_log_v(function, file, line, fmt, args);
  va_end(args);
}
