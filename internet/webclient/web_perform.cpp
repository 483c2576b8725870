// The perform wrapper: cookie bookkeeping around the transfer and its diagnostic trace.
#include "internet/webclient/cookie_snapshot.h"
#include "internet/webclient/esp_stats.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_trace_mask.h"
#include "platform/curlext/curlext.h"

#include <chrono>
#include <cinttypes>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kEspStatsRequest = 2;

struct DebugTraceContext {
  WebLogCallback log;
  void* logUser;
  CURL* handle;
  bool verbose;
  std::chrono::steady_clock::time_point start;
  unsigned long firstHeaderTick = 0;
  unsigned long tlsTick = 0;
  bool firstHeaderSeen = false;
  bool tlsSeen = false;

  unsigned long sinceStart() const
  {
    return static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
};

std::string trimmed(const char* data, size_t size)
{
  std::string text(data, size);
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

int64_t microsToMs(CURL* handle, CURLINFO info)
{
  curl_off_t value = 0;
  if (curl_easy_getinfo(handle, info, &value) != CURLE_OK) return 0;
  return static_cast<int64_t>(value / 1000);
}

void logTimingMs(CURL* handle, const char* tag, WebLogCallback log, void* logUser)
{
  const int64_t dns = microsToMs(handle, CURLINFO_NAMELOOKUP_TIME_T);
  const int64_t tcp = microsToMs(handle, CURLINFO_CONNECT_TIME_T);
  const int64_t tls = microsToMs(handle, CURLINFO_APPCONNECT_TIME_T);
  const int64_t pre = microsToMs(handle, CURLINFO_PRETRANSFER_TIME_T);
  const int64_t first = microsToMs(handle, CURLINFO_STARTTRANSFER_TIME_T);
  const int64_t total = microsToMs(handle, CURLINFO_TOTAL_TIME_T);
  const int64_t tlsOnly = tls > tcp ? tls - tcp : 0;
  const int64_t serverWait = first > pre ? first - pre : 0;
  webLogPrintf(log, logUser, 7, WEB_CP_1251,
               "curl: timing_ms[%s] dns=%" PRId64 " tcp=%" PRId64 " tls=%" PRId64 " pre=%" PRId64 " first=%" PRId64
               " total=%" PRId64 " tls_only=%" PRId64 " server_wait=%" PRId64,
               tag && *tag ? tag : "-", dns, tcp, tls, pre, first, total, tlsOnly, serverWait);
}

double seconds(CURL* handle, CURLINFO info)
{
  double value = 0;
  return curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : 0;
}

void logTransferResult(CURL* handle, CURLcode code, WebLogCallback log, void* logUser)
{
  long status = 0;
  long osErrno = 0;
  long sslVerify = 0;
  const char* url = nullptr;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
  curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &sslVerify);
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
  webLogPrintf(log, logUser, code != CURLE_OK ? 1 : 7, WEB_CP_1251,
               "curl: result %s http=%ld os_errno=%ld ssl_verify=%ld url=%s", curlErrorText(code).c_str(), status,
               osErrno, sslVerify, url ? url : "");
  webLogPrintf(log, logUser, 7, WEB_CP_1251,
               "curl: timings dns=%.3f connect=%.3f tls=%.3f pre=%.3f first=%.3f total=%.3f",
               seconds(handle, CURLINFO_NAMELOOKUP_TIME), seconds(handle, CURLINFO_CONNECT_TIME),
               seconds(handle, CURLINFO_APPCONNECT_TIME), seconds(handle, CURLINFO_PRETRANSFER_TIME),
               seconds(handle, CURLINFO_STARTTRANSFER_TIME), seconds(handle, CURLINFO_TOTAL_TIME));
  logTimingMs(handle, "perform_done", log, logUser);
}

void logRemote(CURL* handle, WebLogCallback log, void* logUser)
{
  const char* ip = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip || !*ip) return;
  long port = 0;
  if (curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK) {
    webLogPrintf(log, logUser, 7, WEB_CP_1251, "curl: remote %s:%ld", ip, port);
  } else {
    webLogPrintf(log, logUser, 7, WEB_CP_1251, "curl: remote %s", ip);
  }
}

int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
  DebugTraceContext& trace = *static_cast<DebugTraceContext*>(user);
  switch (type) {
  case CURLINFO_TEXT: {
    const std::string text = trimmed(data, size);
    if (text.empty()) break;
    webLogPrintf(trace.log, trace.logUser, 7, WEB_CP_1251, "curl: info %s", webMaskInfoText(text).c_str());
    if (!trace.tlsSeen && text.find("SSL connection using") != std::string::npos) {
      trace.tlsSeen = true;
      trace.tlsTick = trace.sinceStart();
      webLogPrintf(trace.log, trace.logUser, 7, WEB_CP_1251, "curl: tls event after %lu ms", trace.tlsTick);
      logTimingMs(trace.handle, "tls_event", trace.log, trace.logUser);
    }
    break;
  }
  case CURLINFO_HEADER_IN: {
    if (!trace.firstHeaderSeen) {
      trace.firstHeaderSeen = true;
      trace.firstHeaderTick = trace.sinceStart();
      webLogPrintf(trace.log, trace.logUser, 7, WEB_CP_1251, "curl: first header after %lu ms", trace.firstHeaderTick);
      logTimingMs(trace.handle, "first_header", trace.log, trace.logUser);
    }
    const std::string text = trimmed(data, size);
    if (!text.empty()) {
      webLogPrintf(trace.log, trace.logUser, 7, WEB_CP_1251, "Header in: %s", webMaskHeaderLine(text).c_str());
    }
    break;
  }
  case CURLINFO_HEADER_OUT: {
    size_t start = 0;
    while (start < size) {
      const char* end = static_cast<const char*>(memchr(data + start, '\n', size - start));
      const size_t length = end ? static_cast<size_t>(end - (data + start)) : size - start;
      const std::string line = trimmed(data + start, length);
      if (!line.empty()) {
        webLogPrintf(trace.log, trace.logUser, 7, WEB_CP_1251, "Header out: %s", webMaskHeaderLine(line).c_str());
      }
      start += length + 1;
    }
    break;
  }
  case CURLINFO_DATA_IN:
  case CURLINFO_DATA_OUT:
  case CURLINFO_SSL_DATA_IN:
  case CURLINFO_SSL_DATA_OUT: {
    if (!trace.verbose) break;
    const char* what = type == CURLINFO_DATA_IN    ? "data in"
                       : type == CURLINFO_DATA_OUT ? "data out"
                       : type == CURLINFO_SSL_DATA_IN ? "ssl data in"
                                                      : "ssl data out";
    webLogPrintf(trace.log, trace.logUser, 7, WEB_CP_1251, "curl: %s %lu bytes", what, static_cast<unsigned long>(size));
    break;
  }
  default:
    break;
  }
  return 0;
}

bool sameCookie(const CookieEntry& a, const CookieEntry& b)
{
  return strcmp(a.name, b.name) == 0 && strcmp(a.value, b.value) == 0;
}

void logCookieChanges(const CookieSnapshot& before, const CookieSnapshot& after, WebLogCallback log, void* logUser)
{
  for (int i = 0; i < before.count; ++i) {
    webLogPrintf(log, logUser, 7, WEB_CP_1251, "Cookie sent %s",
                 webMaskedCookie(before.entries[i].name, before.entries[i].value).c_str());
  }
  for (int i = 0; i < after.count; ++i) {
    bool known = false;
    for (int j = 0; j < before.count && !known; ++j) known = sameCookie(after.entries[i], before.entries[j]);
    if (!known) {
      webLogPrintf(log, logUser, 7, WEB_CP_1251, "Cookie received: %s\n",
                   webMaskedCookie(after.entries[i].name, after.entries[i].value).c_str());
    }
  }
}

// After a traced transfer the handle goes back to the program's libcurl trace, or to none.
void removeDebugCallback(CURL* handle)
{
  curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, nullptr);
  curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  curl_sdlog_install(handle);
}

}  // namespace

CURLcode SivracatalogEasyPerform(const char* tag, CURL* handle, bool verbose, WebLogCallback log, void* logUser)
{
  if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
  const char* tagText = tag ? tag : "";
  webLogPrintf(log, logUser, 7, WEB_CP_1251, "%s+: %s", "SivracatalogEasyPerform", tagText);
  CURLcode code;
  if (curl_easy_setopt(handle, CURLOPT_COOKIELIST, "RELOAD") != CURLE_OK) {
    webLogPrintf(log, logUser, 1, WEB_CP_1251, "%s: no cookies!", "SivracatalogEasyPerform");
    code = curl_easy_perform(handle);
    logTransferResult(handle, code, log, logUser);
    logRemote(handle, log, logUser);
    logEspDriverStats(log, logUser, kEspStatsRequest);
  } else {
    auto before = std::make_unique<CookieSnapshot>();
    auto after = std::make_unique<CookieSnapshot>();
    readCookieSnapshot(handle, *before);
    DebugTraceContext trace{log, logUser, handle, verbose, {}};
    const bool traced = verbose && log;
    if (traced) {
      curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
      curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, DebugCallback);
      curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &trace);
    }
    trace.start = std::chrono::steady_clock::now();
    code = curl_easy_perform(handle);
    logTransferResult(handle, code, log, logUser);
    logRemote(handle, log, logUser);
    logEspDriverStats(log, logUser, kEspStatsRequest);
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, "FLUSH");
    if (traced) removeDebugCallback(handle);
    readCookieSnapshot(handle, *after);
    logCookieChanges(*before, *after, log, logUser);
  }
  webLogPrintf(log, logUser, 7, WEB_CP_1251, "%s-", "SivracatalogEasyPerform");
  return code;
}
