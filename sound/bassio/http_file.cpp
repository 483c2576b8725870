#include "sound/bassio/http_file.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/bassio/curl_safe.h"

#include "app/log/sdlog.h"
#include "app/text/codepage.h"

#include <curl/curl.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The source handle of the HTTP file functions.
struct sHttpSource {
  CURL* transfer = nullptr;
  int64_t size = 0;
  int64_t position = 0;
  char* target = nullptr;
  size_t filled = 0;
  size_t capacity = 0;
  std::string errorText;
  int errorCode = 0;
};

// The ioapi's error numbers that the functions report.
constexpr int kErrorHttpStatus = CURLE_HTTP_RETURNED_ERROR;  // 22
constexpr int kErrorWriting = CURLE_WRITE_ERROR;             // 23
constexpr int kErrorSeeking = 43;

thread_local long t_lastStatus = 0;

void globalInit()
{
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t writeTarget(char* data, size_t size, size_t count, void* user)
{
  auto* source = static_cast<sHttpSource*>(user);
  const size_t bytes = size * count;
  // A server that ignored the range would overrun the caller's buffer: abort the transfer.
  if (source->filled + bytes > source->capacity) return CURL_WRITEFUNC_ERROR;
  memcpy(source->target + source->filled, data, bytes);
  source->filled += bytes;
  return bytes;
}

void fail(sHttpSource* source, CURLcode code)
{
  source->errorCode = code;
  source->errorText = curl_easy_strerror(code);
}

voidpf ZCALLBACK httpOpen(voidpf, const void* filename, int)
{
  globalInit();
  t_lastStatus = 0;
  auto* source = new sHttpSource;
  source->transfer = curl_easy_init();
  int error = CURLE_FAILED_INIT;
  if (source->transfer) {
    const std::string url = cp1251_to_utf8_str(static_cast<const char*>(filename));
    curl_easy_setopt(source->transfer, CURLOPT_URL, url.c_str());
    curl_easy_setopt(source->transfer, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(source->transfer, CURLOPT_NOBODY, 1L);
    curl_set_safe_options(source->transfer);
    error = curl_easy_perform(source->transfer);
  }
  if (error == CURLE_OK) {
    curl_easy_getinfo(source->transfer, CURLINFO_RESPONSE_CODE, &t_lastStatus);
    curl_off_t length = -1;
    // An error page is never audio: every failing status fails the open.
    if (t_lastStatus >= 400) error = kErrorHttpStatus;
    else error = curl_easy_getinfo(source->transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    source->size = length;
  }
  if (error != CURLE_OK) {
    sdlog_warning("%s: open failed, status %ld, error %d", "httpOpen", t_lastStatus, error);
    if (source->transfer) curl_easy_cleanup(source->transfer);
    delete source;
    errno = error;
    return nullptr;
  }
  curl_easy_setopt(source->transfer, CURLOPT_HEADER, 0L);
  curl_easy_setopt(source->transfer, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(source->transfer, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(source->transfer, CURLOPT_WRITEFUNCTION, writeTarget);
  curl_easy_setopt(source->transfer, CURLOPT_WRITEDATA, source);
  return source;
}

uLong ZCALLBACK httpRead(voidpf, voidpf stream, void* buffer, uLong count)
{
  auto* source = static_cast<sHttpSource*>(stream);
  const int64_t remaining = source->size - source->position;
  const int64_t wanted = static_cast<int64_t>(count) < remaining ? static_cast<int64_t>(count) : remaining;
  if (wanted <= 0) return 0;
  source->target = static_cast<char*>(buffer);
  source->filled = 0;
  source->capacity = static_cast<size_t>(wanted);
  char range[64];
  snprintf(range, sizeof range, "%" PRId64 "-%" PRId64, source->position, source->position + wanted - 1);
  curl_easy_setopt(source->transfer, CURLOPT_RANGE, range);
  CURLcode code = curl_easy_perform(source->transfer);
  long status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(source->transfer, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK && status >= 400) code = CURLE_HTTP_RETURNED_ERROR;
  if (code != CURLE_OK) {
    fail(source, code);
    sdlog_warning("%s: range %s failed, status %ld: %s", "httpRead", range, status, source->errorText.c_str());
    return static_cast<uLong>(-1);
  }
  // A short body moves the position only by what actually came.
  source->position += static_cast<int64_t>(source->filled);
  return static_cast<uLong>(source->filled);
}

uLong ZCALLBACK httpWrite(voidpf, voidpf stream, const void*, uLong)
{
  auto* source = static_cast<sHttpSource*>(stream);
  source->errorCode = kErrorWriting;
  source->errorText = "writing unsupported";
  return static_cast<uLong>(-1);
}

ZPOS64_T ZCALLBACK httpTell(voidpf, voidpf stream)
{
  return static_cast<ZPOS64_T>(static_cast<sHttpSource*>(stream)->position);
}

long ZCALLBACK httpSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
  auto* source = static_cast<sHttpSource*>(stream);
  // Offsets relative to the position or the end may be negative; they arrive as unsigned.
  const auto signedOffset = static_cast<int64_t>(offset);
  int64_t target = signedOffset;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) target = source->position + signedOffset;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) target = source->size + signedOffset;
  if (target < 0 || target > source->size) {
    source->errorCode = kErrorSeeking;
    source->errorText = "seeking out of bounds";
    return -1;
  }
  source->position = target;
  return 0;
}

int ZCALLBACK httpClose(voidpf, voidpf stream)
{
  auto* source = static_cast<sHttpSource*>(stream);
  curl_easy_cleanup(source->transfer);
  delete source;
  return 0;
}

int ZCALLBACK httpError(voidpf, voidpf stream)
{
  return static_cast<sHttpSource*>(stream)->errorCode;
}

}  // namespace

void fill_http_filefunc64(zlib_filefunc64_def* table)
{
  table->zopen64_file = httpOpen;
  table->zread_file = httpRead;
  table->zwrite_file = httpWrite;
  table->ztell64_file = httpTell;
  table->zseek64_file = httpSeek;
  table->zclose_file = httpClose;
  table->zerror_file = httpError;
  table->opaque = nullptr;
}

long http_file_last_status()
{
  return t_lastStatus;
}
