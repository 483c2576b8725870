// The ready-made requests the rest of the program calls when it needs one thing from the
// network: a page into a string with spoken connection errors, a URL into a file with progress
// and a Stop-key break, the size or content type of a URL, and the perform variants with
// progress and the TLS report line under them. Every handle comes from the web client's
// factory, so the house options (peers and hosts verified) and the TLS choice apply.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

// GET into `body` (also returned); `status` 0 when no answer came. `headerLines` are lines
// separated by line feeds, sent unchanged; an empty user agent means the default one. A
// connection failure is spoken and leaves the body empty; Stop breaks off with the cancel
// prompt. Bodies are read into memory up to WEB_BODY_LIMIT; beyond, libcurl's write error.
std::string GetWebPage(std::string& body, const std::string& url, const std::string& userAgent, long& status,
                       std::string headerLines, long timeoutSeconds);

// GetWebPage with the default desktop agent and a 30 s timeout.
std::string GetWebPageDefault(std::string& body, const std::string& url, long& status,
                              const std::string& headerLines);

// Downloads the URL into the file (device path, Windows-1251). With `callbackProgress` the
// progress is spoken (`spoken`) or silent, with a Stop-key break either way; without it a
// progress sound loop runs with `expectedSize` as the total when the server announces none.
// A connect and a transfer that stalls or trickles are bounded (webBoundTransfer). False only
// when the file or the handle cannot be made; the outcome is in `status`: 200 or 206 success,
// 499 cancelled by the user, 0 transfer failed or cut short (libcurl's code in `result` when
// given), else the HTTP error. On any outcome but success the file is removed.
bool GetWebFile(const std::string& url, const std::string& devicePath, long& status, bool spoken,
                bool callbackProgress, int64_t expectedSize, CURLcode* result = nullptr);

// GetWebFile without progress, with the Stop-key break (titles fetched on the way).
bool GetWebFileQuiet(const std::string& url, const std::string& devicePath, long& status,
                     CURLcode* result = nullptr);

// HEAD request: 1 with the size (-1 when the server announced none), 0 when the answer was
// not 200 or 206, -1 when the transfer failed. Never speaks.
int getHttpFileSize(const std::string& url, int64_t& size);
// As getHttpFileSize, storing 32 bits: 0 when the server announced no length (callers take it
// as "no size"); a length beyond 32 bits fails with -1.
int getHttpFileSize32(const std::string& url, uint32_t& size);

// The content type of the URL from a HEAD request (and a GET when the answer is an error page
// in text or HTML, so that its body arrives); empty when no transfer completed.
std::string GetContentType(std::string& contentType, const std::string& url, const std::string& userAgent,
                           long& status, int64_t& contentLength, std::string& body);
std::string GetContentTypeNoAgent(std::string& contentType, const std::string& url, long& status,
                                  int64_t& contentLength, std::string& body);

// Progress of perform_ex: (user, bytes to download, bytes downloaded); non-zero aborts.
using PerformProgressCallback = int (*)(void* user, int64_t dlTotal, int64_t dlNow);

// Performs through the web client's perform wrapper, bounded by webBoundTransfer (connect
// 30 s), over IPv4, reporting progress to the callback when given; logs the TLS line.
CURLcode perform_ex(const char* tag, CURL* handle, PerformProgressCallback callback, void* user);
// perform_ex with a progress sound loop (method of "long_oper_method") and a Stop-key break.
CURLcode perform_ex_with_progress(const char* tag, CURL* handle, int64_t expectedSize);
// perform_ex while the sound file (device path) loops as a waiting sound.
CURLcode perform_ex_with_sound(const char* tag, CURL* handle, const char* soundPath,
                               PerformProgressCallback callback, void* user);

// Logs one TLS line of a finished transfer (version, cipher, times) at debug level; nothing
// when the handle had no TLS session.
void curlLogTlsInfo(CURL* handle, CURLcode code, const char* tag);

// The progress callbacks of GetWebFile: abort on a pending Stop key or player event (taken);
// the spoken one also prints and, at most every 5 s, speaks a changed percentage.
int webFileStopCheck(void* user, int64_t dlTotal, int64_t dlNow);
int webFileSpokenProgress(void* user, int64_t dlTotal, int64_t dlNow);
