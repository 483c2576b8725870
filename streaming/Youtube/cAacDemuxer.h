// Plays or saves the audio of a video-service item delivered as one fragmented MP4 resource
// (ftyp, moov, one sidx, then moof + mdat fragments, one AAC track). A worker thread
// ("aacdemuxwrk") downloads it, turns every sample of every fragment into an ADTS frame and
// appends the frames to a temporary file, noting where each frame starts; BASS plays that file
// through user-file procedures whose reads wait for data not written yet. Two seconds of
// playback can be fenced off with a position sync (the rewind preview).
#pragma once

#include "app/utils/CMyProfiler.h"
#include "platform/bass/bass.h"
#include "streaming/Youtube/cAacDemuxStages.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>



// Log lines: level (1 error, 3 warning, 4 profiler report line, 5 information, 7 trace), 0,
// the text, the owner context.
using AacDemuxLogFn = void (*)(int level, int zero, const char* text, void* context);
// Bytes received and the known total.
using AacDemuxProgressFn = void (*)(uint64_t received, uint64_t total, void* context);
// Non-zero: the owner wants playback or waiting to end.
using AacDemuxBreakFn = int (*)(void* context);
// A key code, 0 for none; non-zero stops the transfer.
using AacDemuxKeyFn = int (*)(void* context);

class cAacDemuxer {
public:
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  // Worker outcomes (its exit code).
  enum eOutcome {
    eOutcomeDone = 0,
    eOutcomeTransfer = 1,
    eOutcomeTempFile = 2,
    eOutcomeStopped = 3,
    eOutcomeSetup = 6,
    eOutcomeHttpStatus = 7,
  };

  cAacDemuxer(void* ownerContext, const char* profilerName);
  virtual ~cAacDemuxer();
  cAacDemuxer(const cAacDemuxer&) = delete;
  cAacDemuxer& operator=(const cAacDemuxer&) = delete;

  void setLogCallback(AacDemuxLogFn log, void* context);
  void setCallbacks(AacDemuxProgressFn progress, AacDemuxBreakFn breakFn, AacDemuxKeyFn key);

  // Starts the worker on `url`, writing ADTS frames to the file at the UTF-16 device path.
  // Header lines are complete request header lines; speed limit in bytes per second (0 none);
  // known size all ones when unknown. False while a worker exists or the write file is open.
  bool open_url(const char* url, const wchar_t* tempPath, const char* userAgent,
                const std::vector<std::string>& headerLines, uint32_t speedLimit, uint64_t knownSize);
  // Waits for the worker: 1 finished, 0 stopped, -1 error or no worker.
  int download();

  bool play(int64_t startMs);
  bool seekRelative(int64_t deltaMs);
  int64_t pause();
  void resume();
  int64_t playtime();
  bool isPaused();
  bool isPlaying();
  bool setPlayTime2Sec();
  void unsetPlayTime2Sec();
  bool isPlayRangePending();
  void close_bass();
  void close();

  // Whether open_url started a worker that close has not ended.
  bool isStarted() const { return m_started.load(); }
  // ADTS bytes written so far.
  uint64_t aacSize();
  // Where in the ADTS file the current stream starts.
  uint64_t streamStartOffset() const { return m_streamStart.load(); }
  // Kilobits per second as BASS reported it; below 1 while unknown.
  float bitrate() const { return m_bitrate.load(); }
  // The worker's outcome once it ended; -1 while it runs or before it ran.
  int workerOutcome() const { return m_outcome.load(); }

private:
  // Worker and transfer (cAacDemuxer_worker.cpp).
  bool _start_worker();
  void _join_worker(bool ask_to_stop);
  void _worker();
  int worker();
  int _check_key(bool pauseWithoutKey);
  int _finish_transfer();
  static size_t write_callback_m4a(char* data, size_t size, size_t count, void* self);
  static int _transfer_progress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t);
  size_t _write(const uint8_t* data, size_t length);
  int _parse_m4a_index();
  int _extract_aac_frames();
  void _log_request(CURL* handle);

  // BASS side (cAacDemuxer_bass.cpp).
  bool open_bass(uint64_t bytePosition);
  uint64_t _wait_aac_filesize(uint64_t target, bool forBassRead = false);
  uint64_t _stream_size();
  int64_t _bytes_to_ms(int64_t bytes) const;
  int64_t _ms_to_bytes(int64_t ms) const;
  int64_t _play_time_of_position(QWORD position);
  bool _break_requested();
  bool _worker_running() const { return m_running.load(); }
  static void CALLBACK BassFileCloseProc(void* user);
  static QWORD CALLBACK BassFileLenProc(void* user);
  static DWORD CALLBACK BassFileReadProc(void* buffer, DWORD length, void* user);
  static BOOL CALLBACK BassFileSeekProc(QWORD offset, void* user);
  static void CALLBACK BASS_Syncproc(HSYNC handle, DWORD channel, DWORD data, void* user);
  static void CALLBACK BASS_SyncProc_2sec(HSYNC handle, DWORD channel, DWORD data, void* user);
  static void CALLBACK BASS_SyncProcFree(HSYNC handle, DWORD channel, DWORD data, void* user);

  // Logging.
  void _log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  void* m_owner;
  std::string m_profilerName;
  AacDemuxLogFn m_logFn = nullptr;
  void* m_logContext = nullptr;
  AacDemuxProgressFn m_progressFn = nullptr;
  AacDemuxBreakFn m_breakFn = nullptr;
  AacDemuxKeyFn m_keyFn = nullptr;

  // Transfer.
  std::string m_url;
  std::string m_userAgent;
  bool m_hasUserAgent = false;
  std::vector<std::string> m_headers;
  uint32_t m_speedLimit = 0;
  std::atomic<uint64_t> m_known_stream_size{kUnknownSize};
  uint64_t m_received = 0;
  std::atomic<uint64_t> m_contentLength{kUnknownSize};
  int m_lastCurlResult = 0;
  long m_httpStatus = 0;
  bool m_refusedByKey = false;

  // Worker.
  std::thread m_hThread;
  std::atomic<DWORD> m_threadId{0};
  std::atomic<bool> m_abort{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_started{false};
  std::atomic<int> m_outcome{-1};
  // Wakes the waits for data when the file grows or the worker ends.
  std::mutex m_progressMutex;
  std::condition_variable m_progressCv;

  // Files.
  std::wstring m_tempPath;
  std::atomic<HANDLE> m_file_write;
  HANDLE m_hFileBassRead;
  uint64_t m_aac_size = 0;  // guarded by m_downloadLock

  // Parsing stages, download buffer and frame index.
  cAacDemuxStages m_stages;
  std::vector<AacFrameIndexEntry> m_frameIndex;  // guarded by m_downloadLock
  std::vector<uint8_t> m_fragmentOut;
  std::vector<AacFrameIndexEntry> m_fragmentEntries;

  // BASS.
  std::atomic<HSTREAM> m_stream{0};
  std::atomic<bool> m_streamOpen{false};
  std::atomic<bool> m_closedByBass{false};
  std::atomic<float> m_bitrate{0.0f};
  std::atomic<uint64_t> m_streamStart{0};
  uint64_t m_readPosition = 0;
  HSYNC m_syncEnd = 0, m_syncStall = 0, m_syncSlide = 0, m_syncFree = 0;
  HSYNC m_syncRange = 0;
  std::atomic<bool> m_rangeStopped{false};
  bool m_freed = false;  // the FREE sync ran; guarded by m_progressMutex

  std::recursive_mutex m_downloadLock;
  std::recursive_mutex m_bassLock;

  // Profiling.
  std::unique_ptr<CMyProfiler> m_profiler;
  uint32_t m_prifile_extract_aac_frames_time = 0;
  uint32_t m_prifile_parse_ma4_index = 0;
  uint32_t m_prifile_trak = 0;
  uint32_t m_prifile_fragments = 0;
  uint32_t m_prifile_missed = 0;
};
