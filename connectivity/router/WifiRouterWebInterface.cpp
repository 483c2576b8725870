/*
 * Performs one HTTP request at a time against the router and finds the router's address in the
 * adapter list. WebRequest builds a fresh curl handle per call, encodes the parameters into the
 * URL or the form body, collects the answer in m_response and copies it out. What lasts between
 * calls is the cookie file, which carries a login session from one request to the next. The
 * recursive m_lock serializes requests and lets a caller hold it over several of them.
 */
#include "connectivity/router/WifiRouterWebInterface.h"

#include "app/log/sdlog.h"
#include "app/win32any/io_path.h"
#include "platform/clock/clock.h"
#include "platform/iphlp/iphlpapi.h"
#include "sound/bassio/curl_safe.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

constexpr const char* kEspAdapter = "ESP8266 DEVICE 1";
// Only a first guess: when the list is longer, GetAdaptersInfo reports the size it needs and is
// called again.
constexpr ULONG kFirstAdapterBuffer = 640;
// The router is on the local network: a status request that takes longer is dead.
constexpr long kTransferTimeoutSeconds = 30;

struct sSink {
  std::string* body;
};

// Returning fewer bytes than were offered makes curl abort the transfer with a write error, so an
// answer over the limit fails as a whole and is not cut short. A total of exactly 1048576 bytes
// still passes. bad_alloc is caught here because an exception must not unwind through curl's C
// code.
size_t appendBody(char* data, size_t size, size_t count, void* user)
{
  auto* sink = static_cast<sSink*>(user);
  const size_t bytes = size * count;
  if (sink->body->size() + bytes > WifiRouterWebInterface::kMaxResponseBytes) return 0;
  try {
    sink->body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    std::printf("not enough memory (realloc returned NULL)\n");
    return 0;
  }
  return bytes;
}

// Serves both the query and the form body. Keys are written as they are, so they must need no
// escaping; values are percent-encoded. The map's order gives, for cmd "rssi,rscp", isTest "false"
// and multi_data "1": cmd=rssi%2Crscp&isTest=false&multi_data=1.
std::string encodeParams(CURL* curl, const RouterParams& params)
{
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    char* escaped = curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size()));
    out += key;
    out += '=';
    // A failed escape leaves the key with an empty value.
    if (escaped != nullptr) out += escaped;
    curl_free(escaped);
  }
  return out;
}

// Frees the handle and header list on every return path. Cleaning up the handle is also what makes
// curl write the cookie jar.
struct cCurl {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~cCurl()
  {
    curl_slist_free_all(headers);
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

// Storage for the adapter list, aligned for its records.
std::unique_ptr<IP_ADAPTER_INFO[]> adapterBuffer(ULONG bytes)
{
  // Rounds up to whole records, so the buffer is never smaller than the size asked for.
  const size_t records = (bytes + sizeof(IP_ADAPTER_INFO) - 1) / sizeof(IP_ADAPTER_INFO);
  return std::unique_ptr<IP_ADAPTER_INFO[]>(new (std::nothrow) IP_ADAPTER_INFO[records]);
}

}  // namespace

WifiRouterWebInterface::WifiRouterWebInterface() : m_cookieFile(kCookieFile) {}

bool WifiRouterWebInterface::WebRequest(const std::string& url, int& curlCode, uint16_t& httpStatus,
                                        std::string& response, const std::vector<std::string>& headers,
                                        const RouterParams& query, const RouterParams* post)
{
  static constexpr const char* kFunction = "WifiRouterWebInterface::WebRequest";
  // The response buffer is the object's: one request at a time.
  std::lock_guard guard(m_lock);
  m_response.clear();
  httpStatus = 0;
  curlCode = CURLE_OK;
  sdlog_message("%s: %s %s", kFunction, post != nullptr ? "POST" : "GET", url.c_str());
  // Declared after the lock guard and so destroyed before it: the cookie jar is written while
  // m_lock is still held, and the next request finds it complete.
  cCurl curl;
  if (curl.handle == nullptr) {
    sdlog_error("%s: curl_easy_init failed, errno %d", kFunction, errno);
    curlCode = CURLE_FAILED_INIT;
    response = curl_easy_strerror(CURLE_FAILED_INIT);
    return false;
  }
  std::string fullUrl = url;
  if (!query.empty()) fullUrl += "?" + encodeParams(curl.handle, query);
  std::string cookieHost;
  io_host_path(m_cookieFile, cookieHost);

  sSink sink{&m_response};
  char errorText[CURL_ERROR_SIZE] = {};
  // Comes before the other options, so that those set below win where both touch the same one.
  curl_set_safe_options(curl.handle);
  // The router is the gateway itself; a proxy for the internet would never reach it.
  curl_easy_setopt(curl.handle, CURLOPT_PROXY, "");
  curl_easy_setopt(curl.handle, CURLOPT_URL, fullUrl.c_str());
  curl_easy_setopt(curl.handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl.handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  // With no host path the request still runs, but cookies are neither loaded nor saved.
  if (!cookieHost.empty()) {
    curl_easy_setopt(curl.handle, CURLOPT_COOKIEFILE, cookieHost.c_str());
    curl_easy_setopt(curl.handle, CURLOPT_COOKIEJAR, cookieHost.c_str());
  }
  if (post != nullptr) curl.headers = curl_slist_append(curl.headers, "Content-Type: application/x-www-form-urlencoded");
  for (const std::string& line : headers) curl.headers = curl_slist_append(curl.headers, line.c_str());
  // curl keeps the list pointer and makes no copy, so the list must live until the transfer ends;
  // cCurl holds it.
  curl_easy_setopt(curl.handle, CURLOPT_HTTPHEADER, curl.headers);
  if (post != nullptr) {
    const std::string body = encodeParams(curl.handle, *post);
    // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once. The copy
    // is needed because body ends with this block. Setting the fields also turns the request into
    // a POST.
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  curl_easy_setopt(curl.handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);

  const uint32_t started = GetTickCount();
  const CURLcode performed = curl_easy_perform(curl.handle);
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 gives 16
  // ms.
  const uint32_t elapsed = GetTickCount() - started;
  long code = 0;
  curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &code);
  // Set before the result is checked, so a transfer that broke off after the headers can report
  // status 200 along with a curl error. Callers must look at curlCode first.
  httpStatus = static_cast<uint16_t>(code);
  sdlog_error_if(httpStatus != 200, "%s: HTTP %u in %u%3.3u", kFunction, static_cast<unsigned>(httpStatus),
                 elapsed / 1000, elapsed % 1000);
  curlCode = performed;
  if (performed != CURLE_OK) {
    const char* text = errorText[0] != '\0' ? errorText : curl_easy_strerror(performed);
    sdlog_error("curl_easy_perform() failed: %s", text);
    // The part of the body received so far is dropped in favour of the error text.
    response = text;
    return false;
  }
  response = m_response;
  return httpStatus == 200;
}

std::string WifiRouterWebInterface::get_gateway_ip_address()
{
  static constexpr const char* kFunction = "WifiRouterWebInterface::get_gateway_ip_address";
  ULONG size = kFirstAdapterBuffer;
  auto adapters = adapterBuffer(size);
  if (!adapters) {
    sdlog_error("%s: Error allocating memory needed to call GetAdaptersinfo", kFunction);
    return {};
  }
  DWORD status = GetAdaptersInfo(adapters.get(), &size);
  if (status == ERROR_BUFFER_OVERFLOW) {
    // size now holds the length the system asked for. The list may grow again between the calls;
    // the second status is then an error and the result is empty.
    adapters = adapterBuffer(size);
    if (!adapters) {
      sdlog_error("%s: Error allocating memory needed to call GetAdaptersinfo", kFunction);
      return {};
    }
    status = GetAdaptersInfo(adapters.get(), &size);
  }
  if (status != ERROR_SUCCESS) return {};
  std::string gateway;
  for (const IP_ADAPTER_INFO* adapter = adapters.get(); adapter != nullptr; adapter = adapter->Next) {
    const IP_ADDRESS_STRING& first = adapter->GatewayList.IpAddress;
    // Assigned before the name is tested, so when no adapter matches, the last one's gateway
    // remains. The fields are fixed arrays, hence the bounded length.
    gateway.assign(first.String, strnlen(first.String, sizeof first.String));
    if (std::string_view(adapter->AdapterName, strnlen(adapter->AdapterName, sizeof adapter->AdapterName)) == kEspAdapter) break;
  }
  return gateway;
}
