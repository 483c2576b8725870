// The BASS side of the demultiplexer: the stream over the growing ADTS file, its user-file
// procedures, playback positions and the two-second play range.
#include "streaming/Youtube/cAacDemuxer.h"

#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "platform/bass/bass_aac.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/lasterror.h"
#include "sound/bassio/bass_errors.h"

#include <cinttypes>
#include <cmath>
#include <sstream>

namespace {

// BASS keeps its error code per thread and each call overwrites it, so ask for the name right
// after the failing call, before any other BASS call.
const char* bassErrorName() { return Bass_ErrorCodeName(BASS_ErrorGetCode()); }

} // namespace

// The callback is copied under the lock and called after the lock is released, so a slow callback
// does not hold up the worker, which needs m_downloadLock to write.
bool cAacDemuxer::_break_requested() {
  AacDemuxBreakFn breakFn;
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    breakFn = m_breakFn;
  }
  return breakFn && breakFn(m_owner) != 0;
}

// Waits until the ADTS file holds target bytes. It returns 0 on a break request, and also for a
// BASS read once the stream is closed. If the worker has ended, the size returned may be smaller
// than target, so callers must compare it themselves.
uint64_t cAacDemuxer::_wait_aac_filesize(uint64_t target, bool forBassRead) {
  for (;;) {
    if (_break_requested()) return 0;
    // A freed stream's read must not hold up the freeing.
    if (forBassRead && m_closedByBass) return 0;
    uint64_t size = aacSize();
    if (size >= target) return size;
    std::unique_lock<std::mutex> lock(m_progressMutex);
    // The worker may have written its last fragment between the size check above and this test, so
    // the size is read once more before giving up.
    if (!m_running) {
      lock.unlock();
      return aacSize();
    }
    // The wait is timed because neither a break request nor BASS closing the file notifies the
    // condition variable; both are noticed only by going round the loop.
    m_progressCv.wait_for(lock, clock_host_duration(10));
  }
}

// The size set before or by the HEAD request wins. Otherwise this is the last content length,
// which may itself be kUnknownSize.
uint64_t cAacDemuxer::_stream_size() {
  std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
  uint64_t known = m_known_stream_size;
  return known != kUnknownSize ? known : m_contentLength.load();
}

// The bitrate is in kbit/s, so bits divided by it give milliseconds: at 128 kbit/s, 16000 bytes
// are 128000 bits, or 1000 ms. The fraction of the bitrate is dropped before the division, and the
// test for less than 1 keeps the divisor from being zero.
int64_t cAacDemuxer::_bytes_to_ms(int64_t bytes) const {
  float b = m_bitrate;
  if (b < 1.0f || bytes <= 0) return 0;
  return (bytes * 8) / static_cast<int64_t>(b);
}

// The reverse of _bytes_to_ms, with 0.125 turning bits into bytes: 1000 ms at 128 kbit/s give
// 16000 bytes. Unlike there, the bitrate keeps its fraction, so a round trip need not give the
// same number. A negative time gives a negative result, which play raises to 0.
int64_t cAacDemuxer::_ms_to_bytes(int64_t ms) const {
  float b = m_bitrate;
  if (b < 1.0f) return 0;
  return static_cast<int64_t>(static_cast<double>(ms) * b * 0.125);
}

// Opens the read handle first and the BASS stream second, because BASS may call the file
// procedures while it is still creating the stream. A stream that is already open is kept and
// bytePosition is ignored, so a caller that wants another start must call close_bass first.
bool cAacDemuxer::open_bass(uint64_t bytePosition) {
  static const char kName[] = "cAacDemuxer::open_bass";
  CMyProfilerCheckpoint checkpoint(*m_profiler, kName, __LINE__);
  if (m_streamOpen) return true;
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    m_readPosition = 0;
    std::string hostPath;
    if (io_host_path_w(m_tempPath, hostPath))
      m_hFileBassRead = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_READ, OPEN_ALWAYS);
    if (m_hFileBassRead == INVALID_HANDLE_VALUE) {
      char error[32];
      snprintf(error, sizeof(error), "WIN32 error %u", static_cast<unsigned>(GetLastError()));
      _log(1, "%s, m_hFileBassRead creation. %s", kName, error);
      // close_bass takes m_downloadLock again, which works here only because the mutex is
      // recursive.
      close_bass();
      return false;
    }
    if (bytePosition && !win_seek_file(m_hFileBassRead, static_cast<int64_t>(bytePosition), FILE_BEGIN, nullptr)) {
      char error[32];
      snprintf(error, sizeof(error), "WIN32 error %u", static_cast<unsigned>(GetLastError()));
      _log(1, "%s: cu_SetFilePointer failed. %s", kName, error);
      close_bass();
      return false;
    }
    m_readPosition = bytePosition;
  }
  // BassFileLenProc and BassFileSeekProc count from this byte, so it has to be set before the
  // stream is created.
  m_streamStart = bytePosition;
  // The close procedure of an earlier stream left this flag set; with it still set, each read of
  // the new stream would return 0 at once.
  m_closedByBass = false;
  {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    m_freed = false;
  }
  // BASS_FILEPROCS takes the procedures in the order close, length, read, seek.
  static const BASS_FILEPROCS procs = {&cAacDemuxer::BassFileCloseProc, &cAacDemuxer::BassFileLenProc,
                                       &cAacDemuxer::BassFileReadProc, &cAacDemuxer::BassFileSeekProc};
  HSTREAM stream = BASS_AAC_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_BLOCK, &procs, this);
  if (!stream) {
    _log(1, "%s: BASS_StreamCreateFileUser failed. %s", kName, bassErrorName());
    close_bass();
    return false;
  }
  // Holding m_bassLock until the handles are stored makes a sync that fires early wait in its
  // callback, where it then finds the handles it is compared with.
  std::lock_guard<std::recursive_mutex> lock(m_bassLock);
  m_stream = stream;
  m_streamOpen = true;
  m_syncEnd = BASS_ChannelSetSync(stream, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, &cAacDemuxer::BASS_Syncproc, this);
  // This one has no ONETIME flag, because a stream over a growing file can stall more than once.
  m_syncStall = BASS_ChannelSetSync(stream, BASS_SYNC_STALL, 0, &cAacDemuxer::BASS_Syncproc, this);
  m_syncSlide = BASS_ChannelSetSync(stream, BASS_SYNC_SLIDE | BASS_SYNC_ONETIME, 0, &cAacDemuxer::BASS_Syncproc, this);
  // Runs after every other sync of the stream, so close_bass knows none is left to run.
  m_syncFree =
      BASS_ChannelSetSync(stream, BASS_SYNC_FREE | BASS_SYNC_ONETIME, 0, &cAacDemuxer::BASS_SyncProcFree, this);
  return true;
}

// Frees the stream, waits for its last sync and only then closes the file. It may be called with
// nothing open, and both play and the failure paths of open_bass rely on that.
void cAacDemuxer::close_bass() {
  static const char kName[] = "cAacDemuxer::close_bass";
  if (m_streamOpen) {
    // The stream is freed without holding m_bassLock. The file procedures and syncs take that
    // lock, so a callback on another thread could otherwise block against this call.
    HSTREAM stream = m_stream;
    _log(7, "%s: вызов BASS_StreamFree", kName);
    // A stream the library already freed (BASS_Free) has no syncs left to wait for.
    bool freed = BASS_StreamFree(stream) != FALSE;
    bool waitFree;
    {
      std::lock_guard<std::recursive_mutex> lock(m_bassLock);
      // If the free sync was never set, nothing would set m_freed and the wait below would run its
      // full ten seconds for nothing.
      waitFree = freed && m_syncFree != 0;
      m_syncEnd = m_syncStall = m_syncSlide = m_syncFree = 0;
      m_syncRange = 0;
      m_rangeStopped = false;
      m_stream = 0;
      m_streamOpen = false;
    }
    if (waitFree) {
      std::unique_lock<std::mutex> lock(m_progressMutex);
      // The predicate covers a free sync that ran before this wait began. After a timeout the
      // closing goes on regardless.
      if (!m_progressCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_freed; }))
        _log(3, "%s: syncs of the freed stream still pending", kName);
    }
    m_profiler->timerStop();
  }
  // Also when the stream was never made: open_bass may have opened the file before failing.
  std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
  // The handle is closed after the stream is freed, since the read and seek procedures work on it.
  if (m_hFileBassRead != INVALID_HANDLE_VALUE) {
    win_close_file(m_hFileBassRead);
    m_hFileBassRead = INVALID_HANDLE_VALUE;
  }
}

void CALLBACK cAacDemuxer::BassFileCloseProc(void* user) {
  auto* self = static_cast<cAacDemuxer*>(user);
  std::lock_guard<std::recursive_mutex> lock(self->m_bassLock);
  self->m_closedByBass = true;
}

// While the worker runs, the answer is the size known in advance, or 0 if there is none.
// Afterwards it is what the file holds from the stream's start: 5000 bytes with a start at 2000
// give 3000.
QWORD CALLBACK cAacDemuxer::BassFileLenProc(void* user) {
  auto* self = static_cast<cAacDemuxer*>(user);
  std::lock_guard<std::recursive_mutex> lock(self->m_bassLock);
  if (self->_worker_running()) {
    uint64_t known = self->m_known_stream_size;
    self->_log(7, "cAacDemuxer::BassFileLenProc: %" PRIu64, known);
    return known == kUnknownSize ? 0 : known;
  }
  uint64_t size = self->aacSize(), start = self->m_streamStart;
  return size > start ? size - start : 0;
}

DWORD CALLBACK cAacDemuxer::BassFileReadProc(void* buffer, DWORD length, void* user) {
  static const char kName[] = "cAacDemuxer::BassFileReadProc";
  auto* self = static_cast<cAacDemuxer*>(user);
  uint64_t position;
  {
    std::lock_guard<std::recursive_mutex> lock(self->m_downloadLock);
    position = self->m_readPosition;
  }
  // The wait must not hold m_downloadLock, because the worker takes it to write the very bytes
  // awaited here.
  uint64_t available = self->_wait_aac_filesize(position + length, true);
  if (available == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(self->m_downloadLock);
  // Size and position are both read again under the lock, as either may have changed during the
  // wait.
  available = self->m_aac_size;
  if (available <= self->m_readPosition) return 0;
  uint64_t remaining = available - self->m_readPosition;
  DWORD wanted = length;
  // A short read is normal at the end of the file: with 1300 bytes present and the position at
  // 1000, a request for 512 is cut to 300.
  if (remaining < length) {
    self->_log(7, "%s: BASS requested %u bytes but only %llu available. fptr= %llu", kName, length,
               static_cast<unsigned long long>(remaining), static_cast<unsigned long long>(self->m_readPosition));
    wanted = static_cast<DWORD>(remaining);
  }
  DWORD got = 0;
  if (!win_read_file(self->m_hFileBassRead, buffer, wanted, &got)) {
    char error[32];
    snprintf(error, sizeof(error), "WIN32 error %u", static_cast<unsigned>(GetLastError()));
    self->_log(1, "%s: m_hFileBassRead read error. %s", kName, error);
    return 0;
  }
  // Moves by the bytes actually read, so that m_readPosition stays equal to the handle's own file
  // pointer.
  self->m_readPosition += got;
  return got;
}

BOOL CALLBACK cAacDemuxer::BassFileSeekProc(QWORD offset, void* user) {
  auto* self = static_cast<cAacDemuxer*>(user);
  std::lock_guard<std::recursive_mutex> bassLock(self->m_bassLock);
  // Offsets above the signed 64-bit range appear negative here and are refused, because the file
  // seek takes a signed value.
  if (static_cast<int64_t>(offset) < 0) return FALSE;
  uint64_t available = self->_wait_aac_filesize(offset, true);
  if (available == 0 || available < offset) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(self->m_downloadLock);
  // BASS counts from the start of its stream, not of the file: offset 100 in a stream opened at
  // byte 4000 is file byte 4100.
  uint64_t target = self->m_streamStart + offset;
  if (!win_seek_file(self->m_hFileBassRead, static_cast<int64_t>(target), FILE_BEGIN, nullptr)) return FALSE;
  self->m_readPosition = target;
  return TRUE;
}

// Serves three syncs and only logs them; no playback state depends on it.
void CALLBACK cAacDemuxer::BASS_Syncproc(HSYNC handle, DWORD, DWORD data, void* user) {
  auto* self = static_cast<cAacDemuxer*>(user);
  std::lock_guard<std::recursive_mutex> lock(self->m_bassLock);
  const char* which = handle == self->m_syncEnd     ? "end"
                      : handle == self->m_syncStall ? "stall"
                      : handle == self->m_syncSlide ? "slide"
                                                    : "?";
  self->_log(7, "cAacDemuxer::BASS_Syncproc: %s sync, data %u", which, static_cast<unsigned>(data));
}

void CALLBACK cAacDemuxer::BASS_SyncProcFree(HSYNC, DWORD, DWORD, void* user) {
  auto* self = static_cast<cAacDemuxer*>(user);
  // Notified under the lock: the waiter may destroy the demultiplexer as soon as it sees the flag.
  std::lock_guard<std::mutex> lock(self->m_progressMutex);
  self->m_freed = true;
  self->m_progressCv.notify_all();
}

void CALLBACK cAacDemuxer::BASS_SyncProc_2sec(HSYNC, DWORD channel, DWORD, void* user) {
  auto* self = static_cast<cAacDemuxer*>(user);
  std::lock_guard<std::recursive_mutex> lock(self->m_bassLock);
  BASS_ChannelStop(channel);
  // The sync handle stays set, so this flag is what makes isPlayRangePending return false.
  // unsetPlayTime2Sec clears both.
  self->m_rangeStopped = true;
  self->_log(5, "cAacDemuxer::BASS_SyncProc_2sec: stopped");
}

// Adds the time before the stream's first byte to the time played within it. After 2.5 s in a
// stream opened at byte 160000 at 128 kbit/s, the result is 2500 + 10000 = 12500 ms. BASS reports
// a failed conversion as a negative number, which counts as 0 here.
int64_t cAacDemuxer::_play_time_of_position(QWORD position) {
  double seconds = BASS_ChannelBytes2Seconds(m_stream, position);
  if (seconds < 0) seconds = 0;
  return static_cast<int64_t>(std::floor(seconds * 1000.0)) + _bytes_to_ms(static_cast<int64_t>(m_streamStart.load()));
}

// Starts playback at the frame nearest before startMs. The thread ledger is started on entry; each
// failing exit stops it again through fail, while success leaves it running for pause or isPlaying
// to stop.
bool cAacDemuxer::play(int64_t startMs) {
  static const char kName[] = "cAacDemuxer::play";
  ThrLedgerStart();
  auto fail = [] {
    ThrLedgerStop();
    return false;
  };
  uint64_t have = _wait_aac_filesize(7);
  if (have < 7) {
    _log(1, "%s: _wait_aac_filesize = %lld (<7), exit", kName, static_cast<long long>(have));
    return fail();
  }
  // Times cannot be turned into bytes before the bitrate is known, so the first call opens the
  // file from its beginning to ask BASS for it. For startMs 0 that stream is already the right one
  // and is played directly; otherwise it is closed and opened again below.
  if (m_bitrate < 1.0f) {
    if (!open_bass(0)) return fail();
    float bitrate = 0;
    if (!BASS_ChannelGetAttribute(m_stream, BASS_ATTRIB_BITRATE, &bitrate)) {
      _log(1, "%s: BASS_ChannelGetAttribute error. %s", kName, bassErrorName());
      close_bass();
      return fail();
    }
    m_bitrate = bitrate;
    _log(5, "%s: bitrate %.1f kbps", kName, static_cast<double>(bitrate));
    if (startMs == 0) {
      m_profiler->timerStart();
      return BASS_ChannelPlay(m_stream, FALSE) ? true : fail();
    }
    close_bass();
  }
  uint64_t target = static_cast<uint64_t>(std::max<int64_t>(0, _ms_to_bytes(startMs)));
  // Waits for three more seconds of audio beyond the start: for 10000 ms at 128 kbit/s the start
  // is byte 160000 and the wait is for 208000. The result is ignored, so a shorter file still
  // plays.
  _wait_aac_filesize(static_cast<uint64_t>(std::max<int64_t>(0, _ms_to_bytes(startMs + 3000))));
  uint64_t start = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    if (m_frameIndex.empty()) return fail();
    if (m_frameIndex.size() >= 2) {
      // Used when the target lies in or beyond the last indexed frame, where the loop finds no
      // later offset. With a single entry, start stays 0.
      start = m_frameIndex.back().offset;
      for (size_t i = 0; i + 1 < m_frameIndex.size(); ++i) {
        // Picks the last frame that begins at or before the target, because decoding has to start
        // on a frame boundary. With offsets 0, 400 and 800, a target of 500 gives 400.
        if (m_frameIndex[i + 1].offset > target) {
          start = m_frameIndex[i].offset;
          break;
        }
      }
    }
  }
  close_bass();
  if (!open_bass(start)) return fail();
  m_profiler->timerStart();
  return BASS_ChannelPlay(m_stream, FALSE) ? true : fail();
}

bool cAacDemuxer::seekRelative(int64_t deltaMs) {
  if (!m_streamOpen) return false;
  // The current time must be read before close_bass, as playtime returns 0 without an open stream.
  int64_t target = deltaMs + playtime();
  // The cap keeps the multiplication by 8 in _bytes_to_ms from overflowing.
  int64_t size = static_cast<int64_t>(std::min<uint64_t>(_stream_size(), INT64_MAX / 8));
  int64_t length = _bytes_to_ms(size);
  // Keeps the new start at least 15 s before the estimated end: with a length of 200000 ms, a
  // target of 190000 becomes 185000. If the whole length is under 15 s the seek is refused and the
  // current stream plays on.
  if (target + 15000 > length) {
    target = length - 15000;
    if (target < 0) return false;
  } else if (target < 0) {
    target = 0;
  }
  close_bass();
  return play(target);
}

int64_t cAacDemuxer::playtime() {
  if (!m_streamOpen || m_closedByBass) return 0;
  QWORD position = BASS_ChannelGetPosition(m_stream, BASS_POS_BYTE);
  if (position == static_cast<QWORD>(-1)) return 0;
  return _play_time_of_position(position);
}

int64_t cAacDemuxer::pause() {
  static const char kName[] = "cAacDemuxer::pause";
  if (!m_streamOpen) return 0;
  ThrLedgerStop();
  m_profiler->timerStop();
  BASS_ChannelPause(m_stream);
  // Read after the pause, so the returned time is where playback really stands.
  QWORD position = BASS_ChannelGetPosition(m_stream, BASS_POS_BYTE);
  if (position == static_cast<QWORD>(-1)) {
    _log(1, "%s: BASS_ChannelGetPosition error. %s", kName, bassErrorName());
    return 0;
  }
  return _play_time_of_position(position);
}

void cAacDemuxer::resume() {
  if (!m_streamOpen) return;
  m_profiler->timerStart();
  ThrLedgerStart();
  BASS_ChannelPlay(m_stream, FALSE);
}

bool cAacDemuxer::isPaused() {
  return m_streamOpen && BASS_ChannelIsActive(m_stream) == BASS_ACTIVE_PAUSED;
}

// More than a query: on a break request it also stops the channel and logs the profiler report, so
// the caller's polling is what ends playback.
bool cAacDemuxer::isPlaying() {
  if (!m_streamOpen) return false;
  if (_break_requested()) {
    ThrLedgerStop();
    BASS_ChannelStop(m_stream);
    std::stringstream report;
    if (m_profiler->saveReport(nullptr, false, &report)) {
      std::string line;
      while (std::getline(report, line)) _log(4, "profiler: %s", line.c_str());
    }
  }
  DWORD active = BASS_ChannelIsActive(m_stream);
  // A stalled channel still counts as playing, since it may only be waiting for the download to
  // catch up.
  return (active == BASS_ACTIVE_PLAYING || active == BASS_ACTIVE_STALLED) && !m_closedByBass;
}

bool cAacDemuxer::setPlayTime2Sec() {
  static const char kName[] = "cAacDemuxer::setPlayTime2Sec";
  std::lock_guard<std::recursive_mutex> lock(m_bassLock);
  // Removes an earlier range first, so that at most one is set; the recursive lock allows the
  // nested call.
  unsetPlayTime2Sec();
  if (!m_streamOpen) return false;
  HSTREAM stream = m_stream;
  QWORD position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
  // Channel bytes are decoded samples, not ADTS bytes: for 16-bit stereo at 44100 Hz two seconds
  // are 352800 bytes, so a range begun at 176400 ends at 529200.
  QWORD twoSeconds = BASS_ChannelSeconds2Bytes(stream, 2.0);
  if (position == static_cast<QWORD>(-1) || twoSeconds == static_cast<QWORD>(-1)) {
    _log(1, "%s: position error. %s", kName, bassErrorName());
    return false;
  }
  // Two seconds of playback from here, counted in the channel's bytes.
  m_syncRange =
      BASS_ChannelSetSync(stream, BASS_SYNC_POS, position + twoSeconds, &cAacDemuxer::BASS_SyncProc_2sec, this);
  _log(5, "%s", kName);
  return m_syncRange != 0;
}

void cAacDemuxer::unsetPlayTime2Sec() {
  std::lock_guard<std::recursive_mutex> lock(m_bassLock);
  if (m_syncRange) {
    BASS_ChannelRemoveSync(m_stream, m_syncRange);
    _log(7, "cAacDemuxer::unsetPlayTime2Sec: sync removed");
    m_syncRange = 0;
  }
  m_rangeStopped = false;
}

// False without a range, after the range has stopped the channel, and after close_bass, which
// clears the sync handle.
bool cAacDemuxer::isPlayRangePending() {
  std::lock_guard<std::recursive_mutex> lock(m_bassLock);
  return m_syncRange != 0 && !m_rangeStopped;
}
