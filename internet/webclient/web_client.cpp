/*
 * Makes libcurl handles with a common set of options and picks their TLS range by the URL's host.
 * The factory passes each option's result through curlEasyCheck, which logs a failure and lets the
 * rest go on, then applies set_best_cipherset if it has a URL, and last installs the TLS info and
 * trace hooks. Cookie file and proxy are read while the handle is made, so a later change of
 * configuration reaches new handles only. GetWebPageExCurlInit builds on the factory to equip a
 * session context, but treats a failure of its own options as an error.
 */
#include "internet/webclient/web_client.h"

#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_trace_mask.h"
#include "platform/clock/clock.h"
#include "platform/curlext/curlext.h"
#include "sound/bassio/curl_safe.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// A const at namespace scope is private to its source file unless declared extern first; the
// header's declaration gives this one its external linkage.
const char kWebDefaultUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1667.0 "
    "Safari/537.36";

namespace {

// RC4 is broken and no longer offered; the order is otherwise the device's.
constexpr const char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-AES128-SHA:AES128-GCM-SHA256:"
    "AES128-SHA:AES128-SHA256:ECDHE-RSA-AES256-SHA:AES256-SHA:AES256-SHA256";
constexpr const char kTls13Suites[] = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384";

bool startsWith(const char* text, const char* prefix)
{
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

// For example, code 28 gives "Timeout was reached (28)".
std::string curlErrorText(int code)
{
  return std::string(curl_easy_strerror(static_cast<CURLcode>(code))) + " (" + std::to_string(code) + ")";
}

// Hands the code back unchanged, so a caller can ignore it, as the factory does, or chain on it,
// as GetWebPageExCurlInit does. With a null log nothing is written.
CURLcode curlEasyCheck(const char* call, CURLcode code, WebLogCallback log, void* logUser)
{
  if (code != CURLE_OK) {
    webLogPrintf(log, logUser, 7, WEB_CP_1251, "curlEasyCheck: '%s' returned '%s'", call ? call : "",
                 curlErrorText(code).c_str());
  }
  return code;
}

bool isSivracatalogHost(const char* url)
{
  if (!url) return false;
  const char* host = nullptr;
  if (startsWith(url, "https://")) {
    host = url + 8;
  } else if (startsWith(url, "http://")) {
    host = url + 7;
  } else {
    return false;
  }
  // A login before the host ("user:password@host") is not the host.
  const size_t authorityLength = strcspn(host, "/?#");
  const char* at = static_cast<const char*>(memrchr(host, '@', authorityLength));
  if (at) host = at + 1;
  // Cutting at ":" drops the port. It has to come after the login is skipped, or
  // "user:password@host" would yield "user".
  const std::string hostText(host, strcspn(host, "/:?#"));
  const std::string domain = catalogHost();
  // Without a configured domain no host may match; an empty one would otherwise equal an empty
  // host and be a suffix of any name ending in a dot.
  if (domain.empty()) return false;
  if (strcasecmp(hostText.c_str(), domain.c_str()) == 0) return true;
  // Requires at least one character before the dot, and keeps the unsigned subtraction below from
  // wrapping around.
  if (hostText.size() <= domain.size() + 1) return false;
  // With the 22-character domain "sivracatalog.localhost", the 26 characters of
  // "api.sivracatalog.localhost" give a tail from position 3, ".sivracatalog.localhost". The
  // leading dot is what tells a subdomain from a name that merely ends in the same letters.
  const std::string tail = hostText.substr(hostText.size() - domain.size() - 1);
  return tail[0] == '.' && strcasecmp(tail.c_str() + 1, domain.c_str()) == 0;
}

CURLcode set_best_cipherset(CURL* handle, const char* url)
{
  if (!handle || !url) return CURLE_BAD_FUNCTION_ARGUMENT;
  const std::string makerHost = serviceHost(eServiceMakerSecond);
  const bool tls12Only =
      isSivracatalogHost(url) || (!makerHost.empty() && startsWith(url, ("https://" + makerHost).c_str()));
  const long lowest = CURL_SSLVERSION_TLSv1_2;
  // libcurl keeps the lowest and the highest version in separate bits of one value, so OR sets
  // both ends of the range.
  CURLcode code = curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                                   tls12Only ? lowest | CURL_SSLVERSION_MAX_TLSv1_2 : lowest | CURL_SSLVERSION_MAX_TLSv1_3);
  if (code != CURLE_OK) return code;
  code = curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers);
  // The list above is set for both ranges, since a peer without TLS 1.3 falls back to 1.2. The 1.3
  // suites have an option of their own and matter only where 1.3 is allowed.
  if (code != CURLE_OK || tls12Only) return code;
  return curl_easy_setopt(handle, CURLOPT_TLS13_CIPHERS, kTls13Suites);
}

namespace {

constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr uint32_t kLowSpeedMs = 30000;
// A host span below this fails a loopback transfer whose peer a loaded test host has not yet
// scheduled (seen at 1.5 s): the bounds are scaled down for tests, never below this.
constexpr long kLeastHostMs = 4000;

long hostMs(uint32_t programMs)
{
  return webHostMs(programMs, kLeastHostMs);
}

}  // namespace

// The cast drops fractions of a millisecond before the floor is applied. If 30000 ms of program
// time took 1000 ms on the host, a floor of 4000 would give 4000.
long webHostMs(uint32_t programMs, long least)
{
  const auto host = std::chrono::duration_cast<std::chrono::milliseconds>(clock_host_duration(programMs)).count();
  return std::max<long>(static_cast<long>(host), least);
}

// Leaves CURLOPT_TIMEOUT alone: a handle made with a non-zero timeout still ends at that total, so
// a transfer of open length needs one made with 0.
void webBoundTransfer(CURL* handle, long connectSeconds)
{
  // Replaces the factory's 60 s connect limit, as libcurl uses whichever of the two options was
  // set last. The product is computed in 32 bits, so connectSeconds must lie between 0 and
  // 4294967.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, hostMs(static_cast<uint32_t>(connectSeconds) * 1000));
  // The limit works only together with the time set below, which is rounded up to whole seconds:
  // 4000 ms gives 4, 4001 ms gives 5.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  // libcurl counts the low-speed span in whole seconds.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (hostMs(kLowSpeedMs) + 999) / 1000));
}

// A raw handle returns before any option, so it has neither the TLS choice nor the trace hooks.
// The URL may be null, in which case the caller sets it, and the TLS range, later.
CURL* curlEasyInitEx(const char* url, long timeoutSeconds, const char* userAgent, bool raw, WebLogCallback log,
                     void* logUser, eWebCookies cookies)
{
  CURL* curl_handle = curl_easy_init();
  if (!curl_handle || raw) return curl_handle;
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_URL, url)", curl_easy_setopt(curl_handle, CURLOPT_URL, url),
                log, logUser);
  const char* agent = userAgent && *userAgent ? userAgent : kWebDefaultUserAgent;
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_USERAGENT, agent)",
                curl_easy_setopt(curl_handle, CURLOPT_USERAGENT, agent), log, logUser);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_FOLLOWLOCATION, 1L)",
                curl_easy_setopt(curl_handle, CURLOPT_FOLLOWLOCATION, 1L), log, logUser);
  // Peers and host names are always verified; the safe options are set in one place.
  curl_set_safe_options(curl_handle);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4)",
                curl_easy_setopt(curl_handle, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4), log, logUser);
  // NPN is off as well: libcurl since 7.86 no longer speaks it, so there is nothing to switch off.
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_SSL_ENABLE_ALPN, 0L)",
                curl_easy_setopt(curl_handle, CURLOPT_SSL_ENABLE_ALPN, 0L), log, logUser);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1)",
                curl_easy_setopt(curl_handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1), log, logUser);
  // Counts separately from the total time: with a timeout of 30 the total ends a hanging connect
  // first, with 0 this limit does.
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_CONNECTTIMEOUT, 60L)",
                curl_easy_setopt(curl_handle, CURLOPT_CONNECTTIMEOUT, 60L), log, logUser);
  if (cookies == eWebCookiesMemory) {
    // An empty file name starts libcurl's cookie engine without reading or writing any file.
    curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_COOKIEFILE, \"\")",
                  curl_easy_setopt(curl_handle, CURLOPT_COOKIEFILE, ""), log, logUser);
  } else if (const std::string cookieFile = webCookieHostFile(); !cookieFile.empty()) {
    // libcurl copies string options, so the local path may go out of scope after the call. With no
    // file configured neither branch runs, and the cookie engine is not started here.
    curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_COOKIEFILE, g_svr_cookie_file)",
                  curl_easy_setopt(curl_handle, CURLOPT_COOKIEFILE, cookieFile.c_str()), log, logUser);
    // The jar is written when the handle is cleaned up; the line above only reads the file.
    curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_COOKIEJAR, g_svr_cookie_file)",
                  curl_easy_setopt(curl_handle, CURLOPT_COOKIEJAR, cookieFile.c_str()), log, logUser);
  }
  // 0 keeps libcurl's default of no total limit.
  if (timeoutSeconds != 0) {
    curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_TIMEOUT, timeout)",
                  curl_easy_setopt(curl_handle, CURLOPT_TIMEOUT, timeoutSeconds), log, logUser);
  }
  if (const std::string proxy = webProxy(); !proxy.empty()) {
    curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_PROXY, g_svr_proxy_common)",
                  curl_easy_setopt(curl_handle, CURLOPT_PROXY, proxy.c_str()), log, logUser);
  }
  if (url && *url) {
    curlEasyCheck("set_best_cipherset(curl_handle, url)", set_best_cipherset(curl_handle, url), log, logUser);
  }
  curlEasyCheck("curl_tls_info_install(curl_handle)", curl_tls_info_install(curl_handle), log, logUser);
  // A trace callback has to be set before this point; the trace test expects a handle made without
  // one to stay silent afterwards.
  curlEasyCheck("curl_sdlog_install(curl_handle)", curl_sdlog_install(curl_handle), log, logUser);
  return curl_handle;
}

bool GetWebPageExCurlInit(SivracatalogApiContext& context, eWebCookies cookies)
{
  context.releaseHandle();
  context.cancelled = 0;
  // No URL is known yet, so the TLS range for a host is still to be chosen with
  // set_best_cipherset. Option failures go to the debug output, not to the context's own log
  // callback.
  context.curl_handle = curlEasyInitEx(nullptr, 60, nullptr, false, webLogToDebugOutput, nullptr, cookies);
  CURL* curl_handle = context.curl_handle;
  if (!curl_handle) return false;
  WebLogCallback log = webLogToDebugOutput;
  const long verbose = context.verbose ? 1L : 0L;
  // The chain stops at the first failure and leaves the later options unset. Progress is switched
  // on because libcurl calls a progress callback only then. Verbose 0 would silence libcurl's
  // debug callback, so the trace is installed again after the chain.
  if (curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_VERBOSE, verbose)",
                    curl_easy_setopt(curl_handle, CURLOPT_VERBOSE, verbose), log, nullptr) != CURLE_OK ||
      curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_NOPROGRESS, 0L)",
                    curl_easy_setopt(curl_handle, CURLOPT_NOPROGRESS, 0L), log, nullptr) != CURLE_OK ||
      curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_TIMEOUT, 60L)",
                    curl_easy_setopt(curl_handle, CURLOPT_TIMEOUT, 60L), log, nullptr) != CURLE_OK ||
      curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_TCP_KEEPALIVE, 1L)",
                    curl_easy_setopt(curl_handle, CURLOPT_TCP_KEEPALIVE, 1L), log, nullptr) != CURLE_OK ||
      curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_TCP_KEEPIDLE, 120L)",
                    curl_easy_setopt(curl_handle, CURLOPT_TCP_KEEPIDLE, 120L), log, nullptr) != CURLE_OK) {
    return false;
  }
  // The program's libcurl trace stays on whatever the context's verbose flag says.
  curl_sdlog_install(curl_handle);
  return true;
}
