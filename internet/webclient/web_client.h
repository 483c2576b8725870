// The program's HTTP and HTTPS client over libcurl: the handle factory with the house options
// (every handle verifies peers and host names), the TLS choice by host, the perform wrapper
// that keeps the cookie file in step and traces each transfer, and requests on a session
// context.
#pragma once

#include "internet/webclient/web_config.h"
#include "internet/webclient/web_log.h"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The user agent of handles made without one.
extern const char kWebDefaultUserAgent[];

// The most bytes a request reads into memory; more ends the transfer with CURLE_WRITE_ERROR.
constexpr size_t WEB_BODY_LIMIT = 32u * 1024 * 1024;

// Progress: (user, bytes to download, downloaded, to upload, uploaded); non-zero aborts.
using WebProgressCallback = int (*)(void* user, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
// Received data: (user, bytes, count); 0 aborts the transfer.
using WebDataCallback = int (*)(void* user, const char* data, size_t count);

// The web session of one owner (an internet menu node). Copyable: a copy takes every field but
// the handle (two owners of one handle would release it twice); it is given its own with
// GetWebPageExCurlInit before it makes requests. The destructor releases a handle still held.
struct SivracatalogApiContext {
  std::string pageUrl;  // the URL the owner works on; the tag of its perform lines
  std::string token;    // the catalogue service's session token; empty: none yet
  WebLogCallback logCallback = nullptr;
  void* logUser = nullptr;
  unsigned char verbose = 0;  // log post fields, every received header and the body
  WebProgressCallback progressCallback = nullptr;
  WebDataCallback dataCallback = nullptr;
  void* callbackWord1 = nullptr;  // kept for owners; the web client does not use them
  void* callbackWord2 = nullptr;
  void* callbackUser = nullptr;  // passed to the progress and data callbacks
  unsigned char cancelled = 0;   // a request of this context was aborted by a callback
  CURL* curl_handle = nullptr;   // owned while set
  void* ownerWord = nullptr;

  SivracatalogApiContext() = default;
  SivracatalogApiContext(const SivracatalogApiContext& other);
  SivracatalogApiContext& operator=(const SivracatalogApiContext& other);
  // A move takes the handle along.
  SivracatalogApiContext(SivracatalogApiContext&& other) noexcept;
  SivracatalogApiContext& operator=(SivracatalogApiContext&& other) noexcept;
  ~SivracatalogApiContext();

  // Releases the handle, if any.
  void releaseHandle();

  // A GET of pageUrl on the context's handle, which the caller made (curlEasyInitEx of the
  // page URL, 30 s, default agent) and releases; true for status 200 or 206.
  bool GetWebPage(int& curlResult, long& httpStatus, std::string& contentType, std::string& body,
                  long timeoutSeconds);
};

struct WebPageRequest {
  enum eType { eNormal = 0, eHead = 1, eHeadersOnly = 2 };
  std::string PageUrl;
  std::vector<std::string> headers;           // complete lines: "Name: value"
  std::map<std::string, std::string> params;  // sent URL-encoded as the body
  std::string body;                           // raw start of the post body
  int type = eNormal;
};

struct WebPageResponse {
  int curlResult = 0;
  long httpStatus = 0;
  int64_t contentLength = -1;
  std::string contentType;
  std::map<std::string, std::string> headers;  // a later header of one name replaces the earlier
  std::string bodyBase64;                      // base64url without padding
  std::string body;
  std::string errorText;

  void reset();
};

// How a handle keeps cookies: the configured cookie file, or a store in memory that lives and
// dies with the handle (requests another service asks for).
enum eWebCookies { eWebCookiesFile, eWebCookiesMemory };

// A handle with the house options (null when libcurl cannot make one); with `raw` without
// options. A failing option is logged and skipped. The caller owns the handle.
CURL* curlEasyInitEx(const char* url, long timeoutSeconds, const char* userAgent, bool raw, WebLogCallback log,
                     void* logUser, eWebCookies cookies = eWebCookiesFile);

// Bounds a transfer of unbounded length by its progress rather than its total time: a connect
// that takes longer than `connectSeconds`, or less than 1 KiB a second for 30 s, ends it with
// CURLE_OPERATION_TIMEDOUT. Both spans are program time, so VOCAMOR_TIME_SCALE shortens them.
void webBoundTransfer(CURL* handle, long connectSeconds);
// Host milliseconds that `programMs` of program time take, at least `least`.
long webHostMs(uint32_t programMs, long least);

// TLS version range and cipher lists for the URL's host; CURLE_BAD_FUNCTION_ARGUMENT for a
// null handle or URL, else the first failing option's code.
CURLcode set_best_cipherset(CURL* handle, const char* url);

// Whether the URL's host is the configured catalogue host or one of its subdomains (scheme
// "http://" or "https://", compared case-sensitively).
bool isSivracatalogHost(const char* url);

// libcurl's message of the code followed by the code in parentheses.
std::string curlErrorText(int code);

// Logs "curlEasyCheck: '<call>' returned '<error>'" at priority 7 when the code is not 0.
CURLcode curlEasyCheck(const char* call, CURLcode code, WebLogCallback log, void* logUser);

// Gives the context a new keep-alive handle (releasing one it still holds) and clears its
// cancelled flag; false on any failure (the handle then stays in the context).
bool GetWebPageExCurlInit(SivracatalogApiContext& context, eWebCookies cookies = eWebCookiesFile);

// Performs the transfer with cookie bookkeeping and the diagnostic trace.
CURLcode SivracatalogEasyPerform(const char* tag, CURL* handle, bool verbose, WebLogCallback log, void* logUser);

// One request on the context's handle; true only for curl result 0 and status 200 or 206.
// `unused` is ignored.
bool GetWebPageEx(SivracatalogApiContext& context, const WebPageRequest& request, bool unused,
                  WebPageResponse& response, long timeoutSeconds);
