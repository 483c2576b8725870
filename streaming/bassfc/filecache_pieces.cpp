// The pieces thread of the download cache: the size request, the choice of the next run of
// missing pieces and its range transfer, written piece by piece into the data file.
#include "streaming/bassfc/FileCache.h"

#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "internet/webclient/web_client.h"
#include "platform/wince/threads.h"
#include "streaming/bassfc/filecache_info.h"
#include "streaming/bassfc/filecache_internal.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectSeconds = 30;

// libcurl takes a returned count smaller than the one delivered as a write error and ends the
// transfer.
size_t writeEntry(char* data, size_t size, size_t count, void* user)
{
  return static_cast<FileCache*>(user)->writeCallback(data, size * count);
}

// A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which both
// transfers below tell apart from network errors.
int progressEntry(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  return static_cast<FileCache*>(user)->progressCallback();
}

CURL* newHandle(const std::string& url)
{
  // The cookie store lives with the handle: a download thread must not rewrite the shared
  // cookie file behind the catalogue session's back.
  CURL* handle = curlEasyInitEx(url.c_str(), 0, nullptr, false, webLogToProgram, nullptr, eWebCookiesMemory);
  if (handle == nullptr) return nullptr;
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  return handle;
}

}  // namespace

// libcurl polls this during the size request and the range transfers, so a stop or a user break
// takes effect in the middle of a transfer, not just between two ranges.
int FileCache::progressCallback()
{
  return (m_stop || checkBreak()) ? 1 : 0;
}

// Asks for the headers alone and takes the resource's size from them. file_size is set just on
// success; m_head_http_code stays 0 when the request itself failed, and otherwise holds the status
// even if that status is refused.
bool FileCache::getHttpFileSize()
{
  const std::string url = requestUrl(m_url);
  sdlog_message("%s %s(%s) loaded", "FileCache::getHttpFileSize", redact_url(url).c_str(), m_key.c_str());
  m_head_http_code = 0;
  CURL* handle = newHandle(url);
  if (handle == nullptr) return false;
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  // A server that takes the request and never answers would hold the opener for good.
  webBoundTransfer(handle, kConnectSeconds);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressEntry);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  const CURLcode result = curl_easy_perform(handle);
  // The callback aborts for two reasons; when m_stop is not set, the break came from checkBreak
  // and is remembered as the user's.
  if (result == CURLE_ABORTED_BY_CALLBACK && !m_stop) m_user_break = true;
  if (result != CURLE_OK) {
    sdlog_error("%s: curl_easy_perform failed with code %s(%d) on URL=%s", "FileCache::getHttpFileSize",
                curl_easy_strerror(result), static_cast<int>(result), redact_url(url).c_str());
    curl_easy_cleanup(handle);
    return false;
  }
  long status = 0;
  // libcurl also reports -1 when the answer names no length, so the range test further down covers
  // both cases.
  curl_off_t length = -1;
  const char* type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
  // The string behind the pointer belongs to the handle and is gone after the cleanup, while the
  // log lines below still need it.
  const std::string contentType = type ? type : "";
  curl_easy_cleanup(handle);
  m_head_http_code = static_cast<int16_t>(status);
  if (status != 200 && status != 206) {
    sdlog_error("HTTP %d CONTENT-LENGTH %lld CONTENT-TYPE %s", static_cast<int>(status),
                static_cast<long long>(length), contentType.c_str());
    return false;
  }
  sdlog_message("HTTP %d CONTENT-LENGTH %lld CONTENT-TYPE %s", static_cast<int>(status),
                static_cast<long long>(length), contentType.c_str());
  // No length, or one the 32-bit size field cannot hold: nothing could be pre-sized.
  if (length < 0 || length > static_cast<curl_off_t>(UINT32_MAX)) {
    sdlog_error("%s: unusable content length %lld", "FileCache::getHttpFileSize", static_cast<long long>(length));
    return false;
  }
  file_size = static_cast<uint32_t>(length);
  return true;
}

bool FileCache::getNextPiecesRange(uint32_t* start, uint32_t* count)
{
  sdlog_debug("FileCache::getNextPiecesRange(1148)+");
  // One snapshot serves the log and the search, because the reader moves file_pos meanwhile.
  const uint32_t position = file_pos;
  // The lock covers the whole search, so the run is chosen from one consistent state of the map.
  lockMap();
  sdlog_debug("FileCache::getNextPiecesRange(1152)Enter while: file_pos=%u i=%u pieces_count=%u, pieces_map.count=%u",
              position, position / FC_PIECE_SIZE, pieces_count, static_cast<unsigned>(pieces_map.count()));
  const bool found = fc_next_range(pieces_map, pieces_count, position, *start, *count);
  unlockMap();
  return found;
}

// Called after the piece's bytes are flushed. The bit and the dirty mark change under one lock, so
// whoever takes the lock sees both or neither.
void FileCache::setPieceLoaded(uint32_t piece)
{
  lockMap();
  if (piece < FC_MAX_PIECES) pieces_map.set(piece);
  m_info_dirty = true;
  unlockMap();
}

// Writes the buffered piece at the current file position and marks it present. The pieces of a
// range arrive in order, so the one seek in loadPiecesRange is enough and m_write_piece simply
// counts up. The last piece of a file may be shorter than FC_PIECE_SIZE. An empty buffer counts as
// success and marks nothing.
bool FileCache::flushWriteBuffer()
{
  if (m_write_fill == 0) return true;
  // The reader uses a FILE of its own, so bytes still in this one's buffer would be invisible to
  // it; hence the fflush before the piece is marked.
  const bool written = std::fwrite(m_write_buffer.data(), 1, m_write_fill, m_write_file) == m_write_fill &&
                       std::fflush(m_write_file) == 0;
  m_write_fill = 0;
  // A piece is marked only once its bytes are in the file for the reader to see.
  if (!written) return false;
  setPieceLoaded(m_write_piece);
  ++m_write_piece;
  return true;
}

// Receives the body of a range transfer in deliveries of arbitrary size and cuts it into pieces.
// It returns the bytes consumed, skipped ones included; a smaller number than size ends the
// transfer.
size_t FileCache::writeCallback(const char* data, size_t size)
{
  // The status is looked at once per transfer, at the first body bytes, when the response headers
  // are already in.
  if (!m_range_checked) {
    m_range_checked = true;
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(m_range_handle), CURLINFO_RESPONSE_CODE, &status);
    // An error page is no part of the resource; a whole-resource answer to a range request
    // holds the range further on.
    if (status != 200 && status != 206) return 0;
    m_range_whole = status == 200;
    // With a status of 200 the body begins at byte 0 of the resource. For a range starting at
    // piece 2, the first 131072 bytes are dropped before anything is stored.
    m_range_skip = m_range_whole ? m_range_start : 0;
  }
  size_t used = 0;
  // The skip can span many deliveries, so the rest is carried in m_range_skip. A delivery that
  // straddles the start of the range is used from that point on.
  if (m_range_skip > 0) {
    used = std::min<size_t>(size, m_range_skip);
    m_range_skip -= static_cast<uint32_t>(used);
  }
  size_t accepted = 0;
  while (used < size) {
    // Bytes beyond the expected range are not stored. The short count returned then ends the
    // transfer; for a 206 answer loadPiecesRange counts that as a failure, though pieces already
    // flushed stay marked.
    if (m_range_received >= m_range_expected) {
      if (!m_range_whole) std::printf("xxx\n");
      break;
    }
    const size_t room = FC_PIECE_SIZE - m_write_fill;
    // Bounded by the rest of the delivery, the room in the piece buffer and the rest of the range.
    // With 60000 bytes buffered and 10000 delivered, 5536 complete the piece and the next pass
    // takes the other 4464.
    const size_t take = std::min({size - used, room, static_cast<size_t>(m_range_expected - m_range_received)});
    std::memcpy(m_write_buffer.data() + m_write_fill, data + used, take);
    m_write_fill += static_cast<uint32_t>(take);
    m_range_received += static_cast<uint32_t>(take);
    used += take;
    accepted += take;
    // The end of the range flushes too, since the file's last piece may never fill the buffer.
    if ((m_write_fill == FC_PIECE_SIZE || m_range_received == m_range_expected) && !flushWriteBuffer()) {
      sdlog_error("%s: cannot write piece %u of '%s'", "FileCache::writeCallback", m_write_piece,
                  m_data_path.c_str());
      return 0;
    }
  }
  lockMap();
  // Counts stored bytes alone: the skipped front of a whole-resource answer is left out.
  m_bytes_received += static_cast<uint32_t>(accepted);
  unlockMap();
  // A whole-resource answer ends once the range is in: libcurl takes the short count as a
  // write error, which loadPiecesRange counts as success.
  return used;
}

// Fetches one run of pieces and blocks until the transfer ends. The m_range_ and m_write_ fields
// carry the state between this method and writeCallback, and belong to this one transfer. An
// aborted transfer also returns true, so that the thread can save what has arrived; the caller
// tells it by m_curl_code.
bool FileCache::loadPiecesRange(uint32_t start, uint32_t count)
{
  m_http_code = 0;
  const std::string url = requestUrl(m_url);
  CURL* handle = newHandle(url);
  if (handle == nullptr) return false;
  webBoundTransfer(handle, kConnectSeconds);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressEntry);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeEntry);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  // Fewer, larger deliveries: a piece is then filled in a few calls.
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(4 * FC_PIECE_SIZE));

  uint32_t first = 0;
  uint32_t last = 0;
  m_range_expected = fc_range_bytes(start, count, pieces_count, file_size, first, last);
  // Two 32-bit numbers of up to 10 digits, the dash and the terminator need 22 bytes.
  char range[32];
  std::snprintf(range, sizeof range, "%u-%u", first, last);
  curl_easy_setopt(handle, CURLOPT_RANGE, range);

  // Later flushes continue from this position without another seek, which holds because the run
  // has no gaps.
  std::fseek(m_write_file, static_cast<long>(first), SEEK_SET);
  m_range_received = 0;
  m_range_start = first;
  // Reset for each transfer: the status is not known yet, and writeCallback works out the skip
  // from it at the first delivery.
  m_range_skip = 0;
  m_range_checked = false;
  m_range_whole = false;
  // Lent to writeCallback for its status query and taken back once the transfer ends, before the
  // handle is cleaned up.
  m_range_handle = handle;
  m_write_fill = 0;
  m_write_piece = start;
  sdlog_message("%s: loadind %s range %s", "FileCache::loadPiecesRange", redact_url(url).c_str(), range);

  CURLcode result = curl_easy_perform(handle);
  m_range_handle = nullptr;
  // Also ends the abortable wait in waitPresent, where a reader would otherwise sit out its full
  // timeout.
  if (result == CURLE_ABORTED_BY_CALLBACK) m_aborted = true;
  // The intended early end of a whole-resource answer. Both conditions are needed: a write error
  // before the range was complete is a real failure.
  if (result == CURLE_WRITE_ERROR && m_range_whole && m_range_received == m_range_expected) result = CURLE_OK;
  m_curl_code = result;
  bool success = false;
  if (result == CURLE_OK || m_aborted) {
    long status = 0;
    curl_off_t length = -1;
    const char* type = nullptr;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
    m_http_code = static_cast<int>(status);
    // A transfer can end without an error and still be short, so the received bytes must match the
    // request exactly. An abort passes whatever the count.
    success = ((status == 200 || status == 206) && m_range_expected == m_range_received) ||
              result == CURLE_ABORTED_BY_CALLBACK;
    const char* format = "%s: HTTP %d CONTENT-LENGTH %lld CONTENT-TYPE %s, %u of %u, %s";
    if (success)
      sdlog_message(format, "FileCache::loadPiecesRange", static_cast<int>(status), static_cast<long long>(length),
                    type ? type : "", m_range_received, m_range_expected, redact_url(url).c_str());
    else
      sdlog_error(format, "FileCache::loadPiecesRange", static_cast<int>(status), static_cast<long long>(length),
                  type ? type : "", m_range_received, m_range_expected, redact_url(url).c_str());
  } else {
    // An error page refused by the write callback still tells its status (a 404 is final).
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    m_http_code = static_cast<int>(status);
    sdlog_error("%s: curl_easy_perform failed with code %s(%d) on URL=%s", "FileCache::loadPiecesRange",
                curl_easy_strerror(result), static_cast<int>(result), redact_url(url).c_str());
  }
  // Stays below the log calls, since the content type they print points into the handle.
  curl_easy_cleanup(handle);
  return success;
}

DWORD FileCache::piecesThreadEntry(void* self)
{
  return static_cast<FileCache*>(self)->pieces_thread_func();
}

// Fetches missing runs one after another until none is left, a transfer fails or a stop is asked
// for. The run is chosen afresh each time from file_pos, so a seek by the reader redirects the
// download at the next range, not within the running one.
DWORD FileCache::pieces_thread_func()
{
  sdlog_message("FileCache::pieces_thread_func(1080)+");
  // The mode rb+ needs an existing file and keeps its contents; a mode that truncates would lose
  // the pieces of an earlier session.
  m_write_file = fc_fopen(m_data_path, "rb+");
  if (m_write_file == nullptr) {
    sdlog_error("FileCache::pieces_thread_func(1089)Cannot open file '%s'", m_data_path.c_str());
    return 0;
  }
  m_write_buffer.assign(FC_PIECE_SIZE, 0);
  while (!m_stop) {
    uint32_t start = 0;
    uint32_t count = 0;
    if (!getNextPiecesRange(&start, &count)) {
      sdlog_message("FileCache::pieces_thread_func(1124)getNextPiece %s return false", redact_url(m_url).c_str());
      // Nothing is missing any more, so the record is saved with the full map before the thread
      // ends.
      saveCacheInfo();
      m_stop = true;
      break;
    }
    // Another thread may have asked for the stop during the search; testing again avoids opening a
    // connection for nothing.
    if (m_stop) {
      sdlog_message("FileCache::pieces_thread_func(1105)terminated, 1");
      break;
    }
    // There is no second attempt here: a failed range ends the loop, and m_curl_code and
    // m_http_code keep the cause.
    if (!loadPiecesRange(start, count)) {
      sdlog_error("FileCache::pieces_thread_func(1111)%s: loadPiecesRange return false. m_curl_code %d, %ld",
                  "FileCache::pieces_thread_func", m_curl_code.load(), static_cast<long>(m_http_code.load()));
      m_stop = true;
    } else if (m_curl_code == CURLE_ABORTED_BY_CALLBACK) {
      // Set even if the abort came before a whole piece was in, so the record counts as changed
      // when it is saved.
      m_info_dirty = true;
      saveCacheInfo();
      m_stop = true;
    }
  }
  sdlog_message("FileCache::pieces_thread_func(1132)curl_easy_cleanup");
  std::fclose(m_write_file);
  m_write_file = nullptr;
  m_write_buffer.clear();
  // clear alone keeps the capacity; this asks for the piece buffer's memory back, as the object
  // can outlive its thread.
  m_write_buffer.shrink_to_fit();
  sdlog_message("FileCache::pieces_thread_func(1141)-");
  return 0;
}
