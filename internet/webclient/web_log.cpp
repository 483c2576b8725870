/*
 * Formats the web client's log lines, masks URL logins and the calling thread's secret, and passes
 * the result to a callback and the debug output. webLogToDebugOutput and webLogToProgram are
 * ready-made callbacks that forward text as it comes, so masking happens only on the way through
 * webLogPrintf.
 */
#include "internet/webclient/web_log.h"

#include "app/log/sdlog_sinks.h"
#include "app/text/cp1251_convert.h"
#include "app/text/debug_output.h"
#include "internet/webclient/web_trace_mask.h"
#include "platform/curlext/curlext.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

thread_local std::string t_secret;

}  // namespace

// The secret is handed on for libcurl's trace too, so both kinds of line mask the same text. It
// holds for the calling thread only; null clears it.
void webLogSetThreadSecret(const char* secret)
{
  t_secret = secret ? secret : "";
  curl_sdlog_set_thread_secret(secret);
}

void webLogPrintf(WebLogCallback log, void* user, int priority, unsigned codePage, const char* format, ...)
{
  if (!log) return;
  size_t capacity = 128;
  std::unique_ptr<char, decltype(&free)> buffer(nullptr, &free);
  for (;;) {
    buffer.reset(static_cast<char*>(malloc(capacity)));
    if (!buffer) {
      log(1, codePage, "<lowmemory>", user);
      return;
    }
    // Restarted on each pass, because vsnprintf uses the argument list up.
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer.get(), capacity, format, args);
    va_end(args);
    if (length < 0) {
      log(1, codePage, "<lowmemory>", user);
      return;
    }
    // vsnprintf returns the length without the terminator, so 127 characters fit into 128 bytes
    // and 128 do not. A line of 300 takes three passes: 128, 256, 512.
    if (static_cast<size_t>(length) < capacity) break;
    capacity *= 2;
  }
  // Lines name URLs, which may carry a login, and the thread's secret may sit in a path.
  const std::string masked = webMaskSecret(webMaskUrlLogins(buffer.get()), t_secret);
  // The text lives only until this function returns; a callback that keeps it must copy it.
  log(priority, codePage, masked.c_str(), user);
  debug_output_printf(codePage, false, "%s\r\n", masked.c_str());
}

void webLogToDebugOutput(int, unsigned codePage, const char* text, void*)
{
  debug_output_printf(codePage, false, "%s", text ? text : "");
}

void webLogToProgram(int priority, unsigned codePage, const char* text, void*)
{
  sdlog_callback(priority, codePage, text ? text : "");
}

// The limit counts bytes of the text alone; the note comes on top. 5000 bytes with a limit of 1000
// give the first 1000 and a note ending in "5000)".
std::string webLogCut(const std::string& text, size_t limit, unsigned codePage)
{
  if (text.size() <= limit) return text;
  std::string phrase = "for reference. Output truncated, original length";
  if (codePage != WEB_CP_UTF8) phrase = utf8_to_cp1251_str(phrase);
  return text.substr(0, limit) + " (" + phrase + " " + std::to_string(text.size()) + ")";
}
