// GetWebFile: a URL into a file, with spoken or silent progress and a Stop-key break.
#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "app/win32any/io_path.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_answer.h"
#include "internet/webhelpers/web_helpers.h"

#include <cstdio>

namespace {

constexpr const char* kCookieFile = "/Internal Card/RUNTIME/WebClient2.cookie";
constexpr long kStatusCancelled = 499;

// Returns what was really written. When that is less than libcurl handed over, for instance on a
// full disk, libcurl ends the transfer with its write error.
size_t fileWriteCallback(char* data, size_t size, size_t count, void* user)
{
  return std::fwrite(data, size, count, static_cast<FILE*>(user));
}

}  // namespace

namespace {

enum eFileProgress { eProgressSpoken, eProgressStopOnly, eProgressLoop };

// The body shared by GetWebFile and GetWebFileQuiet. The return value tells only whether a
// transfer was tried: a 404 returns true with 404 in `status`, and so does a broken connection
// with 0.
bool getWebFile(const std::string& url, const std::string& devicePath, long& status, eFileProgress progress,
                int64_t expectedSize, CURLcode* result)
{
  // Both outputs are set before the first early return, so a false result comes with status 0 and
  // CURLE_FAILED_INIT.
  status = 0;
  if (result != nullptr) *result = CURLE_FAILED_INIT;
  const std::string shown = redact_url(url);
  std::string hostPath;
  // Opening with "wb+" empties an existing file at once, so its earlier content is lost even if
  // the transfer then fails.
  FILE* file = io_host_path(devicePath, hostPath) ? std::fopen(hostPath.c_str(), "wb+") : nullptr;
  if (file == nullptr) {
    sdlog_error("GetWebFile(%s): cannot open %s", shown.c_str(), devicePath.c_str());
    return false;
  }
  CURL* handle = curlEasyInitEx(url.c_str(), 0, kWebDefaultUserAgent, false, webLogToProgram, nullptr);
  if (handle == nullptr) {
    std::fclose(file);
    return false;
  }
  WEB_SETOPT(handle, CURLOPT_URL, url.c_str(), "url");
  curlEasyCheck("set_best_cipherset(curl_handle, url)", set_best_cipherset(handle, url.c_str()), webLogToProgram,
                nullptr);
  WEB_SETOPT(handle, CURLOPT_WRITEFUNCTION, fileWriteCallback, "FileWriteCallback");
  WEB_SETOPT(handle, CURLOPT_WRITEDATA, file, "file");
  WEB_SETOPT(handle, CURLOPT_USERAGENT, kWebDefaultUserAgent, "DEFAULT_USER_AGENT");
  WEB_SETOPT(handle, CURLOPT_FOLLOWLOCATION, 1L, "1L");
  WEB_SETOPT(handle, CURLOPT_CONNECTTIMEOUT, 15L, "15L");
  WEB_SETOPT(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4), "CURL_IPRESOLVE_V4");
  std::string cookieFile;
  // Cookies are read from this file and written back to it, so one download can use what an
  // earlier one was given. If the path cannot be mapped, the download goes on without stored
  // cookies.
  if (io_host_path(kCookieFile, cookieFile)) {
    WEB_SETOPT(handle, CURLOPT_COOKIEFILE, cookieFile.c_str(), "cookie_file");
    WEB_SETOPT(handle, CURLOPT_COOKIEJAR, cookieFile.c_str(), "cookie_file");
  }

  CURLcode code;
  // `expectedSize` matters only in the loop mode; the other two differ just in the callback they
  // pass.
  if (progress == eProgressLoop)
    code = perform_ex_with_progress(shown.c_str(), handle, expectedSize);
  else
    code = perform_ex(shown.c_str(), handle, progress == eProgressSpoken ? webFileSpokenProgress : webFileStopCheck,
                      nullptr);

  if (code != CURLE_OK) {
    sdlog_error("GetWebFile(%s) failed, curl_easy_perform() has returned error '%s'", shown.c_str(),
                curl_easy_strerror(code));
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
    // The progress callbacks abort on Stop, so this code is taken as the user's cancel. For any
    // other failure `status` stays 0.
    if (code == CURLE_ABORTED_BY_CALLBACK) status = kStatusCancelled;
  } else {
    status = webReadAnswer(handle, false).status;
  }
  // The answer has to be read before this, as the handle is gone afterwards. The cleanup is also
  // the moment when libcurl writes the cookie jar.
  curl_easy_cleanup(handle);
  // Closed only after the transfer, because the write callback holds this pointer, and before the
  // removal below.
  std::fclose(file);
  if (result != nullptr) *result = code;
  // What a failed, cut or refused transfer wrote is no part of the file asked for.
  if (status != 200 && status != 206 && std::remove(hostPath.c_str()) != 0)
    sdlog_error("GetWebFile(%s): cannot remove %s", shown.c_str(), devicePath.c_str());
  if (code == CURLE_OK && status != 200 && status != 206) sdlog_error("GetWebFile: %s", shown.c_str());
  if (code == CURLE_OK && status != 200)
    sdlog_error("GetWebFile(%s) failed with HttpStatusCode = %d", shown.c_str(), static_cast<int>(status));
  return true;
}

}  // namespace

bool GetWebFile(const std::string& url, const std::string& devicePath, long& status, bool spoken,
                bool callbackProgress, int64_t expectedSize, CURLcode* result)
{
  // `callbackProgress` is decided first: without it the sound loop runs whatever `spoken` says.
  const eFileProgress progress = !callbackProgress ? eProgressLoop : spoken ? eProgressSpoken : eProgressStopOnly;
  return getWebFile(url, devicePath, status, progress, expectedSize, result);
}

bool GetWebFileQuiet(const std::string& url, const std::string& devicePath, long& status, CURLcode* result)
{
  // The expected size of 0 has no effect here, since the stop-only mode does not read it.
  return getWebFile(url, devicePath, status, eProgressStopOnly, 0, result);
}
