// The worker of the demultiplexer: one HTTP transfer of the MP4 resource whose blocks go
// through the index and frame stages into the ADTS file.
#include "streaming/Youtube/cAacDemuxer.h"

#include "app/log/sdlog_sinks.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <new>
#include <system_error>

namespace {

// The curl handle and header list of one transfer, released on every path.
struct sCurlTransfer {
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  // The handle goes first, because libcurl uses the header list itself and not a copy of it.
  ~sCurlTransfer() {
    if (handle) curl_easy_cleanup(handle);
    if (headers) curl_slist_free_all(headers);
  }
};

// How far the worker's nice value lies above its starter's: the platform's lowest priority,
// below normal but not idle.
constexpr int kLowestPriorityNice = 10;
// The highest nice value Linux accepts: a starter at 0 gives a worker at 10, while one at 12 is
// held to 19 instead of 22.
constexpr int kMaxNice = 19;

// Lowers the calling thread alone; a refusal leaves it at its starter's priority.
void lowerThisThread() {
  // Linux keeps a nice value per thread, so passing a thread id to the process calls changes that
  // thread only.
  const pid_t thread = gettid();
  // getpriority can return -1 as a valid value, so only errno, cleared beforehand, tells a
  // failure.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(thread), std::min(current + kLowestPriorityNice, kMaxNice));
}

// A cookie line of libcurl's list (Netscape layout) with its value hidden.
std::string cookieForLog(const char* line) {
  std::string text = line;
  // The value is the last tab-separated field, so everything after the last tab is replaced and
  // the cookie's name stays readable. A line without a tab is returned unchanged.
  size_t tab = text.rfind('\t');
  if (tab != std::string::npos) text = text.substr(0, tab + 1) + "***";
  return text;
}

} // namespace

// Resets the state of the previous transfer before the new thread can touch it. The previous
// worker must have been joined, since assigning to a std::thread that is still joinable ends the
// program.
bool cAacDemuxer::_start_worker() {
  m_abort = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    m_aac_size = 0;
  }
  m_received = 0;
  m_refusedByKey = false;
  m_outcome = -1;
  {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    // Set before the thread exists; otherwise _wait_aac_filesize could find no worker running and
    // give up before the download began.
    m_running = true;
  }
  try {
    m_hThread = std::thread(&cAacDemuxer::_worker, this);
  } catch (const std::system_error& error) {
    _log(1, "cAacDemuxer::_start_worker: no thread. %s", error.what());
    std::lock_guard<std::mutex> lock(m_progressMutex);
    // Taken back so that nobody waits for data from a thread that was never created.
    m_running = false;
    return false;
  }
  return true;
}

// With ask_to_stop, m_abort makes _check_key return nonzero, and the next curl callback then ends
// the transfer. Without it, the call blocks until the transfer ends by itself. The flag is cleared
// only after the join, when the worker can no longer miss it.
void cAacDemuxer::_join_worker(bool ask_to_stop) {
  if (!m_hThread.joinable()) return;
  if (ask_to_stop) m_abort = true;
  m_hThread.join();
  m_abort = false;
}

void cAacDemuxer::_worker() {
  static const char kName[] = "cAacDemuxer::_worker";
  DWORD id = GetCurrentThreadId();
  m_threadId = id;
  ThrLedgerRegisterThread(__FILE__, 499, "aacdemuxwrk", id);
  // The download must not take the processor from playback and the key loop.
  lowerThisThread();
  _log(5, "%s: worker thread id %u(0x%8.8x) started", kName, id, id);
  int outcome = worker();
  _log(5, "%s: worker thread id %u(0x%8.8x) finished, return code %u", kName, id, id,
       static_cast<unsigned>(outcome));
  // Stored before m_running falls, so whoever sees the worker stopped also finds its final
  // outcome.
  m_outcome = outcome;
  {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    m_running = false;
  }
  // Wakes readers waiting for bytes that will not come any more; they then take the size as it is.
  m_progressCv.notify_all();
}

void cAacDemuxer::_log_request(CURL* handle) {
  static const char kName[] = "cAacDemuxer::worker";
  for (const std::string& line : m_headers) {
    // Authorization and cookie values stay out of the log.
    std::string shown = sdlog_redact_secrets(line);
    _log(7, "%s: >header '%s'", kName, shown.c_str());
  }
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies) == CURLE_OK && cookies) {
    for (curl_slist* each = cookies; each; each = each->next)
      _log(7, "%s: >cookie '%s'", kName, cookieForLog(each->data).c_str());
    // The cookie list returned by curl_easy_getinfo belongs to the caller.
    curl_slist_free_all(cookies);
  }
  if (m_hasUserAgent) _log(7, "%s: >user agent '%s'", kName, m_userAgent.c_str());
}

// Runs the transfer and returns one of the eOutcome codes. The set-up and the transfer sit in a
// lambda, so that each early return still releases the curl objects and then reaches the closing
// of the file at the end.
int cAacDemuxer::worker() {
  static const char kName[] = "cAacDemuxer::worker";
  std::string hostPath;
  HANDLE file = INVALID_HANDLE_VALUE;
  // A new transfer rewrites the file from its start; a shorter stream must not keep the tail
  // of an earlier, longer one.
  if (io_host_path_w(m_tempPath, hostPath))
    file = win_create_file_host(hostPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    _log(1, "%s, m_file_write opening error", kName);
    return eOutcomeTempFile;
  }
  m_file_write = file;
  int outcome = eOutcomeSetup;
  {
    sCurlTransfer transfer;
    outcome = [&]() -> int {
      transfer.handle = curlEasyInitEx(m_url.c_str(), 0, nullptr, false, webLogToProgram, nullptr);
      CURL* curl = transfer.handle;
      if (!curl) {
        _log(1, "%s, curl_handle", kName);
        return eOutcomeSetup;
      }
      // Peers and host names stay verified (the factory's setting).
      bool ok = curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str()) == CURLE_OK &&
                set_best_cipherset(curl, m_url.c_str()) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &cAacDemuxer::write_callback_m4a) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_WRITEDATA, this) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &cAacDemuxer::_transfer_progress) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
                curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 120L) == CURLE_OK;
      for (const std::string& line : m_headers) {
        if (!ok) break;
        // On failure curl_slist_append returns null and leaves the old list as it was. The old
        // pointer is therefore kept, so that sCurlTransfer can still free it.
        curl_slist* grown = curl_slist_append(transfer.headers, line.c_str());
        if (!grown) ok = false;
        else transfer.headers = grown;
      }
      if (ok && transfer.headers) ok = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
      if (ok && m_hasUserAgent) ok = curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.c_str()) == CURLE_OK;
      // A limit of zero means that the option is not set at all.
      if (ok && m_speedLimit)
        ok = curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(m_speedLimit)) == CURLE_OK;
      if (!ok) {
        _log(1, "%s: curl set-up failed", kName);
        return eOutcomeSetup;
      }
      _log_request(curl);

      if (m_known_stream_size == kUnknownSize) {
        // The size only helps BASS and the seek estimate; a failed HEAD leaves the range open.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        CURLcode head = curl_easy_perform(curl);
        curlLogTlsInfo(curl, head, "AacDemuxer");
        long status = 0;
        // Stays negative when the server names no length, and the size then remains unknown.
        curl_off_t length = -1;
        if (head == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
            (status == 200 || status == 206) &&
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
          m_known_stream_size = static_cast<uint64_t>(length);
          m_contentLength = static_cast<uint64_t>(length);
          _log(5, "%s: HEAD gives %" PRIu64 " bytes", kName, static_cast<uint64_t>(length));
        } else {
          _log(3, "%s: HEAD request failed (%d, HTTP %ld)", kName, static_cast<int>(head), status);
        }
        // The same handle makes the real transfer, so the request has to be a GET again; left as a
        // HEAD it would bring no body.
        if (curl_easy_setopt(curl, CURLOPT_NOBODY, 0L) != CURLE_OK ||
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) != CURLE_OK) {
          _log(1, "%s: curl set-up failed", kName);
          return eOutcomeSetup;
        }
      }

      uint64_t known = m_known_stream_size;
      AacDemuxProgressFn progress;
      {
        std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
        progress = m_progressFn;
      }
      if (progress) progress(0, known, m_owner);
      char range[64];
      // The end of an HTTP range is inclusive, so 1000 known bytes are asked for as "0-999". An
      // unknown or zero size leaves the range open.
      if (known > 0 && known != kUnknownSize) {
        snprintf(range, sizeof(range), "%lld-%lld", 0LL, static_cast<long long>(known - 1));
        if (progress) progress(0, known, m_owner);
      } else {
        snprintf(range, sizeof(range), "0-");
      }
      if (curl_easy_setopt(curl, CURLOPT_RANGE, range) != CURLE_OK) {
        _log(1, "%s: curl set-up failed", kName);
        return eOutcomeSetup;
      }
      _log(7, "%s: >range '%s'", kName, range);

      // Blocks until the transfer ends; _write and _transfer_progress are called from within it on
      // this thread, so the stages need no lock of their own here.
      CURLcode code = curl_easy_perform(curl);
      m_lastCurlResult = code;
      curlLogTlsInfo(curl, code, "AacDemuxer");
      curl_off_t speed = 0;
      if (curl_easy_getinfo(curl, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK)
        _log(5, "%s: average speed %lld bytes/s", kName, static_cast<long long>(speed));

      // A stop by the user shows in three ways: the progress callback aborted, _write refused a
      // block, or some other error came while m_abort was set. m_refusedByKey is needed because
      // _write also returns 0 on memory, parse and file errors, which give the same
      // CURLE_WRITE_ERROR.
      if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && m_refusedByKey) ||
          (code != CURLE_OK && m_abort)) {
        _log(3, "%s: прервано пользователем (скачано %" PRIu64 ")", kName, m_received);
        return eOutcomeStopped;
      }
      if (code != CURLE_OK) {
        _log(1, "%s: ошибка закачки. curl_easy_perform error %s, (cкачано %" PRIu64 ")", kName,
             curlErrorText(code).c_str(), m_received);
        return eOutcomeTransfer;
      }
      char* contentType = nullptr;
      long status = 0;
      curl_off_t length = -1;
      if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) != CURLE_OK ||
          curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
          curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        _log(1, "%s: no status of the transfer", kName);
        return eOutcomeSetup;
      }
      m_httpStatus = status;
      // Replaces the HEAD value with the length of the GET itself, or marks it unknown when the
      // server gave none.
      m_contentLength = length >= 0 ? static_cast<uint64_t>(length) : kUnknownSize;
      if (status == 200 || status == 206) {
        _log(5, "%s: успешно, всего %" PRIu64 " бйт", kName, m_received);
        return _finish_transfer();
      }
      if (status == 0) return eOutcomeSetup;
      _log(1, "%s: ошибка HTTP %ld: закачано %" PRIu64 " бйт", kName, status, m_received);
      return eOutcomeHttpStatus;
    }();
  }
  // The handle is taken out of the member before it is closed, so m_file_write never names a
  // closed file.
  HANDLE written = m_file_write.exchange(INVALID_HANDLE_VALUE);
  if (written != INVALID_HANDLE_VALUE) win_close_file(written);
  return outcome;
}

int cAacDemuxer::_finish_transfer() {
  static const char kName[] = "cAacDemuxer::worker";
  // The last block may have completed fragments of its own; nothing else would extract them.
  if (m_stages.stage() == cAacDemuxStages::eStageFrames) {
    // Bytes still buffered after this belong to no complete fragment. They are only logged and do
    // not spoil the outcome.
    if (_extract_aac_frames() < 0) return eOutcomeTransfer;
    if (m_stages.buffered())
      _log(5, "%s: %u bytes after the last fragment", kName, static_cast<unsigned>(m_stages.buffered()));
    return eOutcomeDone;
  }
  // A whole resource without a segment index is not the layout this reader plays; a saved
  // file of nothing must not count as a success.
  _log(1, "%s: bad Dash Content. No segment index in %" PRIu64 " bytes", kName, m_received);
  return eOutcomeTransfer;
}

// Zero lets the transfer go on, anything else stops it. Once a BASS stream is open the key
// callback is no longer asked, and only m_abort can end the download from here.
int cAacDemuxer::_check_key(bool pauseWithoutKey) {
  if (m_abort) return 255;
  if (m_streamOpen) return 0;
  AacDemuxKeyFn key;
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    key = m_keyFn;
  }
  if (key) return key(m_owner);
  // Reached only from _write, with no stream open and no key callback set: each received block is
  // then held for 100 ms.
  if (pauseWithoutKey) Sleep(100);
  return 0;
}

// libcurl also calls this while no data arrives, so a silent connection can be stopped too. A
// nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int cAacDemuxer::_transfer_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* demuxer = static_cast<cAacDemuxer*>(self);
  int key = demuxer->_check_key(false);
  if (!key) return 0;
  demuxer->_log(5, "cAacDemuxer::_transfer_progress: break detected, key %u", static_cast<unsigned>(key));
  return 1;
}

size_t cAacDemuxer::write_callback_m4a(char* data, size_t size, size_t count, void* self) {
  return static_cast<cAacDemuxer*>(self)->_write(reinterpret_cast<const uint8_t*>(data), size * count);
}

// Takes one received block through the stages. libcurl treats any return other than the full
// length as a write error, so 0 ends the transfer, and length is returned even when the block
// completed nothing yet.
size_t cAacDemuxer::_write(const uint8_t* data, size_t length) {
  static const char kName[] = "cAacDemuxer::write_callback_m4a";
  CMyProfilerCheckpoint checkpoint(*m_profiler, kName, __LINE__);
  int key = _check_key(true);
  if (key) {
    _log(5, "%s: break detected, key %u", kName, static_cast<unsigned>(key));
    // Tells worker that the coming write error is a stop by key and not a fault.
    m_refusedByKey = true;
    return 0;
  }
  if (!m_stages.append(data, length)) {
    _log(1, "%s: insufficient memory to allocate %u bytes", kName, static_cast<unsigned>(length));
    return 0;
  }
  m_received += length;
  uint64_t known = m_known_stream_size;
  if (known != kUnknownSize) {
    AacDemuxProgressFn progress;
    {
      std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
      progress = m_progressFn;
    }
    if (progress) progress(m_received, known, m_owner);
  }
  try {
    if (m_stages.stage() == cAacDemuxStages::eStageIndex) {
      uint32_t start = GetTickCount();
      int indexed = _parse_m4a_index();
      // The unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 it
      // gives 16.
      m_prifile_parse_ma4_index += GetTickCount() - start;
      if (indexed < 0) return 0;
      // The index is not complete yet; the block stays in the stages' buffer and the next one is
      // appended to it. A positive result goes on to the frames with the same block.
      if (indexed == 0) return length;
    }
    // Every fragment the block completed, the first one's too when the index just ended.
    uint32_t start = GetTickCount();
    int extracted = _extract_aac_frames();
    m_prifile_extract_aac_frames_time += GetTickCount() - start;
    if (extracted < 0) return 0;
  } catch (const std::bad_alloc&) {
    // The exception is caught here because it must not travel through libcurl, which is C code.
    _log(1, "%s: insufficient memory", kName);
    m_stages.freeBuffer();
    return 0;
  }
  return length;
}

int cAacDemuxer::_parse_m4a_index() {
  CMyProfilerCheckpoint checkpoint(*m_profiler, "cAacDemuxer::_parse_m4a_index", __LINE__);
  return m_stages.parseIndex();
}

// Writes out fragments until no complete one is left. It returns 1 if at least one was written, 0
// if none was ready and -1 on an error.
int cAacDemuxer::_extract_aac_frames() {
  static const char kName[] = "cAacDemuxer::_extract_aac_frames";
  CMyProfilerCheckpoint checkpoint(*m_profiler, kName, __LINE__);
  int result = 0;
  for (;;) {
    // The file only grows at its end, so its present size is where this fragment will begin; the
    // frame entries are built on that offset, and play later opens the file at them.
    uint64_t fileOffset = aacSize();
    int extracted;
    {
      CMyProfilerCheckpoint lookup(*m_profiler, kName, __LINE__);
      uint32_t start = GetTickCount();
      extracted = m_stages.extractFragment(fileOffset, m_fragmentOut, m_fragmentEntries);
      m_prifile_trak += GetTickCount() - start;
    }
    m_prifile_missed = m_stages.fragmentsMissed();
    if (extracted <= 0) return extracted < 0 ? -1 : result;
    {
      // One lock covers the write, the size and the index, so a reader never sees a size whose
      // bytes are not yet in the file, and play sees no half-added fragment.
      std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
      DWORD written = 0;
      if (!win_write_file(m_file_write, m_fragmentOut.data(), static_cast<DWORD>(m_fragmentOut.size()), &written) ||
          written != m_fragmentOut.size()) {
        _log(1, "%s: write error. WIN32 error %u", kName, static_cast<unsigned>(GetLastError()));
        return -1;
      }
      // Raised only after a complete write; a partial one has already returned -1 and its bytes
      // are not counted.
      m_aac_size += written;
      for (const AacFrameIndexEntry& entry : m_fragmentEntries) {
        try {
          // Grows in fixed steps, for example from 8192 to 16384 and then 24576 entries, so a long
          // stream does not double its index memory at each growth.
          if (m_frameIndex.size() == m_frameIndex.capacity()) m_frameIndex.reserve(m_frameIndex.capacity() + 8192);
          m_frameIndex.push_back(entry);
        } catch (const std::bad_alloc&) {
          // A lost entry only makes a seek land one frame early.
        }
      }
    }
    // Dropped only after its frames are in the file and the index. The next round then looks at
    // what follows it.
    m_stages.dropFragment();
    ++m_prifile_fragments;
    // Wakes _wait_aac_filesize, where play or a BASS read may be waiting for just these bytes.
    m_progressCv.notify_all();
    result = 1;
  }
}
