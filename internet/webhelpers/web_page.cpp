// GetWebPage: a page into a string with the connection failures spoken and a Stop-key break.
#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_sinks.h"
#include "app/text/cu_convert.h"
#include "app/text/url_redact.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_answer.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_memory.h"
#include "internet/webhelpers/web_strings.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/cWaitSound.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kDefaultHardwareFamily = 301;
constexpr unsigned kVersionMinor = 1;
constexpr unsigned kVersionBuild = 4901;

// Aborts while the keyboard layer's latest key is Stop; the key stays for the caller.
int webPageStopCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  return kbd_pending_key() == eScanStop ? 1 : 0;
}

// The URL is the catalogue itself over the secure scheme: "https://" and its host, then the
// end, a port, a path or a query.
bool isSecureCatalogUrl(const std::string& url)
{
  const std::string host = catalogHost();
  constexpr size_t kScheme = sizeof("https://") - 1;
  if (host.empty() || url.compare(0, kScheme, "https://") != 0) return false;
  if (url.size() < kScheme + host.size() || strncasecmp(url.c_str() + kScheme, host.c_str(), host.size()) != 0)
    return false;
  const char next = url.size() > kScheme + host.size() ? url[kScheme + host.size()] : '\0';
  return next == '\0' || next == '/' || next == ':' || next == '?';
}

std::string versionHeader()
{
  uint16_t board = 0;
  const unsigned family = cBoardCtl::getCachedHardware(&board, nullptr) ? board : kDefaultHardwareFamily;
  char line[64];
  std::snprintf(line, sizeof line, "Vocamor-Ver: %3.3u%3.3u%u", family, kVersionMinor, kVersionBuild);
  return line;
}

void sayConnectionFailure(const std::string& url, int code)
{
  const std::string host = catalogHost();
  const bool catalog = !host.empty() && url.find(host) != std::string::npos;
  cComplexPhrase phrase(0);
  phrase.appendMessage(catalog ? "MSGID_COULDNOT_CONNECT_SIVRACAT" : "MSGID_COULDNOT_CONNECT");
  phrase.appendCurlError(code);
  phrase.appendPause();
  phrase.appendMessage("MSGID_TRY_AGAIN");
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

size_t webMemoryWriteCallback(char* data, size_t size, size_t count, void* user)
{
  auto* memory = static_cast<sWebMemory*>(user);
  const size_t bytes = size * count;
  if (memory->bytes.size() + bytes > WEB_BODY_LIMIT) return 0;
  memory->bytes.append(data, bytes);
  return bytes;
}

std::string GetWebPage(std::string& body, const std::string& url, const std::string& userAgent, long& status,
                       std::string headerLines, long timeoutSeconds)
{
  static const char kTag[] = "GetWebPage";
  const std::string shown = redact_url(url);
  sdlog_message("%s+, %s", kTag, shown.c_str());
  cWaitSound waitSound(0, true);
  body.clear();
  status = 0;

  sWebMemory memory;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* handle = curlEasyInitEx(url.c_str(), timeoutSeconds, userAgent.empty() ? kWebDefaultUserAgent : userAgent.c_str(),
                                false, webLogToProgram, nullptr);
  WEB_SETOPT(handle, CURLOPT_WRITEFUNCTION, webMemoryWriteCallback, "WriteMemoryCallback");
  WEB_SETOPT(handle, CURLOPT_WRITEDATA, &memory, "&chunk");
  WEB_SETOPT(handle, CURLOPT_ERRORBUFFER, errorBuffer, "error_buffer");
  WEB_SETOPT(handle, CURLOPT_XFERINFOFUNCTION, webPageStopCheck, "webPageStopCheck");
  WEB_SETOPT(handle, CURLOPT_NOPROGRESS, 0L, "0L");
  // Compressed answers are unpacked; a body that does not unpack fails the transfer, and is
  // said, like any other transfer error.
  WEB_SETOPT(handle, CURLOPT_ACCEPT_ENCODING, "", "\"\"");

  curl_slist* headers = nullptr;
  if (!headerLines.empty()) {
    for (const std::string& line : splitString(headerLines, '\n')) {
      // Cookie and Authorization values stay off the console.
      std::printf("%s\n", sdlog_redact_secrets(line).c_str());
      headers = curl_slist_append(headers, line.c_str());
    }
  }
  if (isSecureCatalogUrl(url)) headers = curl_slist_append(headers, versionHeader().c_str());
  if (headers != nullptr) WEB_SETOPT(handle, CURLOPT_HTTPHEADER, headers, "headers");
  sdlog_message("%s: GET %s", kTag, shown.c_str());

  // Without a handle the transfer fails as every option did.
  const CURLcode code = handle != nullptr ? SivracatalogEasyPerform(shown.c_str(), handle, false, webLogToProgram, nullptr)
                                          : CURLE_BAD_FUNCTION_ARGUMENT;
  if (handle != nullptr) curlLogTlsInfo(handle, code, "WebClient");
  waitSound.stop(true);

  if (code != CURLE_OK && code != CURLE_ABORTED_BY_CALLBACK) {
    sdlog_error("GetWebPage(%s) failed, curl_easy_perform() has returned error '%s'. error_buffer: '%s'", shown.c_str(),
                curl_easy_strerror(code), errorBuffer);
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
    memory.bytes.clear();
    sayConnectionFailure(url, code);
  } else if (code == CURLE_OK) {
    status = webReadAnswer(handle, true).status;
  }

  curl_slist_free_all(headers);
  if (handle != nullptr) curl_easy_cleanup(handle);
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    sdlog_message("%s \xee\xf2\xec\xe5\xed\xe5\xed\xee \xef\xee\xeb\xfc\xe7\xee\xe2\xe0\xf2\xe5\xeb\xe5\xec", kTag);
    // The Stop key that broke the transfer still waits; it must not cut the prompt short.
    SayMessage("MSGID_CANCELLED_1", false);
  }
  if (!memory.bytes.empty()) {
    body = memory.bytes;
    sdlog_message("%s: body %s", kTag, utf8_for_log(body).c_str());
  }
  if (code == CURLE_OK && status != 200 && status != 206) sdlog_error("%s: %s", kTag, shown.c_str());
  sdlog_message("%s-", kTag);
  return body;
}

std::string GetWebPageDefault(std::string& body, const std::string& url, long& status, const std::string& headerLines)
{
  return GetWebPage(body, url, kWebDefaultUserAgent, status, headerLines, 30);
}
