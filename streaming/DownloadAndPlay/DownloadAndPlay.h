// Plays one podcast episode from the start while it downloads: a thread ("dlp") writes the URL
// into a temporary file and BASS reads the same file through a user-file stream, polling for
// bytes not yet there. A download of known size keeps its file and resumes it with a range
// request; a stream of unknown size starts empty and ends when the server stalls for 30 s.
// MP4 audio is repacked into ADTS frames for BASS's AAC decoder. Breaks come from the owner's
// break-check callback.
#pragma once

#include "platform/bass/bass.h"
#include "platform/wince/handles.h"
#include "streaming/MyBassFilters/MyBassFilterBase.h"
#include "streaming/bassfc/Mp4AdtsReader.h"
#include "streaming/DownloadAndPlay/isobmff_adts.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The byte source the MP4-to-ADTS repacking reads through.
class AdsIf {
public:
  virtual ~AdsIf() = default;
  // Bytes read (0: none, at the end or on a break).
  virtual DWORD read(void* buffer, DWORD length) = 0;
  virtual bool seek(uint64_t position) = 0;
  virtual bool tell(uint64_t* position) = 0;
  virtual std::wstring fileName() = 0;
  virtual int breakCode() = 0;
};

// (bytes, total, owner)
using DownloadAndPlayProgressCallback = void (*)(uint64_t bytes, uint64_t total, void* owner);
// Non-zero: the owner breaks off with that code.
using DownloadAndPlayBreakCallback = int (*)(void* owner);
// (code, owner): 255 the end, 254 a stall.
using DownloadAndPlayEventCallback = void (*)(int code, void* owner);

class DownloadAndPlay : public AdsIf {
public:
  static constexpr int kEventEnd = 255;
  static constexpr int kEventStall = 254;
  static constexpr DWORD kPollMs = 100;

  explicit DownloadAndPlay(void* ownerContext);
  ~DownloadAndPlay() override;
  DownloadAndPlay(const DownloadAndPlay&) = delete;
  DownloadAndPlay& operator=(const DownloadAndPlay&) = delete;

  // Lines receive (level, 0, "SVRAPI: " + text, owner).
  void setLogCallback(MyBassFilterLogCallback callback);
  void setCallbacks(DownloadAndPlayProgressCallback downloadProgress, DownloadAndPlayProgressCallback readProgress,
                    DownloadAndPlayBreakCallback breakCheck, DownloadAndPlayEventCallback event);

  // True when the download runs (and, unless deferred, the stream exists). In download mode
  // `size` is the file's size and 0 is refused; a stream's size is ignored.
  bool open(const std::string& url, const std::wstring& tmpPath, const std::string& userAgent,
            const std::vector<std::string>* headerLines, uint32_t maxBytesPerSecond, uint32_t size, bool mp4,
            bool defer, bool streaming);
  // After the end the stream restarts from the beginning whatever `restart` says.
  bool play(bool restart);
  void pause();
  // False once the reader has delivered the last byte, although BASS may still play buffered
  // audio.
  bool isPlaying();
  uint32_t currentTimeMs();
  uint32_t lengthMs();
  int takeBreakCode();
  void _close();
  void _delete_file();

  // AdsIf
  DWORD read(void* buffer, DWORD length) override;
  bool seek(uint64_t position) override;
  bool tell(uint64_t* position) override;
  std::wstring fileName() override;
  int breakCode() override;

  // For the owner's reports and tests.
  HSTREAM stream();
  uint64_t bytesWritten();
  uint64_t rangeStart();
  uint64_t readPosition();
  bool downloadFinished();
  bool endReached();
  long httpStatus();
  int lastCurlResult();
  std::string contentType();

private:
  static void CALLBACK onBassClose(void* user);
  static QWORD CALLBACK onBassLength(void* user);
  static DWORD CALLBACK onBassRead(void* buffer, DWORD length, void* user);
  static BOOL CALLBACK onBassSeek(QWORD offset, void* user);
  static void CALLBACK onSync(HSYNC sync, DWORD channel, DWORD data, void* user);
  static DWORD WINAPI workerEntry(LPVOID self);
  static size_t writeCallback(char* data, size_t size, size_t count, void* self);
  static size_t headerCallback(char* data, size_t size, size_t count, void* self);
  static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);

  void worker();
  // Runs the owner's break check under the data lock; true when closed.
  bool checkBreak();
  bool checkBreakLocked();
  bool createStream();
  void log(int level, const char* format, ...);

  MyBassFilterLogCallback m_log = nullptr;
  cIsobmffAdsSource m_mp4_source;
  Mp4AdtsReader m_mp4;
  bool m_mp4_open = false;
  bool m_is_mp4 = false;
  // The MP4 is a plain file, given to the decoder as it is (its stream may seek).
  std::atomic<bool> m_plain_mp4{false};
  void* m_owner = nullptr;
  DownloadAndPlayProgressCallback m_download_progress = nullptr;
  DownloadAndPlayProgressCallback m_read_progress = nullptr;
  DownloadAndPlayBreakCallback m_break_check = nullptr;
  DownloadAndPlayEventCallback m_event = nullptr;
  bool m_closed = false;
  uint8_t m_break_code = 0;
  bool m_end = false;
  bool m_download_finished = false;
  bool m_streaming = false;
  std::mutex m_data_lock;
  std::recursive_mutex m_bass_lock;
  HSTREAM m_stream = 0;
  std::wstring m_adts_path;
  std::string m_url;
  std::wstring m_tmp_path;
  uint64_t m_total = 0;
  uint64_t m_read_position = 0;
  uint64_t m_bytes_written = 0;
  uint64_t m_range_start = 0;
  HANDLE m_file_write = INVALID_HANDLE_VALUE;
  HANDLE m_file_read = INVALID_HANDLE_VALUE;
  CURL* m_curl = nullptr;
  struct curl_slist* m_headers = nullptr;
  std::string m_user_agent;
  HSYNC m_sync_end = 0;
  HSYNC m_sync_stall = 0;
  HSYNC m_sync_slide = 0;
  DWORD m_activity = 0;
  HANDLE m_thread = nullptr;
  DWORD m_thread_id = 0;
  DWORD m_last_write_error = 0;
  int m_last_curl_result = 0;
  uint64_t m_content_length = UINT64_MAX;
  std::string m_content_type;
  long m_http_status = 0;
  // Download thread only: a 200 answer to a range request repeats the bytes already present.
  uint64_t m_skip_bytes = 0;
};
