// Requests on a web session context.
#include "internet/webclient/web_client.h"

#include "app/text/base64.h"
#include "app/text/cp1251_convert.h"
#include "internet/webclient/web_trace_mask.h"
#include "sound/waits/cWaitSound.h"

#include <cinttypes>
#include <cstring>

namespace {

const char kTag[] = "GetWebPageEx";

struct TransferChunk {
  WebDataCallback consumer = nullptr;
  void* consumerUser = nullptr;
  std::map<std::string, std::string> headers;
  unsigned char aborted = 0;
  std::string received;
  WebProgressCallback progress = nullptr;
  void* progressUser = nullptr;
  int requestType = WebPageRequest::eNormal;
};

// What a reused handle does with a body when its next user sets no writer of its own.
size_t discardBody(char*, size_t size, size_t count, void*)
{
  return size * count;
}

size_t WriteMemoryCallback(char* data, size_t size, size_t count, void* user)
{
  TransferChunk& chunk = *static_cast<TransferChunk*>(user);
  const size_t bytes = size * count;
  // A body beyond the bound is refused as a write error rather than exhausting memory.
  if (chunk.received.size() + bytes > WEB_BODY_LIMIT) return 0;
  try {
    chunk.received.append(data, bytes);
  } catch (const std::bad_alloc&) {
    printf("not enough memory (realloc returned NULL)\n");
    return 0;
  }
  if (chunk.consumer && chunk.consumer(chunk.consumerUser, data, bytes) == 0) {
    chunk.aborted = 1;
    return 0;
  }
  return bytes;
}

std::string trimmedValue(const std::string& text)
{
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

size_t header_callback(char* data, size_t size, size_t count, void* user)
{
  TransferChunk& chunk = *static_cast<TransferChunk*>(user);
  const size_t bytes = size * count;
  const std::string line(data, bytes);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) chunk.headers[line.substr(0, colon)] = trimmedValue(line.substr(colon + 1));
  return bytes;
}

int ProgressCallback(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
  const TransferChunk& chunk = *static_cast<TransferChunk*>(user);
  if (chunk.requestType == WebPageRequest::eHeadersOnly) return dlNow > 0 ? 1 : 0;
  return chunk.progress ? chunk.progress(chunk.progressUser, dlTotal, dlNow, ulTotal, ulNow) : 0;
}

std::string escaped(CURL* handle, const std::string& text)
{
  char* escapedText = curl_easy_escape(handle, text.c_str(), static_cast<int>(text.size()));
  std::string result = escapedText ? escapedText : "";
  curl_free(escapedText);
  return result;
}

// Keeps the token out of every line this thread logs while the request runs.
class cSecretScope {
public:
  explicit cSecretScope(const std::string& secret) { webLogSetThreadSecret(secret.c_str()); }
  ~cSecretScope() { webLogSetThreadSecret(nullptr); }
};

void logResponseDetails(const SivracatalogApiContext& context, const WebPageResponse& response)
{
  WebLogCallback log = context.logCallback;
  void* user = context.logUser;
  for (const auto& [name, value] : response.headers) {
    webLogPrintf(log, user, 5, WEB_CP_UTF8, "Header received: %s",
                 webMaskHeaderLine(name + ": " + value).c_str());
  }
  if (response.contentType.compare(0, 10, "text/plain") == 0) {
    const std::string text = utf8_to_cp1251_str(webLogCut(response.body, 256, WEB_CP_UTF8));
    webLogPrintf(log, user, 5, WEB_CP_1251, "response as plain text: '%s'", text.c_str());
  } else {
    webLogPrintf(log, user, 5, WEB_CP_UTF8, "response as base64 encoded: %s",
                 webLogCut(response.bodyBase64, 128, WEB_CP_UTF8).c_str());
  }
}

}  // namespace

void WebPageResponse::reset()
{
  curlResult = 0;
  httpStatus = 0;
  contentLength = -1;
  contentType.clear();
  headers.clear();
  bodyBase64.clear();
  body.clear();
  errorText.clear();
}

SivracatalogApiContext::SivracatalogApiContext(const SivracatalogApiContext& other)
{
  *this = other;
}

SivracatalogApiContext& SivracatalogApiContext::operator=(const SivracatalogApiContext& other)
{
  if (this == &other) return *this;
  releaseHandle();
  pageUrl = other.pageUrl;
  token = other.token;
  logCallback = other.logCallback;
  logUser = other.logUser;
  verbose = other.verbose;
  progressCallback = other.progressCallback;
  dataCallback = other.dataCallback;
  callbackWord1 = other.callbackWord1;
  callbackWord2 = other.callbackWord2;
  callbackUser = other.callbackUser;
  cancelled = other.cancelled;
  ownerWord = other.ownerWord;
  return *this;
}

SivracatalogApiContext::SivracatalogApiContext(SivracatalogApiContext&& other) noexcept
{
  *this = std::move(other);
}

SivracatalogApiContext& SivracatalogApiContext::operator=(SivracatalogApiContext&& other) noexcept
{
  if (this == &other) return *this;
  *this = static_cast<const SivracatalogApiContext&>(other);
  curl_handle = other.curl_handle;
  other.curl_handle = nullptr;
  return *this;
}

SivracatalogApiContext::~SivracatalogApiContext()
{
  releaseHandle();
}

void SivracatalogApiContext::releaseHandle()
{
  if (curl_handle) curl_easy_cleanup(curl_handle);
  curl_handle = nullptr;
}

bool SivracatalogApiContext::GetWebPage(int& curlResult, long& httpStatus, std::string& contentType,
                                        std::string& body, long timeoutSeconds)
{
  webLogPrintf(logCallback, logUser, 7, WEB_CP_1251, "%s: enter", "GetWebPage");
  WebPageRequest request;
  request.PageUrl = pageUrl;
  WebPageResponse response;
  const bool ok = GetWebPageEx(*this, request, false, response, timeoutSeconds);
  curlResult = response.curlResult;
  httpStatus = response.httpStatus;
  contentType = response.contentType;
  body = std::move(response.body);
  webLogPrintf(logCallback, logUser, 7, WEB_CP_1251, "%s: exit", "GetWebPage");
  return ok;
}

bool GetWebPageEx(SivracatalogApiContext& context, const WebPageRequest& request, bool, WebPageResponse& response,
                  long timeoutSeconds)
{
  const cSecretScope secret(context.token);
  WebLogCallback log = context.logCallback;
  void* user = context.logUser;
  CURL* curl_handle = context.curl_handle;
  cWaitSound waiting(0, true);
  webLogPrintf(log, user, 7, WEB_CP_1251, "%s: Preparing CURL for request %s", kTag, request.PageUrl.c_str());
  response.reset();
  char error_buffer[CURL_ERROR_SIZE + 1] = {};
  TransferChunk chunk;
  chunk.consumer = context.dataCallback;
  chunk.consumerUser = context.callbackUser;
  chunk.progress = context.progressCallback;
  chunk.progressUser = context.callbackUser;
  chunk.requestType = request.type;
  if (!curl_handle) {
    webLogPrintf(log, user, 1, WEB_CP_1251, "%s: no handle", kTag);
    response.curlResult = CURLE_FAILED_INIT;
    return false;
  }

  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_WRITEFUNCTION, WriteMemoryCallback)",
                curl_easy_setopt(curl_handle, CURLOPT_WRITEFUNCTION, WriteMemoryCallback), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_WRITEDATA, &chunk)",
                curl_easy_setopt(curl_handle, CURLOPT_WRITEDATA, &chunk), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_HEADERFUNCTION, header_callback)",
                curl_easy_setopt(curl_handle, CURLOPT_HEADERFUNCTION, header_callback), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_HEADERDATA, &chunk)",
                curl_easy_setopt(curl_handle, CURLOPT_HEADERDATA, &chunk), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_XFERINFOFUNCTION, ProgressCallback)",
                curl_easy_setopt(curl_handle, CURLOPT_XFERINFOFUNCTION, ProgressCallback), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_XFERINFODATA, &chunk)",
                curl_easy_setopt(curl_handle, CURLOPT_XFERINFODATA, &chunk), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_NOPROGRESS, 0L)",
                curl_easy_setopt(curl_handle, CURLOPT_NOPROGRESS, 0L), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_ERRORBUFFER, error_buffer)",
                curl_easy_setopt(curl_handle, CURLOPT_ERRORBUFFER, error_buffer), log, user);
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_URL, url)",
                curl_easy_setopt(curl_handle, CURLOPT_URL, request.PageUrl.c_str()), log, user);
  const auto detach = [&] {
    // The handle outlives this call; nothing of the call's stack may stay set on it.
    curl_easy_setopt(curl_handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl_handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl_handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl_handle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(curl_handle, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(curl_handle, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(curl_handle, CURLOPT_HEADERFUNCTION, nullptr);
  };
  if (curlEasyCheck("set_best_cipherset(curl_handle, url)", set_best_cipherset(curl_handle, request.PageUrl.c_str()),
                    log, user) != CURLE_OK) {
    detach();
    return false;
  }
  curlEasyCheck("curl_easy_setopt(curl_handle, CURLOPT_TIMEOUT, timeout)",
                curl_easy_setopt(curl_handle, CURLOPT_TIMEOUT, timeoutSeconds), log, user);

  const char* method = "GET";
  if (request.type == WebPageRequest::eHead) {
    method = "HEAD";
    curl_easy_setopt(curl_handle, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl_handle, CURLOPT_NOBODY, 0L);
    if (!request.params.empty()) method = "POST";
  }
  webLogPrintf(log, user, 6, WEB_CP_1251, "%s: %s %s", kTag, method, request.PageUrl.c_str());

  std::string postFields = request.body;
  for (const auto& [name, value] : request.params) {
    if (!postFields.empty()) postFields += "&";
    postFields += escaped(curl_handle, name) + "=" + escaped(curl_handle, value);
    if (context.verbose) {
      webLogPrintf(log, user, 5, WEB_CP_UTF8, "%s:>%s=%s", kTag, name.c_str(), webLogCut(value, 64, WEB_CP_UTF8).c_str());
    }
  }
  if (request.type != WebPageRequest::eHead && !postFields.empty()) {
    curl_easy_setopt(curl_handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postFields.size()));
    curl_easy_setopt(curl_handle, CURLOPT_COPYPOSTFIELDS, postFields.c_str());
  } else {
    curl_easy_setopt(curl_handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(curl_handle, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl_handle, CURLOPT_POST, 0L);
    if (request.type != WebPageRequest::eHead) curl_easy_setopt(curl_handle, CURLOPT_HTTPGET, 1L);
  }

  struct curl_slist* headerList = nullptr;
  for (const std::string& line : request.headers) {
    webLogPrintf(log, user, 7, WEB_CP_UTF8, ">Header: %s", webMaskHeaderLine(line).c_str());
    headerList = curl_slist_append(headerList, line.c_str());
  }
  curl_easy_setopt(curl_handle, CURLOPT_HTTPHEADER, headerList);

  webLogPrintf(log, user, 7, WEB_CP_1251, "%s: Calling curl_easy_perform...", kTag);
  CURLcode code = SivracatalogEasyPerform(context.pageUrl.c_str(), curl_handle, false, log, user);
  webLogPrintf(log, user, 7, WEB_CP_1251, "%s: curl_easy_perform finished with code %d", kTag, static_cast<int>(code));
  waiting.stop(true);

  bool cancelled = false;
  if (chunk.aborted) code = CURLE_ABORTED_BY_CALLBACK;
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    if (request.type == WebPageRequest::eHeadersOnly) {
      code = CURLE_OK;
    } else {
      cancelled = true;
    }
  }
  response.curlResult = code;
  if (code != CURLE_OK) {
    response.errorText = error_buffer;
  } else {
    response.headers = chunk.headers;
    const char* type = nullptr;
    if (curl_easy_getinfo(curl_handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) response.contentType = type;
    curl_easy_getinfo(curl_handle, CURLINFO_RESPONSE_CODE, &response.httpStatus);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    response.contentLength = length;
    if (length >= 0 && static_cast<uint64_t>(length) != chunk.received.size()) {
      char text[160];
      snprintf(text, sizeof(text), "Error: content_length %" PRId64 " does not match actual received bytes %u",
               static_cast<int64_t>(length), static_cast<unsigned>(chunk.received.size()));
      response.errorText = text;
    }
  }
  curl_easy_setopt(curl_handle, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headerList);
  detach();
  if (!chunk.received.empty()) {
    response.body = std::move(chunk.received);
    response.bodyBase64 = base64url_encode(response.body.data(), response.body.size());
  }
  if (!response.errorText.empty()) {
    webLogPrintf(log, user, 1, WEB_CP_1251, "%s: error %s", kTag, response.errorText.c_str());
  }
  if (code != CURLE_OK) {
    if (cancelled) context.cancelled = 1;
    return false;
  }
  const bool success = response.httpStatus == 200 || response.httpStatus == 206;
  webLogPrintf(log, user, response.httpStatus == 200 ? 2 : response.httpStatus == 206 ? 5 : 1, WEB_CP_UTF8,
               "HTTP status %ld content type '%s' content_length %" PRId64, response.httpStatus,
               response.contentType.c_str(), response.contentLength);
  if (context.verbose || !success) logResponseDetails(context, response);
  webLogPrintf(log, user, 7, WEB_CP_1251, "%s: exit", kTag);
  return success;
}
