#include "platform/curlext/curlext.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::atomic<CurlSdlogCallback> g_sink{nullptr};
thread_local std::string t_secret;

std::string maskSecret(std::string line)
{
  if (t_secret.empty()) return line;
  const std::string shown = "<secret (" + std::to_string(t_secret.size()) + " bytes)>";
  for (size_t at = line.find(t_secret); at != std::string::npos; at = line.find(t_secret, at + shown.size())) {
    line.replace(at, t_secret.size(), shown);
  }
  return line;
}

int sdlogDebug(CURL*, curl_infotype type, char* data, size_t size, void*)
{
  const CurlSdlogCallback sink = g_sink.load();
  if (!sink || (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)) return 0;
  // A header block comes whole; the sink takes one line at a time.
  const std::string text(data, size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) {
      const char* prefix = type == CURLINFO_HEADER_IN ? "< " : type == CURLINFO_HEADER_OUT ? "> " : "* ";
      sink(0, maskSecret(prefix + line).c_str());
    }
    start = end + 1;
  }
  return 0;
}

struct sTlsInfo {
  CURL* handle;
  std::string version;
  std::string cipher;
};

// Bounded: handles are not told to us when they are cleaned up.
constexpr size_t kTlsInfoKept = 256;
std::mutex g_tlsLock;
std::deque<sTlsInfo> g_tlsInfo;

void forgetTlsInfo(CURL* handle)
{
  for (auto it = g_tlsInfo.begin(); it != g_tlsInfo.end();) {
    it = it->handle == handle ? g_tlsInfo.erase(it) : it + 1;
  }
}

int tlsExIndex()
{
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void tlsInfoCallback(const SSL* ssl, int where, int)
{
  if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
  CURL* handle = static_cast<CURL*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsExIndex()));
  if (!handle) return;
  const char* cipher = SSL_get_cipher_name(ssl);
  std::lock_guard guard(g_tlsLock);
  forgetTlsInfo(handle);
  g_tlsInfo.push_back({handle, SSL_get_version(ssl), cipher ? cipher : ""});
  if (g_tlsInfo.size() > kTlsInfoKept) g_tlsInfo.pop_front();
}

CURLcode sslContextCallback(CURL* handle, void* context, void*)
{
  SSL_CTX* sslContext = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_ex_data(sslContext, tlsExIndex(), handle);
  SSL_CTX_set_info_callback(sslContext, tlsInfoCallback);
  return CURLE_OK;
}

void copyCut(char* out, size_t outSize, const char* text)
{
  if (!out || outSize == 0) return;
  const size_t length = std::min(strlen(text), outSize - 1);
  memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

void curl_sdlog_set_callback(CurlSdlogCallback callback)
{
  g_sink.store(callback);
}

CurlSdlogCallback curl_sdlog_get_callback()
{
  return g_sink.load();
}

void curl_sdlog_set_thread_secret(const char* secret)
{
  t_secret = secret ? secret : "";
}

CURLcode curl_sdlog_install(CURL* handle)
{
  if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
  if (!g_sink.load()) return CURLE_OK;
  CURLcode code = curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, sdlogDebug);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
  return code;
}

CURLcode curl_tls_info_install(CURL* handle)
{
  if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
  {
    std::lock_guard guard(g_tlsLock);
    forgetTlsInfo(handle);
  }
  return curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
}

int curl_easy_get_tls_info(CURL* handle, char* version, size_t versionSize, char* cipher, size_t cipherSize)
{
  copyCut(version, versionSize, "");
  copyCut(cipher, cipherSize, "");
  if (!handle) return -1;
  struct curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session &&
      session->backend == CURLSSLBACKEND_OPENSSL && session->internals) {
    const SSL* ssl = static_cast<const SSL*>(session->internals);
    const char* name = SSL_get_cipher_name(ssl);
    copyCut(version, versionSize, SSL_get_version(ssl));
    copyCut(cipher, cipherSize, name ? name : "");
    return name ? 0 : -1;
  }
  std::lock_guard guard(g_tlsLock);
  for (auto it = g_tlsInfo.rbegin(); it != g_tlsInfo.rend(); ++it) {
    if (it->handle != handle) continue;
    copyCut(version, versionSize, it->version.c_str());
    copyCut(cipher, cipherSize, it->cipher.c_str());
    return 0;
  }
  return -1;
}
