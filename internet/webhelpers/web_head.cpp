// The size and the content type of a URL.
#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/text/url_redact.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_answer.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_memory.h"
#include "platform/clock/clock.h"

#include <strings.h>

#include <cstring>
#include <limits>

namespace {

// A limit on the whole polling loop, kept apart from the 30 s timeout set on the handle itself.
constexpr uint32_t kSizeRequestMs = 60000;
constexpr size_t kLoggedBody = 256;

// An error answer that carries a readable page worth fetching with GET.
bool isTextErrorPage(const std::string& contentType)
{
  // The comparison ignores case and looks anywhere in the value, so "Text/HTML; charset=utf-8"
  // matches. An empty content type does not, and so causes no GET.
  return strcasestr(contentType.c_str(), "text") != nullptr || strcasestr(contentType.c_str(), "html") != nullptr;
}

}  // namespace

// Runs one HEAD request through the multi interface, so that the loop here keeps its own time
// limit. `result` starts at 0, falls to -1 if the transfer fails and rises to 1 only for status
// 200 or 206. `size` is written only in that last case.
int getHttpFileSize(const std::string& url, int64_t& size)
{
  const std::string shown = redact_url(url);
  CURL* handle = curlEasyInitEx(url.c_str(), 30, kWebDefaultUserAgent, false, webLogToProgram, nullptr);
  if (handle == nullptr) return -1;
  WEB_SETOPT(handle, CURLOPT_URL, url.c_str(), "url");
  curlEasyCheck("set_best_cipherset(curl_handle, url)", set_best_cipherset(handle, url.c_str()), webLogToProgram,
                nullptr);
  WEB_SETOPT(handle, CURLOPT_FOLLOWLOCATION, 1L, "1L");
  WEB_SETOPT(handle, CURLOPT_CONNECTTIMEOUT, 15L, "15L");
  WEB_SETOPT(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4), "CURL_IPRESOLVE_V4");
  WEB_SETOPT(handle, CURLOPT_NOBODY, 1L, "1L");
  WEB_SETOPT(handle, CURLOPT_TIMEOUT, 30L, "30L");

  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    curl_easy_cleanup(handle);
    return -1;
  }
  curl_multi_add_handle(multi, handle);
  const uint32_t start = GetTickCount();
  int running = 0;
  CURLMcode multiResult = curl_multi_perform(multi, &running);
  while (running != 0 && (multiResult == CURLM_OK || multiResult == CURLM_CALL_MULTI_PERFORM)) {
    // CURLM_CALL_MULTI_PERFORM asks for another call at once, so the wait and the time check are
    // skipped for it.
    if (multiResult != CURLM_CALL_MULTI_PERFORM) {
      // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100
      // it gives 0x200, or 512 ms. Leaving here keeps `running` non-zero, by which the code below
      // recognises the timeout.
      if (GetTickCount() - start >= kSizeRequestMs) break;
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    multiResult = curl_multi_perform(multi, &running);
  }

  // The transfer's own result: a refused connection ends the multi loop without a multi error.
  CURLcode transferResult = CURLE_OK;
  int queued = 0;
  // The result is copied out here because the message does not outlive the removal of the handle
  // from the multi handle.
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE) transferResult = message->data.result;
  }
  int result = 0;
  // The order matters: `transferResult` still holds its initial CURLE_OK if the transfer never
  // finished, so a multi error and a still running transfer are ruled out first.
  if (multiResult != CURLM_OK) {
    result = -1;
    if (multiResult == CURLM_CALL_MULTI_PERFORM)
      sdlog_error("getHttpFileSize(%s): timeout", shown.c_str());
    else
      sdlog_error("getHttpFileSize(%s) returned error %d", shown.c_str(), static_cast<int>(multiResult));
  } else if (running != 0) {
    result = -1;
    sdlog_error("getHttpFileSize(%s): timeout", shown.c_str());
  } else if (transferResult != CURLE_OK) {
    result = -1;
    sdlog_error("getHttpFileSize(%s) returned error %d", shown.c_str(), static_cast<int>(transferResult));
  } else {
    sdlog_message("getHttpFileSize(%s): curl_multi_res suceeded", shown.c_str());
  }

  long status = 0;
  curl_off_t length = -1;
  if (result == 0 && curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
      curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
    if (status == 200 || status == 206) {
      // The length may be -1 when the server announced none; that still counts as success with
      // result 1.
      size = length;
      sdlog_message("getHttpFileSize(%s) returned HTTP status code %d. File size %llu", shown.c_str(),
                    static_cast<int>(status), static_cast<unsigned long long>(length));
      result = 1;
    } else {
      sdlog_error("getHttpFileSize(%s) returned HTTP status code %d", shown.c_str(), static_cast<int>(status));
    }
  }
  // The easy handle is detached before it is freed, and the multi handle goes last, the order
  // libcurl asks for.
  curl_multi_remove_handle(multi, handle);
  curl_easy_cleanup(handle);
  curl_multi_cleanup(multi);
  return result;
}

int getHttpFileSize32(const std::string& url, uint32_t& size)
{
  int64_t size64 = -1;
  const int result = getHttpFileSize(url, size64);
  // Results 0 and -1 pass through and leave the caller's `size` untouched.
  if (result != 1) return result;
  // The largest length that fits is 4294967295; 5000000000 would be cut to a wrong, smaller
  // number, so it is refused.
  if (size64 > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
    sdlog_error("getHttpFileSize32(%s): size %lld does not fit 32 bits", redact_url(url).c_str(),
                static_cast<long long>(size64));
    return -1;
  }
  size = size64 < 0 ? 0 : static_cast<uint32_t>(size64);
  return 1;
}

// Asks with HEAD first and, on an error page in text or HTML, once more with GET on the same
// handle. Type, status and length are reset at the start, but `body` is replaced only if bytes
// arrived, so a caller may find its old content there.
std::string GetContentType(std::string& contentType, const std::string& url, const std::string& userAgent,
                           long& status, int64_t& contentLength, std::string& body)
{
  static const char kTag[] = "GetContentType";
  const std::string shown = redact_url(url);
  sdlog_message("%s+, %s", kTag, shown.c_str());
  contentType.clear();
  status = 0;
  contentLength = -1;
  // A null agent means that CURLOPT_USERAGENT is not set below; the default agent is not put in
  // its place.
  const char* agent = userAgent.empty() ? nullptr : userAgent.c_str();
  CURL* handle = curlEasyInitEx(url.c_str(), 30, agent, false, webLogToProgram, nullptr);
  if (handle == nullptr) return contentType;
  sWebMemory memory;
  WEB_SETOPT(handle, CURLOPT_URL, url.c_str(), "url");
  curlEasyCheck("set_best_cipherset(curl_handle, url)", set_best_cipherset(handle, url.c_str()), webLogToProgram,
                nullptr);
  WEB_SETOPT(handle, CURLOPT_WRITEFUNCTION, webMemoryWriteCallback, "WriteMemoryCallback");
  WEB_SETOPT(handle, CURLOPT_WRITEDATA, &memory, "&chunk");
  WEB_SETOPT(handle, CURLOPT_CONNECTTIMEOUT, 15L, "15L");
  WEB_SETOPT(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4), "CURL_IPRESOLVE_V4");
  WEB_SETOPT(handle, CURLOPT_NOBODY, 1L, "1L");
  if (agent != nullptr) WEB_SETOPT(handle, CURLOPT_USERAGENT, agent, "user_agent");

  bool completed = false;
  // A 404 with "text/html" takes both passes, and the second answer overwrites the first. A 404
  // with "application/json" or a 200 ends after the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const CURLcode code = SivracatalogEasyPerform(shown.c_str(), handle, false, webLogToProgram, nullptr);
    curlLogTlsInfo(handle, code, "WebClient");
    // If the second pass fails, the status, type and length of the first answer remain.
    if (code != CURLE_OK) break;
    completed = true;
    const sWebAnswer answer = webReadAnswer(handle, false);
    status = answer.status;
    contentType = answer.contentType;
    contentLength = answer.length;
    if (status == 200 || status == 206 || !isTextErrorPage(contentType)) break;
    // The error page's body is what the caller shows or logs.
    WEB_SETOPT(handle, CURLOPT_NOBODY, 0L, "0L");
    WEB_SETOPT(handle, CURLOPT_HTTPGET, 1L, "1L");
  }
  curl_easy_cleanup(handle);
  if (!memory.bytes.empty()) body = memory.bytes;
  // `completed` keeps a transfer that brought no answer from being logged as an HTTP failure with
  // status 0.
  if (completed && status != 200)
    sdlog_error("%s('%s') failed with HttpStatusCode = %d, content type %s, response '%s'", kTag, shown.c_str(),
                static_cast<int>(status), contentType.c_str(),
                cu_utf8_to_cp1251(memory.bytes.substr(0, kLoggedBody)).c_str());
  sdlog_message("%s-, content_type='%s'", kTag, contentType.c_str());
  return contentType;
}

std::string GetContentTypeNoAgent(std::string& contentType, const std::string& url, long& status,
                                  int64_t& contentLength, std::string& body)
{
  return GetContentType(contentType, url, "", status, contentLength, body);
}
