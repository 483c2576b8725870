/*
 * Adds two reports to libcurl transfers. The trace report installs a debug callback that splits
 * libcurl's texts and headers into lines, masks the calling thread's secret and hands each line to
 * the global sink; the sink has to be set before curl_sdlog_install, which otherwise installs
 * nothing. The TLS report hooks the SSL_CTX of a transfer, so a finished handshake leaves its
 * version and cipher in a bounded list. curl_easy_get_tls_info asks the live session first and
 * that list second.
 */
#include "platform/curlext/curlext.h"

#include "platform/curlext/curl_library.h"
#include "platform/dynlib/crypto_api.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

// Atomic because transfer threads read it while another thread may replace it; a caller loads it
// once and tests and calls that copy.
std::atomic<CurlSdlogCallback> g_sink{nullptr};
// Per thread: masking applies the secret set on the thread that runs the callback.
thread_local std::string t_secret;

// Replaces each occurrence with a marker that tells only the length: a secret of 8 bytes becomes
// <secret (8 bytes)>.
std::string maskSecret(std::string line)
{
  if (t_secret.empty()) return line;
  const std::string shown = "<secret (" + std::to_string(t_secret.size()) + " bytes)>";
  // The search goes on behind the marker; otherwise a secret that occurs in the marker's own text
  // would be replaced forever.
  for (size_t at = line.find(t_secret); at != std::string::npos; at = line.find(t_secret, at + shown.size())) {
    line.replace(at, t_secret.size(), shown);
  }
  return line;
}

int sdlogDebug(CURL*, curl_infotype type, char* data, size_t size, void*)
{
  const CurlSdlogCallback sink = g_sink.load();
  // Transferred bodies are left out. libcurl requires a debug callback to return 0.
  if (!sink || (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)) return 0;
  // A header block comes whole; the sink takes one line at a time.
  const std::string text(data, size);
  size_t start = 0;
  while (start < text.size()) {
    // For "A: 1\r\n\r\n" the first pass gives "A: 1" and the second an empty line, which is
    // dropped.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) {
      const char* prefix = type == CURLINFO_HEADER_IN ? "< " : type == CURLINFO_HEADER_OUT ? "> " : "* ";
      sink(0, maskSecret(prefix + line).c_str());
    }
    // Steps over the line feed; without one, end is the text's size and the loop stops.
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
// Guards g_tlsInfo, since handshakes finish on whichever threads run transfers.
std::mutex g_tlsLock;
std::deque<sTlsInfo> g_tlsInfo;

// The caller must hold g_tlsLock. Clearing before each insertion keeps at most one entry per
// handle.
void forgetTlsInfo(CURL* handle)
{
  for (auto it = g_tlsInfo.begin(); it != g_tlsInfo.end();) {
    it = it->handle == handle ? g_tlsInfo.erase(it) : it + 1;
  }
}

// The OpenSSL functions the TLS report calls, bound from the libraries libcurl has loaded for
// its TLS: linking them would load them at the program's start.
struct sTlsApi {
  decltype(&::CRYPTO_get_ex_new_index) CRYPTO_get_ex_new_index;
  decltype(&::SSL_CTX_set_ex_data) SSL_CTX_set_ex_data;
  decltype(&::SSL_CTX_get_ex_data) SSL_CTX_get_ex_data;
  decltype(&::SSL_CTX_set_info_callback) SSL_CTX_set_info_callback;
  decltype(&::SSL_get_SSL_CTX) SSL_get_SSL_CTX;
  decltype(&::SSL_get_current_cipher) SSL_get_current_cipher;
  decltype(&::SSL_CIPHER_get_name) SSL_CIPHER_get_name;
  decltype(&::SSL_get_version) SSL_get_version;
  // The slot in an SSL_CTX's extra data that holds the curl handle.
  int exIndex;
};

std::optional<sTlsApi> loadTlsApi()
{
  void* cryptoLibrary = dynlib_open(kDynlibCryptoSoname);
  void* sslLibrary = cryptoLibrary ? dynlib_open(kDynlibSslSoname) : nullptr;
  sTlsApi api{};
  if (sslLibrary && dynlib_bind(cryptoLibrary, "CRYPTO_get_ex_new_index", api.CRYPTO_get_ex_new_index) &&
      dynlib_bind(sslLibrary, "SSL_CTX_set_ex_data", api.SSL_CTX_set_ex_data) &&
      dynlib_bind(sslLibrary, "SSL_CTX_get_ex_data", api.SSL_CTX_get_ex_data) &&
      dynlib_bind(sslLibrary, "SSL_CTX_set_info_callback", api.SSL_CTX_set_info_callback) &&
      dynlib_bind(sslLibrary, "SSL_get_SSL_CTX", api.SSL_get_SSL_CTX) &&
      dynlib_bind(sslLibrary, "SSL_get_current_cipher", api.SSL_get_current_cipher) &&
      dynlib_bind(sslLibrary, "SSL_CIPHER_get_name", api.SSL_CIPHER_get_name) &&
      dynlib_bind(sslLibrary, "SSL_get_version", api.SSL_get_version)) {
    // Reserved only after everything is bound; as tlsApi runs this once, a single index serves the
    // process.
    api.exIndex = api.CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
    return api;
  }
  const char* reason = dlerror();
  curlext_tell_failure(std::string("TLS report unavailable: ") + (reason ? reason : kDynlibSslSoname));
  return std::nullopt;
}

// Loaded on the first TLS handshake, once; null when OpenSSL is unusable (told once).
const sTlsApi* tlsApi()
{
  // A static local is initialised once even when several threads arrive together, and an empty
  // result is kept, so a failure is not retried.
  static const std::optional<sTlsApi> api = loadTlsApi();
  return api ? &*api : nullptr;
}

const char* tlsCipherName(const sTlsApi& api, const SSL* ssl)
{
  const SSL_CIPHER* cipher = api.SSL_get_current_cipher(ssl);
  return cipher ? api.SSL_CIPHER_get_name(cipher) : nullptr;
}

// OpenSSL calls this at many stages of a connection; only a finished handshake is recorded. The
// handle comes from the slot that sslContextCallback filled.
void tlsInfoCallback(const SSL* ssl, int where, int)
{
  const sTlsApi* api = tlsApi();
  if (!api || !(where & SSL_CB_HANDSHAKE_DONE)) return;
  CURL* handle = static_cast<CURL*>(api->SSL_CTX_get_ex_data(api->SSL_get_SSL_CTX(ssl), api->exIndex));
  if (!handle) return;
  const char* cipher = tlsCipherName(*api, ssl);
  std::lock_guard guard(g_tlsLock);
  forgetTlsInfo(handle);
  g_tlsInfo.push_back({handle, api->SSL_get_version(ssl), cipher ? cipher : ""});
  // The 257th entry pushes out the oldest.
  if (g_tlsInfo.size() > kTlsInfoKept) g_tlsInfo.pop_front();
}

CURLcode sslContextCallback(CURL* handle, void* context, void*)
{
  // Called by libcurl with its OpenSSL loaded; without the table the transfer goes on unreported.
  const sTlsApi* api = tlsApi();
  if (!api) return CURLE_OK;
  SSL_CTX* sslContext = static_cast<SSL_CTX*>(context);
  api->SSL_CTX_set_ex_data(sslContext, api->exIndex, handle);
  api->SSL_CTX_set_info_callback(sslContext, tlsInfoCallback);
  return CURLE_OK;
}

// Copies at most outSize - 1 bytes and ends with a null: "TLSv1.3" into 5 bytes gives "TLSv". A
// null or zero-sized buffer is skipped, so callers may omit either output.
void copyCut(char* out, size_t outSize, const char* text)
{
  if (!out || outSize == 0) return;
  const size_t length = std::min(strlen(text), outSize - 1);
  memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

void curlext_tell_failure(const std::string& text)
{
  if (const CurlSdlogCallback sink = g_sink.load()) {
    sink(1, text.c_str());
  } else {
    std::fprintf(stderr, "curlext: %s\n", text.c_str());
  }
}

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
  // libcurl calls the debug function only in verbose mode, so this comes last, once the function
  // is in place.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
  return code;
}

CURLcode curl_tls_info_install(CURL* handle)
{
  if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
  {
    std::lock_guard guard(g_tlsLock);
    // A new handle can get the address of one already freed; dropping old entries keeps it from
    // showing that handle's result.
    forgetTlsInfo(handle);
  }
  return curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
}

int curl_easy_get_tls_info(CURL* handle, char* version, size_t versionSize, char* cipher, size_t cipherSize)
{
  // Emptied first, so an early failure does not leave old text in the buffers.
  copyCut(version, versionSize, "");
  copyCut(cipher, cipherSize, "");
  if (!handle) return -1;
  struct curl_tlssessioninfo* session = nullptr;
  // The session pointer is there only while a connection is in use; otherwise the recorded
  // handshake below answers.
  if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session &&
      session->backend == CURLSSLBACKEND_OPENSSL && session->internals) {
    const sTlsApi* api = tlsApi();
    if (!api) return -1;
    const SSL* ssl = static_cast<const SSL*>(session->internals);
    const char* name = tlsCipherName(*api, ssl);
    copyCut(version, versionSize, api->SSL_get_version(ssl));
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
  // No handshake is on record, as after a plain HTTP transfer.
  return -1;
}
