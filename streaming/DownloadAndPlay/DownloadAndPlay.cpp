/*
 * Plays audio while it is still being downloaded: a worker thread lets curl append the body to a
 * temporary file, and BASS reads that file through a second handle. open() prepares files,
 * transfer and worker, then builds the stream; with defer set, createStream() must follow before
 * play(). Readers poll the shared byte counts and flags under m_data_lock to decide whether to
 * wait, deliver or give up. m_bass_lock guards the stream and is taken first where a method holds
 * both locks. _close() ends playback, then the worker, then releases the handles.
 */
#include "streaming/DownloadAndPlay/DownloadAndPlay.h"

#include "app/text/url_redact.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_log.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/bass/bass_aac.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"
#include "streaming/MyBassFilters/mp4_layout.h"
#include "streaming/MyBassFilters/range_answer.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

// BASS drops a one-time sync after it has fired, so play() registers the three again at each
// start.
constexpr DWORD kSyncEnd = BASS_SYNC_ONETIME | BASS_SYNC_END;
constexpr DWORD kSyncStall = BASS_SYNC_ONETIME | BASS_SYNC_STALL;
constexpr DWORD kSyncSlide = BASS_SYNC_ONETIME | BASS_SYNC_SLIDE;

// The MP4 reader's procedures: the player keeps the reader, so closing the stream frees nothing.
struct sMp4Procs {
  static void CALLBACK close(void*) {}
  static QWORD CALLBACK length(void* user) { return static_cast<Mp4AdtsReader*>(user)->lengthEstimate(); }
  static DWORD CALLBACK read(void* buffer, DWORD length, void* user)
  {
    return static_cast<DWORD>(static_cast<Mp4AdtsReader*>(user)->read(buffer, length));
  }
  static BOOL CALLBACK seek(QWORD offset, void* user)
  {
    return static_cast<Mp4AdtsReader*>(user)->seek(offset) ? TRUE : FALSE;
  }
};

}  // namespace

// The owner pointer is not used here except to be handed back to the callbacks.
DownloadAndPlay::DownloadAndPlay(void* ownerContext) : m_mp4_source(*this), m_owner(ownerContext) {}

// The worker holds a raw pointer to this object, so it must have ended before the members go;
// _close() waits for it. The temporary file stays on disk.
DownloadAndPlay::~DownloadAndPlay()
{
  _close();
}

void DownloadAndPlay::setLogCallback(MyBassFilterLogCallback callback)
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  m_log = callback;
}

// The break check and both progress callbacks can run with m_data_lock held. That mutex is not
// recursive, so they must not call methods that take it, such as bytesWritten() or breakCode().
// The event and log callbacks run after the lock is released.
void DownloadAndPlay::setCallbacks(DownloadAndPlayProgressCallback downloadProgress,
                                   DownloadAndPlayProgressCallback readProgress, DownloadAndPlayBreakCallback breakCheck,
                                   DownloadAndPlayEventCallback event)
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  m_download_progress = downloadProgress;
  m_read_progress = readProgress;
  m_break_check = breakCheck;
  m_event = event;
}

// Takes m_data_lock to copy the callback, so a caller must not hold that lock. Text beyond 1023
// characters is cut before the prefix is added.
void DownloadAndPlay::log(int level, const char* format, ...)
{
  MyBassFilterLogCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    callback = m_log;
  }
  if (callback == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  const int made = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string line = made < 0 ? std::string("<low memory>") : "SVRAPI: " + std::string(text);
  callback(level, 0, line.c_str(), m_owner);
}

// ---- the owner's side

bool DownloadAndPlay::open(const std::string& url, const std::wstring& tmpPath, const std::string& userAgent,
                           const std::vector<std::string>* headerLines, uint32_t maxBytesPerSecond, uint32_t size,
                           bool mp4, bool defer, bool streaming)
{
  static const char* const kOp = "DownloadAndPlay::open";
  log(5, "%s: streaming=%u size=%u url=%s", kOp, streaming ? 1u : 0u, size, redact_url(url).c_str());
  // A download needs its size: it bounds seek() and tells the reader where the end is. A stream
  // has no known size and keeps m_total at 0.
  if (!streaming && size == 0) return false;
  // A player that still holds files or a thread is refused and left as it is; call _close() before
  // opening again.
  if (m_file_write != INVALID_HANDLE_VALUE) {
    log(1, "%s, m_file_write", kOp);
    return false;
  }
  if (m_file_read != INVALID_HANDLE_VALUE) {
    log(1, "%s, m_file_read", kOp);
    return false;
  }
  if (m_thread != nullptr) {
    log(1, "%s, m_hThread", kOp);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_is_mp4 = mp4;
    m_streaming = streaming;
    m_url = url;
    m_tmp_path = tmpPath;
    m_total = streaming ? 0 : size;
    m_read_position = 0;
    m_bytes_written = 0;
    m_range_start = 0;
    m_closed = false;
    m_break_code = 0;
    m_end = false;
    m_download_finished = false;
    m_skip_bytes = 0;
  }
  std::string hostPath;
  if (io_host_path_w(tmpPath, hostPath)) {
    // A stream starts with an emptied file, while a download keeps the bytes of an earlier attempt
    // so that it can resume.
    m_file_write = win_create_file_host(hostPath, GENERIC_WRITE, FILE_SHARE_READ, streaming ? CREATE_ALWAYS : OPEN_ALWAYS);
  }
  // Also reached when the path could not be converted, as the handle is then still invalid.
  if (m_file_write == INVALID_HANDLE_VALUE) {
    log(1, "%s, m_file_write creation", kOp);
    return false;
  }
  // Write sharing is needed because the first handle stays open for writing. Two handles mean two
  // file positions, so reading does not disturb appending.
  m_file_read = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (m_file_read == INVALID_HANDLE_VALUE) {
    log(1, "%s, m_file_read creation", kOp);
    _close();
    return false;
  }
  uint64_t present = 0;
  // Gives the size already present and also leaves the write position at the end, where the
  // transfer goes on.
  if (!win_seek_file(m_file_write, 0, FILE_END, &present)) {
    log(1, "%s, m_file_write SetFilePointer", kOp);
    _close();
    return false;
  }
  DownloadAndPlayProgressCallback downloadProgress = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_bytes_written = present;
    m_range_start = present;
    downloadProgress = m_download_progress;
    // A file that already holds the whole size needs no transfer: a range from its end would
    // only earn a refusal from the server.
    if (!streaming && present >= m_total) m_download_finished = true;
  }
  // With 5000 of 5000 bytes present, progress is reported once as 5000 of 5000 and neither curl
  // nor a worker is set up; reading needs only the file.
  if (!streaming && present >= size) {
    log(5, "%s: complete file, no transfer", kOp);
    if (downloadProgress != nullptr) downloadProgress(present, size, m_owner);
    if (!defer && !createStream()) {
      _close();
      return false;
    }
    return true;
  }

  // Peers and host names stay verified as the web client's handles set them.
  m_curl = curlEasyInitEx(url.c_str(), 0, nullptr, false, webLogToProgram, nullptr);
  if (m_curl == nullptr) {
    log(1, "%s, m_curl_handle", kOp);
    _close();
    return false;
  }
  m_http_status = 0;
  // curl does not copy the header list, so it stays in m_headers until _close() has released the
  // curl handle.
  curl_slist_free_all(m_headers);
  m_headers = nullptr;
  if (headerLines != nullptr) {
    for (const std::string& line : *headerLines) m_headers = curl_slist_append(m_headers, line.c_str());
  }
  m_user_agent = userAgent;
  // libcurl leaves progress calls off by default; NOPROGRESS 0 turns them on, so a break can end a
  // transfer even while no data arrives.
  bool ok = curl_easy_setopt(m_curl, CURLOPT_URL, m_url.c_str()) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, writeCallback) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, headerCallback) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 15L) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4)) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, progressCallback) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
            curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  // A stream that stays below 1 byte per second for 30 seconds is given up, so its readers do not
  // wait forever.
  if (ok && streaming) {
    ok = curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
         curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 30L) == CURLE_OK;
  }
  if (ok && m_headers != nullptr) ok = curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
  if (ok && !m_user_agent.empty()) ok = curl_easy_setopt(m_curl, CURLOPT_USERAGENT, m_user_agent.c_str()) == CURLE_OK;
  // Offsets count from 0, so 1000 bytes present ask for "1000-". Complete files have returned
  // above, so present is below the 32-bit size and the mask loses nothing.
  if (ok && !streaming) {
    char range[32];
    std::snprintf(range, sizeof range, "%u-", static_cast<unsigned>(present & 0xffffffffu));
    ok = curl_easy_setopt(m_curl, CURLOPT_RANGE, range) == CURLE_OK;
    if (ok && downloadProgress != nullptr) downloadProgress(present, m_total, m_owner);
  }
  if (ok && maxBytesPerSecond != 0) {
    ok = curl_easy_setopt(m_curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(maxBytesPerSecond)) == CURLE_OK;
  }
  if (!ok) {
    _close();
    return false;
  }

  DWORD id = 0;
  // Started once the options are set, since from here on the worker uses the curl handle.
  HANDLE thread = CreateThread(nullptr, 0, workerEntry, this, 0, &id);
  if (thread == nullptr) {
    _close();
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_thread = thread;
    m_thread_id = id;
  }
  ThrLedgerRegisterThread(".\\DownloadAndPlay\\DownloadAndPlay", 552, "dlp", id);
  SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);

  // Must come after the worker's start: building the stream already reads the file, and
  // onBassRead() waits for bytes that the worker brings.
  if (!defer && !createStream()) {
    _close();
    return false;
  }
  return true;
}

// Builds m_stream in one of two ways: an MP4 that needs repacking goes through Mp4AdtsReader and
// sMp4Procs, while a plain MP4 or another format is read by BASS through the onBass callbacks. It
// can block until enough data has arrived, with m_bass_lock held; _close() ends that wait by
// setting m_closed.
bool DownloadAndPlay::createStream()
{
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  // Pre-scanning would read the whole download before the stream exists.
  BASS_SetConfig(BASS_CONFIG_AAC_PRESCAN, 0);
  // While this is false, onBassRead() makes an MP4 wait for the full requested length, and the
  // probe runs in that state.
  m_plain_mp4 = false;
  if (m_is_mp4) {
    // A plain file (its samples in the movie's table, the movie first or last) is no input
    // for the repacking reader: the decoder reads it as it is, seeking where the table says.
    m_mp4_source.seek(0);
    m_plain_mp4 = probeMp4Layout(m_mp4_source) == eMp4LayoutPlain;
    // The probe has read ahead, so the source is rewound for whichever reader comes next.
    m_mp4_source.seek(0);
  }
  if (m_plain_mp4) {
    log(5, "%s: plain MP4, played by the decoder", "DownloadAndPlay::open");
  } else if (m_is_mp4) {
    m_adts_path = m_tmp_path + L".aac";
    m_mp4.reset();
    m_mp4_open = m_mp4.open(&m_mp4_source);
    if (m_mp4_open) {
      static const BASS_FILEPROCS procs = {sMp4Procs::close, sMp4Procs::length, sMp4Procs::read, sMp4Procs::seek};
      // Played front to back like the file itself: a decoder that probes the end of a seekable
      // source would wait for the whole download before the first sound.
      m_stream = BASS_AAC_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_BLOCK, &procs, &m_mp4);
    }
    // Covers both failures: the reader refused the file, or BASS refused the stream.
    if (m_stream == 0) {
      m_mp4.reset();
      m_mp4_open = false;
      log(1, "%s: BASS_AAC_StreamCreateAdts failed", "DownloadAndPlay::open");
      return false;
    }
    return true;
  }
  static const BASS_FILEPROCS procs = {onBassClose, onBassLength, onBassRead, onBassSeek};
  // Block mode reads front to back. A plain MP4 goes without it, as its decoder has to seek to the
  // table and the samples.
  m_stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, m_plain_mp4 ? 0 : BASS_STREAM_BLOCK, &procs, this);
  if (m_stream == 0) {
    log(1, "%s: BASS_StreamCreateFileUser failed", "DownloadAndPlay::open");
    return false;
  }
  return true;
}

// Starts or resumes playback. When the end had been reached, the stream is rebuilt over the same
// file, without a new download. Clearing m_closed also lifts an earlier break.
bool DownloadAndPlay::play(bool restart)
{
  bool ended = false;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    ended = m_end;
    m_end = false;
    m_closed = false;
  }
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  if (ended && m_stream != 0) {
    // A block stream cannot seek back: it is made again over the file from its first byte.
    BASS_StreamFree(m_stream);
    m_stream = 0;
    {
      std::lock_guard<std::mutex> guard(m_data_lock);
      // Must precede createStream(): with 5000 of 5000 bytes read, onBassRead() would return 0 at
      // once and the new stream would find no data.
      m_read_position = 0;
    }
    if (!win_seek_file(m_file_read, 0, FILE_BEGIN, nullptr) || !createStream()) return false;
    restart = true;
  }
  if (m_stream == 0) return false;
  // Set before the channel starts, so that the end of a very short file is not missed.
  m_sync_end = BASS_ChannelSetSync(m_stream, kSyncEnd, 0, onSync, this);
  m_sync_stall = BASS_ChannelSetSync(m_stream, kSyncStall, 0, onSync, this);
  m_sync_slide = BASS_ChannelSetSync(m_stream, kSyncSlide, 0, onSync, this);
  return BASS_ChannelPlay(m_stream, restart ? TRUE : FALSE) != FALSE;
}

// Pauses the sound only; the download goes on.
void DownloadAndPlay::pause()
{
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  if (m_stream != 0) BASS_ChannelPause(m_stream);
}

// More than a query: it polls the break check and stops the channel when a break is pending. A
// stalled channel counts as playing, since it is merely waiting for data.
bool DownloadAndPlay::isPlaying()
{
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  if (m_stream == 0) return false;
  if (checkBreak()) BASS_ChannelStop(m_stream);
  m_activity = BASS_ChannelIsActive(m_stream);
  std::lock_guard<std::mutex> guard(m_data_lock);
  return (m_activity == BASS_ACTIVE_PLAYING || m_activity == BASS_ACTIVE_STALLED) && !m_end;
}

uint32_t DownloadAndPlay::currentTimeMs()
{
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  if (m_stream == 0) return 0;
  const QWORD position = BASS_ChannelGetPosition(m_stream, BASS_POS_BYTE);
  if (position == static_cast<QWORD>(-1)) return 0;
  const double seconds = BASS_ChannelBytes2Seconds(m_stream, position);
  return seconds > 0 ? static_cast<uint32_t>(seconds * 1000) : 0;
}

// Returns 0 when there is no stream or BASS cannot tell the length.
uint32_t DownloadAndPlay::lengthMs()
{
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  if (m_stream == 0) return 0;
  const QWORD length = BASS_ChannelGetLength(m_stream, BASS_POS_BYTE);
  if (length == static_cast<QWORD>(-1)) return 0;
  const double seconds = BASS_ChannelBytes2Seconds(m_stream, length);
  return seconds > 0 ? static_cast<uint32_t>(seconds * 1000) : 0;
}

// Reads and clears in one locked step, so a code is handed out once. m_closed stays set;
// breakCode() leaves the code in place.
int DownloadAndPlay::takeBreakCode()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  const int code = m_break_code;
  m_break_code = 0;
  return code;
}

// Each step tests its own handle, so open() can call this from a half-finished state, and a second
// call does nothing more. It waits for the worker without limit, so it must not be called from a
// callback running on that thread.
void DownloadAndPlay::_close()
{
  {
    // Comes before m_bass_lock is requested: a createStream() waiting for data holds that lock,
    // and this flag makes it give up at its next poll.
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_closed = true;
  }
  {
    std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
    if (m_stream != 0) {
      BASS_ChannelStop(m_stream);
      BASS_StreamFree(m_stream);
      m_stream = 0;
    }
    // The stream goes first, because its procedures point at this reader.
    m_mp4.reset();
    m_mp4_open = false;
  }
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    // Only the copy is made under the lock. The worker takes m_data_lock to finish, so waiting
    // with it held would deadlock.
    thread = m_thread;
  }
  if (thread != nullptr) {
    log(5, "%s", "DownloadAndPlay::_close");
    // The progress callback aborts the transfer now that the closed flag is set.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_thread = nullptr;
    m_thread_id = 0;
  }
  // Not before the worker has ended, as it uses this handle throughout the transfer.
  if (m_curl != nullptr) {
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
  }
  curl_slist_free_all(m_headers);
  m_headers = nullptr;
  if (m_file_read != INVALID_HANDLE_VALUE) {
    win_close_file(m_file_read);
    m_file_read = INVALID_HANDLE_VALUE;
  }
  if (m_file_write != INVALID_HANDLE_VALUE) {
    win_close_file(m_file_write);
    m_file_write = INVALID_HANDLE_VALUE;
  }
}

void DownloadAndPlay::_delete_file()
{
  // The path is kept by _close(), so deleting works afterwards; before the first open() there is
  // none.
  if (m_tmp_path.empty()) return;
  log(5, "%s", "DownloadAndPlay::_delete_file");
  std::string hostPath;
  if (io_host_path_w(m_tmp_path, hostPath)) ::unlink(hostPath.c_str());
}

// ---- breaks

bool DownloadAndPlay::checkBreakLocked()
{
  // The caller holds m_data_lock. A non-zero code latches m_closed until open() or play() clears
  // it. The code is kept as one byte, so only 1 to 255 come back unchanged.
  if (m_break_check != nullptr) {
    const int code = m_break_check(m_owner);
    if (code != 0) {
      m_break_code = static_cast<uint8_t>(code);
      m_closed = true;
    }
  }
  return m_closed;
}

bool DownloadAndPlay::checkBreak()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return checkBreakLocked();
}

// ---- reading

DWORD DownloadAndPlay::read(void* buffer, DWORD length)
{
  // The same path BASS uses: it can block, moves the shared read position and reports progress.
  return onBassRead(buffer, length, this);
}

// Waits until the download has reached the position. With 1000 of 5000 bytes written, a seek to
// 4000 polls until 4000 are there, while 5000 is refused at once. On false the read position is
// unchanged.
bool DownloadAndPlay::seek(uint64_t position)
{
  std::unique_lock<std::mutex> guard(m_data_lock);
  // A stream's size is unknown: only a download's is a bound.
  if (!m_streaming && position >= m_total) return false;
  while (position > m_bytes_written) {
    if (checkBreakLocked()) return false;
    // A finished download brings no more bytes.
    if (m_download_finished) return false;
    // writeCallback() needs this lock to raise m_bytes_written, so it is released during the
    // sleep.
    guard.unlock();
    Sleep(kPollMs);
    guard.lock();
  }
  // File position and m_read_position move under one lock, so that a read on another thread sees
  // them agree.
  if (!win_seek_file(m_file_read, static_cast<int64_t>(position), FILE_BEGIN, nullptr)) return false;
  m_read_position = position;
  return true;
}

// The position is given even after a close or break; only the result tells them apart. A null
// pointer is accepted.
bool DownloadAndPlay::tell(uint64_t* position)
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  if (position != nullptr) *position = m_read_position;
  return !m_closed;
}

std::wstring DownloadAndPlay::fileName()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  // Set by createStream() only for an MP4 that is repacked.
  return m_adts_path;
}

// Polls the break check first, so a break shows up here even when no transfer or read is running.
int DownloadAndPlay::breakCode()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  checkBreakLocked();
  return m_break_code;
}

// Frees nothing: the files belong to _close(), and play() may build another stream over them.
void CALLBACK DownloadAndPlay::onBassClose(void* user)
{
  static_cast<DownloadAndPlay*>(user)->log(5, "%s", "DownloadAndPlay::onBassClose");
}

QWORD CALLBACK DownloadAndPlay::onBassLength(void* user)
{
  auto* self = static_cast<DownloadAndPlay*>(user);
  std::lock_guard<std::mutex> guard(self->m_data_lock);
  // A length of 0 tells BASS that the size is unknown.
  return self->m_streaming ? 0 : self->m_total;
}

BOOL CALLBACK DownloadAndPlay::onBassSeek(QWORD offset, void* user)
{
  // Only a plain MP4 is read out of order; the seek waits for the download to get there.
  auto* self = static_cast<DownloadAndPlay*>(user);
  return self->m_plain_mp4 && self->seek(offset) ? TRUE : FALSE;
}

// Hands BASS the next bytes, waiting for the download when needed. Returning 0 means the end to
// BASS; it happens on a close or break, at the known size, after a finished download has been used
// up, or when reading fails.
DWORD CALLBACK DownloadAndPlay::onBassRead(void* buffer, DWORD length, void* user)
{
  auto* self = static_cast<DownloadAndPlay*>(user);
  std::unique_lock<std::mutex> guard(self->m_data_lock);
  if (self->m_closed) return 0;
  DWORD amount = 0;
  for (;;) {
    // With 3000 bytes written and 1000 read, 2000 are available. A request for 4096 gets those
    // 2000 at once, but an MP4 being repacked waits for all 4096 unless the download has finished.
    const uint64_t available = self->m_bytes_written - self->m_read_position;
    amount = static_cast<DWORD>(std::min<uint64_t>(available, length));
    if (!self->m_streaming && self->m_read_position >= self->m_total) return 0;
    // The only way to find a stream's end, since its size is unknown; it also ends a download that
    // stopped short.
    if (self->m_download_finished && available == 0) {
      self->m_end = true;
      return 0;
    }
    if (self->checkBreakLocked()) return 0;
    // The MP4 reader asks for whole boxes; what a finished download holds is all there is.
    if (self->m_is_mp4 && !self->m_plain_mp4 ? (available >= length || self->m_download_finished) : available > 0)
      break;
    guard.unlock();
    Sleep(kPollMs);
    guard.lock();
  }
  DWORD got = 0;
  // Done under the lock to keep the file position and m_read_position in step.
  if (!win_read_file(self->m_file_read, buffer, amount, &got)) return 0;
  self->m_read_position += got;
  if (!self->m_streaming && self->m_read_position >= self->m_total) self->m_end = true;
  if (self->m_read_progress != nullptr) self->m_read_progress(self->m_read_position, self->m_total, self->m_owner);
  return got;
}

// The slide sync leaves code at 0 and raises no event. The callback is called after the lock is
// released, so it may query the player.
void CALLBACK DownloadAndPlay::onSync(HSYNC sync, DWORD, DWORD, void* user)
{
  auto* self = static_cast<DownloadAndPlay*>(user);
  int code = 0;
  DownloadAndPlayEventCallback event = nullptr;
  void* owner = nullptr;
  {
    std::lock_guard<std::mutex> guard(self->m_data_lock);
    if (self->m_event == nullptr) return;
    if (sync == self->m_sync_end) code = kEventEnd;
    else if (sync == self->m_sync_stall) code = kEventStall;
    event = self->m_event;
    owner = self->m_owner;
  }
  if (code != 0) event(code, owner);
}

// ---- the download thread

DWORD WINAPI DownloadAndPlay::workerEntry(LPVOID self)
{
  static_cast<DownloadAndPlay*>(self)->worker();
  return 0;
}

// Blocks in the transfer until it ends, then stores its results. The HTTP status, type and length
// are taken over only on success; after a failed transfer the status is still the 0 that open()
// set.
void DownloadAndPlay::worker()
{
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_content_type.clear();
    // Stands for an unknown length and stays if curl reports a negative one.
    m_content_length = UINT64_MAX;
  }
  const CURLcode code = SivracatalogEasyPerform("DownloadAndPlay", m_curl, false, webLogToProgram, nullptr);
  curlLogTlsInfo(m_curl, code, "DownloadAndPlay");
  long status = 0;
  uint64_t written = 0;
  bool streaming = false;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_last_curl_result = code;
    if (code == CURLE_OK) {
      char* type = nullptr;
      // The text belongs to the curl handle, so it is copied.
      if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) m_content_type = type;
      curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_http_status);
      curl_off_t length = -1;
      if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        m_content_length = static_cast<uint64_t>(length);
      }
    }
    // Copied out because log() takes the same lock.
    status = m_http_status;
    written = m_bytes_written;
    streaming = m_streaming;
  }
  log(6, "%s: curl=%d http=%ld bytes=%llu streaming=%u", "DownloadAndPlay::worker", static_cast<int>(code), status,
      static_cast<unsigned long long>(written), streaming ? 1u : 0u);
  std::lock_guard<std::mutex> guard(m_data_lock);
  // Set after failures too, otherwise waiting readers would poll on. No write callback follows, so
  // m_bytes_written is final by now.
  m_download_finished = true;
}

size_t DownloadAndPlay::headerCallback(char* data, size_t size, size_t count, void* user)
{
  auto* self = static_cast<DownloadAndPlay*>(user);
  const size_t bytes = size * count;
  // The blank line closing the headers arrives as "\r\n" or as a bare "\n".
  const bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
  if (blank) {
    // The end of one answer's headers; after a redirect the next answer decides again.
    long status = 0;
    curl_easy_getinfo(self->m_curl, CURLINFO_RESPONSE_CODE, &status);
    std::lock_guard<std::mutex> guard(self->m_data_lock);
    // A server may ignore the range and send the whole body with status 200, so the status and the
    // range start decide how much writeCallback() passes over.
    self->m_skip_bytes = self->m_streaming ? 0 : rangeAnswerSkip(status, self->m_range_start);
  }
  return bytes;
}

// Runs on the worker. curl aborts the transfer when the result differs from the byte count it
// passed, so 0 is returned for a break or a failed write.
size_t DownloadAndPlay::writeCallback(char* data, size_t size, size_t count, void* user)
{
  auto* self = static_cast<DownloadAndPlay*>(user);
  const size_t bytes = size * count;
  if (self->checkBreak()) return 0;
  const char* from = data;
  size_t left = bytes;
  {
    std::lock_guard<std::mutex> guard(self->m_data_lock);
    rangeAnswerConsume(self->m_skip_bytes, from, left);
  }
  // A piece that was skipped whole still reports its full size, or curl would take it for an
  // error.
  if (left == 0) return bytes;
  DWORD written = 0;
  if (!win_write_file(self->m_file_write, from, static_cast<DWORD>(left), &written) || written != left) {
    // Fetched before locking or logging can change it.
    const DWORD error = GetLastError();
    {
      std::lock_guard<std::mutex> guard(self->m_data_lock);
      self->m_last_write_error = error;
    }
    self->log(1, "%s: write file error %u", "DownloadAndPlay::write_callback", static_cast<unsigned>(error));
    return 0;
  }
  std::lock_guard<std::mutex> guard(self->m_data_lock);
  // Raised only once the bytes are in the file, so readers do not run ahead of it. If 1000 of 4096
  // bytes were skipped, 3096 are added and 4096 returned.
  self->m_bytes_written += left;
  if (self->m_download_progress != nullptr) {
    self->m_download_progress(self->m_bytes_written, self->m_total, self->m_owner);
  }
  return bytes;
}

// A non-zero result makes curl abort, which is how _close() and a break end a transfer that brings
// no data.
int DownloadAndPlay::progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  return static_cast<DownloadAndPlay*>(user)->checkBreak() ? 1 : 0;
}

// ---- observers

HSTREAM DownloadAndPlay::stream()
{
  std::lock_guard<std::recursive_mutex> bass(m_bass_lock);
  // The lock ends with the return; the handle is good until _close() or a replay after the end
  // frees the stream.
  return m_stream;
}

// Includes the bytes that were in the file before this transfer.
uint64_t DownloadAndPlay::bytesWritten()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_bytes_written;
}

// Fixed by open(): with 1000 here and 3000 written, this transfer has brought 2000 bytes.
uint64_t DownloadAndPlay::rangeStart()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_range_start;
}

uint64_t DownloadAndPlay::readPosition()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_read_position;
}

// Also true after a failed transfer, and for a file that was complete from the start.
bool DownloadAndPlay::downloadFinished()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_download_finished;
}

bool DownloadAndPlay::endReached()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_end;
}

// Filled in when the transfer has ended successfully, not while it runs.
long DownloadAndPlay::httpStatus()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_http_status;
}

int DownloadAndPlay::lastCurlResult()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_last_curl_result;
}

std::string DownloadAndPlay::contentType()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_content_type;
}
