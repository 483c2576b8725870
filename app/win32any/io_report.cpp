/*
 * Speaks and logs failed file operations. The thread's last error is looked up in the error table,
 * its code goes through the report mode to the sound hooks, and the log lines are written with the
 * path. The speaking step can also be called alone with a code already known.
 */
#include "app/win32any/io_report.h"

#include "app/hooks/sound_hooks.h"
#include "app/log/sdlog.h"
#include "app/text/codepage.h"
#include "app/win32any/host_error.h"
#include "platform/wince/lasterror.h"

#include <string>
#include <vector>

namespace {

// The host's description of the errno behind the number when the layer's last host call set
// it; otherwise the table row's text, so that the layer's own refusals are named too.
// Characters outside Windows-1251 become ".".
std::string systemErrorText(DWORD win32Error)
{
  // The host's text is preferred because it is more specific than the table row. A number with
  // neither yields an empty string, which makes the caller log the shorter line.
  const char* text = io_host_error_text(win32Error);
  if (text == nullptr) {
    int code = eIoUnknown;
    win32_error_lookup(win32Error, &code, &text, nullptr);
    if (code == eIoUnknown) return std::string();
  }
  std::wstring wide = cu_utf8_to_unicode(text);
  std::vector<char> bytes(wide.size() + 1);
  wide_to_cp1251_n(wide.c_str(), bytes.data(), wide.size() + 1);
  return std::string(bytes.data());
}

}  // namespace

void io_say_error(int code, int reportMode)
{
  if (!io_mode_speaks(code, reportMode)) return;
  sound_hook_say(io_message_id(code), false);
  sdlog_assert_failed("win32any\\file_io", 196, "0");
}

int io_report_win32_error(const char* path, int reportMode, int* code, const char* function,
                          bool log)
{
  // Read before anything else, since the logging and speaking below could change the thread's last
  // error.
  const DWORD error = GetLastError();
  if (log) sdlog_error("win32 error %lu, path `%s`", static_cast<unsigned long>(error), path);
  int resultCode = eIoUnknown;
  const int resultClass = win32_error_lookup(error, &resultCode, nullptr, nullptr);
  // Classes 0 and -1 are both offered for speech; the report mode makes the final choice. Success
  // stays silent.
  if (resultClass < 1) io_say_error(resultCode, reportMode);
  if (code != nullptr) *code = resultCode;
  if (log) {
    const std::string text = systemErrorText(error);
    if (!text.empty()) {
      sdlog_error("IO error: on path '%s' function %s failed with win32 code %lu ('%s')", path,
                  function, static_cast<unsigned long>(error), text.c_str());
    } else {
      sdlog_error("%s: WIN32 error %lu on path '%s'", function, static_cast<unsigned long>(error),
                  path);
    }
  }
  return resultClass;
}
