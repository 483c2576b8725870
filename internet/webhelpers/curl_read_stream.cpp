/*
 * Serves bytes from a local file or a URL through one read interface. curlStreamOpen picks the
 * source and starts a transfer; fill_buffer then drives it on the reading thread, where the write
 * callback appends to the stream's buffer and the read functions take bytes out. The buffer has no
 * lock, so one thread at a time may read. Only the abort flag and the wakeup of the multi handle
 * are meant for another thread, and closing must wait until no read is running.
 */
#include "internet/webhelpers/curl_read_stream.h"

#include "app/win32any/io_path.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_strings.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kFillTimeoutMs = 30000;
constexpr uint32_t kDefaultWaitMs = 20000;
constexpr uint32_t kLongestWaitMs = 1000;

// Host milliseconds of a program-time wait, at least 1 so that a scaled wait still waits.
int hostWaitMs(uint32_t programMs)
{
  return static_cast<int>(webHostMs(programMs, 1));
}

std::atomic<int> g_waitingReads{0};

// Counts by scope, so each way out of fill_buffer, the error returns included, lowers the counter
// again.
struct sWaitingRead {
  sWaitingRead() { ++g_waitingReads; }
  ~sWaitingRead() { --g_waitingReads; }
};

// Frees what a URL stream holds besides itself.
void releaseTransfer(CurlReadStream* stream)
{
  // The easy handle leaves the multi handle before either is cleaned up. The alias list goes last
  // because libcurl keeps only a pointer to it.
  curl_multi_remove_handle(stream->multi, stream->easy);
  curl_easy_cleanup(stream->easy);
  curl_multi_cleanup(stream->multi);
  curl_slist_free_all(stream->statusAliases);
  stream->statusAliases = nullptr;
}

FILE* openLocal(const char* path, const char* mode)
{
  std::string host;
  if (!io_host_path(path, host)) return nullptr;
  return std::fopen(host.c_str(), mode);
}

}  // namespace

size_t curlStreamWriteCallback(char* data, size_t size, size_t count, void* user)
{
  auto* stream = static_cast<CurlReadStream*>(user);
  const size_t bytes = size * count;
  size_t taken = bytes;
  if (stream->buffer.size() + bytes > WEB_BODY_LIMIT) {
    std::fputs("callback buffer grow failed\n", stderr);
    // The inner min keeps the unsigned subtraction from wrapping. With 100 bytes of room left and
    // 300 arriving, 100 are appended and 300 are still reported as taken.
    taken = WEB_BODY_LIMIT - std::min(stream->buffer.size(), WEB_BODY_LIMIT);
  }
  try {
    stream->buffer.append(data, taken);
  } catch (const std::bad_alloc&) {
    std::fputs("callback buffer grow failed\n", stderr);
    // A count other than the one delivered makes libcurl end the transfer with a write error, so
    // running out of memory stops the download.
    return 0;
  }
  // The bytes that did not fit are dropped, not refused: the stream goes on.
  return bytes;
}

CurlReadStream* curlStreamOpen(const char* urlOrPath, const char* mode, const char* userAgent)
{
  if (urlOrPath == nullptr) return nullptr;
  auto* stream = new (std::nothrow) CurlReadStream;
  if (stream == nullptr) return nullptr;
  // An address with a scheme is never a path, whatever the folders happen to hold.
  if (FILE* file = urlHasScheme(urlOrPath) ? nullptr : openLocal(urlOrPath, mode)) {
    stream->kind = eCurlStreamFile;
    stream->file = file;
    return stream;
  }

  // Also reached by text without a scheme that did not open as a file; libcurl then gets it as an
  // address.
  stream->kind = eCurlStreamUrl;
  stream->easy = curlEasyInitEx(urlOrPath, 0, userAgent, false, nullptr, nullptr);
  stream->multi = stream->easy != nullptr ? curl_multi_init() : nullptr;
  if (stream->multi == nullptr) {
    if (stream->easy != nullptr) curl_easy_cleanup(stream->easy);
    delete stream;
    return nullptr;
  }
  CURL* easy = stream->easy;
  curl_easy_setopt(easy, CURLOPT_URL, urlOrPath);
  set_best_cipherset(easy, urlOrPath);
  // The callback receives this pointer, so the stream must stay at its address until the transfer
  // is released.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, stream);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, curlStreamWriteCallback);
  if (userAgent != nullptr && *userAgent != '\0') curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  // SHOUTcast-style servers answer "ICY 200 OK" with their headers: taken as 200 so that the
  // headers stay out of the audio. A server that sends no status line at all (HTTP/0.9) is
  // still played, its bytes being the stream.
  stream->statusAliases = curl_slist_append(nullptr, "ICY 200 OK");
  if (stream->statusAliases != nullptr) curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, stream->statusAliases);
  curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
  curl_multi_add_handle(stream->multi, easy);
  curl_multi_perform(stream->multi, &stream->running);
  // A transfer still connecting counts as running and is returned; its later failure shows only as
  // an empty buffer once a read has waited.
  if (stream->buffer.empty() && stream->running == 0) {
    releaseTransfer(stream);
    delete stream;
    return nullptr;
  }
  return stream;
}

int fill_buffer(CurlReadStream* stream, size_t wanted)
{
  if (stream->running == 0 || stream->buffer.size() > wanted) return 0;
  const sWaitingRead waiting;
  const uint32_t start = GetTickCount();
  while (stream->running != 0 && stream->buffer.size() < wanted) {
    if (stream->aborted) return -1;
    long curlTimeout = -1;
    curl_multi_timeout(stream->multi, &curlTimeout);
    uint32_t waitMs = kDefaultWaitMs;
    if (curlTimeout >= 0) waitMs = static_cast<uint32_t>(std::min<long>(curlTimeout, kLongestWaitMs));
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms.
    const uint32_t elapsed = GetTickCount() - start;
    // Never waits past the deadline: with 29400 ms elapsed, a 1000 ms wait becomes 600. At 0 the
    // poll is skipped and the transfer is performed at once.
    waitMs = std::min(waitMs, elapsed < kFillTimeoutMs ? kFillTimeoutMs - elapsed : 0u);
    // Polling (not select) so that curlStreamAbort can wake the wait from another thread.
    const CURLMcode polled =
        waitMs == 0 ? CURLM_OK : curl_multi_poll(stream->multi, nullptr, 0, hostWaitMs(waitMs), nullptr);
    if (polled != CURLM_OK) {
      std::fprintf(stderr, "curl_multi_poll() failed, code %d.\n", static_cast<int>(polled));
      return 1;
    }
    // An abort ends the poll early, so the flag is checked again before more data is fetched.
    if (stream->aborted) return -1;
    curl_multi_perform(stream->multi, &stream->running);
    // Checked after the perform, so bytes that arrive in the last round still count.
    if (GetTickCount() - start >= kFillTimeoutMs && stream->buffer.size() < wanted && stream->running != 0) {
      std::fputs("fill_buffer timeout\n", stderr);
      return -1;
    }
  }
  return 1;
}

bool curlStreamAnswered(CurlReadStream* stream, size_t bytes)
{
  if (stream == nullptr) return false;
  if (stream->kind != eCurlStreamUrl) return stream->kind == eCurlStreamFile;
  // The result is ignored on purpose: after a timeout, fewer bytes than asked for still count as
  // an answer.
  fill_buffer(stream, bytes);
  if (stream->buffer.empty()) return false;
  long status = 0;
  curl_easy_getinfo(stream->easy, CURLINFO_RESPONSE_CODE, &status);
  // The status stays 0 when the server sent no status line, which passes here.
  return status < 400;
}

std::string curlStreamContentType(CurlReadStream* stream)
{
  if (stream == nullptr || stream->kind != eCurlStreamUrl) return {};
  const char* type = nullptr;
  if (curl_easy_getinfo(stream->easy, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || type == nullptr) return {};
  // The text belongs to the easy handle; the returned string is a copy that outlives it.
  return type;
}

bool curlStreamReadAll(CurlReadStream* stream, size_t limit, std::string& body)
{
  body.clear();
  if (stream == nullptr || stream->kind != eCurlStreamUrl) return false;
  // One byte past the limit tells a longer answer from one of exactly the limit.
  if (fill_buffer(stream, limit + 1) == -1 || stream->running != 0 || stream->buffer.size() > limit) return false;
  // Only success empties the stream's buffer; on false the received bytes remain there and `body`
  // is empty.
  body.swap(stream->buffer);
  return true;
}

size_t curlStreamRead(void* buffer, size_t size, size_t count, CurlReadStream* stream)
{
  if (stream == nullptr || size == 0) return 0;
  if (stream->kind == eCurlStreamFile) return std::fread(buffer, size, count, stream->file);
  if (stream->kind != eCurlStreamUrl) {
    errno = EBADF;
    return 0;
  }
  const size_t wanted = size * count;
  if (fill_buffer(stream, wanted) == -1 || stream->buffer.empty()) return 0;
  // Whole items only; a part of an item stays buffered for the next read.
  const size_t copied = std::min(stream->buffer.size(), wanted) / size * size;
  // With size 4, count 3 and 10 bytes left at the end, 8 are copied, 2 items are returned and 2
  // bytes stay.
  std::memcpy(buffer, stream->buffer.data(), copied);
  stream->buffer.erase(0, copied);
  // Erasing keeps the capacity; the swap gives the memory back.
  if (stream->buffer.empty()) std::string().swap(stream->buffer);
  return copied / size;
}

int curlStreamWaitingReads()
{
  return g_waitingReads;
}

void curlStreamAbort(CurlReadStream* stream)
{
  if (stream == nullptr || stream->kind != eCurlStreamUrl) return;
  // Set before the wakeup, so the woken read finds it. Nothing clears it again.
  stream->aborted = true;
  curl_multi_wakeup(stream->multi);
}

int curlStreamClose(CurlReadStream* stream)
{
  if (stream == nullptr) return -1;
  int result = 0;
  if (stream->kind == eCurlStreamFile) {
    std::fclose(stream->file);
  } else if (stream->kind == eCurlStreamUrl) {
    releaseTransfer(stream);
  } else {
    errno = EBADF;
    result = -1;
  }
  delete stream;
  return result;
}
