// Construction, logging and the lifecycle of the demultiplexer: open, download, close.
#include "streaming/Youtube/cAacDemuxer.h"

#include "app/win32any/win_handles.h"
#include "platform/wince/handles.h"

#include <cstdarg>
#include <cstdio>
#include <new>

// Member order matters: m_profilerName is declared before m_profiler, which is built from it. The
// stages' lines pass through _log as an argument of %s, so a percent sign in them is not read as a
// format.
cAacDemuxer::cAacDemuxer(void* ownerContext, const char* profilerName)
    : m_owner(ownerContext), m_profilerName(profilerName ? profilerName : ""),
      m_file_write(INVALID_HANDLE_VALUE), m_hFileBassRead(INVALID_HANDLE_VALUE),
      m_stages([this](int level, const char* text) { _log(level, "%s", text); }),
      m_profiler(std::make_unique<CMyProfiler>(m_profilerName)) {
  m_logContext = ownerContext;
}

// A std::thread destroyed while joinable ends the program, so close has to join the worker first.
cAacDemuxer::~cAacDemuxer() {
  close();
}

void cAacDemuxer::_log(int level, const char* format, ...) {
  AacDemuxLogFn log = m_logFn;
  if (!log) return;
  std::string line;
  bool lowMemory = false;
  va_list args;
  va_start(args, format);
  try {
    // Starts small and doubles until the line fits.
    line.resize(16);
    for (;;) {
      // Each try needs its own copy because vsnprintf uses up the argument list. A 40-character
      // line is tried at 16, 32 and 64 bytes, then cut back to 40.
      va_list copy;
      va_copy(copy, args);
      int needed = vsnprintf(line.data(), line.size(), format, copy);
      va_end(copy);
      if (needed < 0) {
        line.clear();
        break;
      }
      // Strictly less, because the terminator needs a byte: 16 characters do not fit into 16.
      if (static_cast<size_t>(needed) < line.size()) {
        line.resize(static_cast<size_t>(needed));
        break;
      }
      line.resize(line.size() * 2);
    }
  } catch (const std::bad_alloc&) {
    lowMemory = true;
  }
  va_end(args);
  log(level, 0, lowMemory ? "<low memory>" : line.c_str(), m_logContext);
}

void cAacDemuxer::setLogCallback(AacDemuxLogFn log, void* context) {
  m_logFn = log;
  m_logContext = context;
}

void cAacDemuxer::setCallbacks(AacDemuxProgressFn progress, AacDemuxBreakFn breakFn, AacDemuxKeyFn key) {
  std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
  m_progressFn = progress;
  m_breakFn = breakFn;
  m_keyFn = key;
}

bool cAacDemuxer::open_url(const char* url, const wchar_t* tempPath, const char* userAgent,
                           const std::vector<std::string>& headerLines, uint32_t speedLimit, uint64_t knownSize) {
  static const char kName[] = "cAacDemuxer::open_url";
  // Both checks come before any field is changed, since a worker may still be using them. A worker
  // that has finished but was not joined also counts.
  if (m_file_write != INVALID_HANDLE_VALUE) {
    _log(1, "%s, m_file_write. выход", kName);
    return false;
  }
  if (m_hThread.joinable()) {
    _log(1, "%s, m_hThread. Выход", kName);
    return false;
  }
  m_url = url ? url : "";
  m_tempPath = tempPath ? tempPath : L"";
  m_hasUserAgent = userAgent != nullptr;
  m_userAgent = userAgent ? userAgent : "";
  m_headers = headerLines;
  m_speedLimit = speedLimit;
  m_known_stream_size = knownSize;
  m_contentLength = kUnknownSize;
  m_prifile_extract_aac_frames_time = 0;
  m_prifile_parse_ma4_index = 0;
  m_prifile_trak = 0;
  m_prifile_fragments = 0;
  m_prifile_missed = 0;
  m_abort = false;
  // Each transfer reads its own segment index and audio configuration, so that a reopened
  // demultiplexer never carries the stage of an earlier one.
  m_stages.reset();
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    m_frameIndex.clear();
  }
  // The worker starts last, when its settings, counters and stages are all in place.
  if (!_start_worker()) {
    close();
    return false;
  }
  m_started = true;
  return true;
}

int cAacDemuxer::download() {
  static const char kName[] = "cAacDemuxer::download";
  if (!m_hThread.joinable()) return -1;
  CMyProfilerCheckpoint checkpoint(*m_profiler, kName, __LINE__);
  _join_worker(false);
  // Read after the join, when the worker can no longer change it.
  int outcome = m_outcome.load();
  if (outcome == eOutcomeDone) return 1;
  if (outcome == eOutcomeStopped) return 0;
  _log(1, "%s: worker thread returned error %u ", kName, static_cast<unsigned>(outcome));
  return -1;
}

void cAacDemuxer::close() {
  static const char kName[] = "cAacDemuxer::close";
  // The order matters: the worker is joined before the stages are freed, because cAacDemuxStages
  // has no lock of its own.
  close_bass();
  m_started = false;
  if (m_hThread.joinable()) {
    _join_worker(true);
    _log(5,
         "%s: m_prifile_extract_aac_frames_time %u m_prifile_parse_ma4_index %u m_prifile_trak %u total %u , "
         "missed %u",
         kName, m_prifile_extract_aac_frames_time, m_prifile_parse_ma4_index, m_prifile_trak, m_prifile_fragments,
         m_prifile_missed);
  }
  // Also after download, which already ended the worker: the buffers are not kept for a
  // transfer that is over.
  m_stages.freeBuffer();
  {
    std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
    std::vector<AacFrameIndexEntry>().swap(m_frameIndex);
  }
  // The exchange leaves the invalid value behind, so a second close does not close the handle
  // again.
  HANDLE file = m_file_write.exchange(INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) win_close_file(file);
}

uint64_t cAacDemuxer::aacSize() {
  // m_aac_size is a plain integer, so its readers need the lock that guards it.
  std::lock_guard<std::recursive_mutex> lock(m_downloadLock);
  return m_aac_size;
}
