// The first filter of every chain: downloads one URL over HTTP into a temporary file on its own
// thread ("dlp") and serves the file to the filter after it while the download goes on. A read
// or seek beyond the bytes already written waits for them with the looping wait sound. A
// partly downloaded temporary file is resumed with a range request; progress goes to a
// callback and, while the owner waits, to the spoken progress loop; a break key ends the
// owner's wait; afterwards the owner gets the status, the content type and the answer text of
// a text answer for speaking.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterBase.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SoundLoopThread;
class cWaitSound;

// (bytes present, total bytes (0 = unknown), context)
using MyBassFilterProgressCallback = void (*)(uint64_t present, uint64_t total, void* context);

class MyBassFilterCurlSource : public MyBassFilterBase {
public:
  // The cookies that a server sets on an intermediate page are kept here between the rounds
  // and for later downloads (Windows-1251 device path).
  static constexpr const char* kCookieFile = "/Internal Card/RUNTIME/WebClient2.cookie";
  static constexpr int kMaxRounds = 3;
  static constexpr DWORD kDataWaitMs = 3000;

  MyBassFilterCurlSource();
  ~MyBassFilterCurlSource() override;

  // Stored for the next open. totalLength 0 = unknown; userAgent and headerLines may be null.
  void configure(const std::string& url, const std::wstring& tmpFile, uint64_t totalLength, const char* userAgent,
                 const std::vector<std::string>* headerLines);
  void set_progress_callback(void* context, MyBassFilterProgressCallback callback);
  // On: the transfer's progress calls watch the keyboard for a break key, which ends the
  // owner's wait (the download goes on).
  void set_key_break(bool on);
  // True when there is a response (states 3, 5, 10, 11, 15, and 4 as "Отменено"); text is
  // UTF-8; status may be null.
  bool GetResponse(std::string* text, std::string* contentType, long* status);
  // 1 when the file reaches the position, 2 when the download thread ended or is not running,
  // 0 on a wait failure.
  int _wait_more_data(uint64_t position);

  uint64_t length_provider() override;
  // Bytes read; -1 on failure or at the end of a finished download; 0 when nothing could be
  // read while the download still runs.
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override;
  bool seek_provider(uint64_t offset) override;
  bool tellg_provider(uint64_t* position) override;

  int self_open_downloader() override;
  int self_wait_downloader(DWORD timeoutMs) override;
  void self_close_downloader() override;
  int self_open_provider() override;
  void self_close_provider() override;
  std::wstring self_output_file() override;
  int self_downloader_name(std::string* name) override;
  void self_delete_tmp_files() override;

  // Observers for the owner and tests.
  long http_status() const { return m_http_status.load(); }
  int last_curl_result() const { return m_last_curl_result.load(); }
  std::string content_type();
  uint64_t bytes_written();
  uint64_t range_start() const { return m_range_start.load(); }
  uint64_t total_length() const { return m_total_length; }
  const std::string& url() const { return m_url; }
  HANDLE break_event() const { return m_break_event; }
  HANDLE data_event() const { return m_data_event; }
  HANDLE download_thread() const { return m_download_thread; }
  // How many transfer rounds the last download ran.
  int rounds() const { return m_rounds.load(); }

protected:
  // The download thread's body; its result is the thread's exit code (a MyBassFilterState).
  int _worker();
  // The transfer rounds over one handle.
  int worker(CURL* curl);
  // Sets the options of one round; the extra header lines are the round's header list.
  CURLcode _curl_prepare(CURL* curl, struct curl_slist* headers);
  // At the end of an answer's headers: what of its body the file keeps.
  void decide_round();
  bool download_thread_ended();

  static DWORD WINAPI _worker_entry(LPVOID self);
  static size_t write_callback(char* data, size_t size, size_t count, void* self);
  static size_t header_callback(char* data, size_t size, size_t count, void* self);
  static int progress_callback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                               curl_off_t ulNow);

  void close_write_handle();
  void close_read_handle();
  // Empties the temporary file before a round that starts again at 0.
  bool truncate_tmp_file();

  MyBassFilterProgressCallback m_progress_callback = nullptr;
  void* m_progress_context = nullptr;
  std::atomic<bool> m_key_break{false};
  std::wstring m_tmp_file;
  std::string m_tmp_file_a;  // for log lines
  HANDLE m_write_handle = INVALID_HANDLE_VALUE;
  HANDLE m_read_handle = INVALID_HANDLE_VALUE;
  HANDLE m_download_thread = nullptr;
  DWORD m_download_thread_id = 0;
  HANDLE m_data_event = nullptr;   // auto-reset: set after every write
  HANDLE m_break_event = nullptr;  // manual-reset: a break key or a chain break
  CURL* m_curl = nullptr;          // only while the download thread runs
  std::string m_url;
  std::string m_user_agent;
  std::vector<std::string> m_header_lines;
  std::atomic<int> m_last_curl_result{2};
  std::atomic<long> m_http_status{0};
  int m_cookie_count = 0;
  std::string m_content_type;
  uint64_t m_bytes_written = 0;
  uint64_t m_total_length = 0;
  uint64_t m_read_position = 0;
  std::atomic<uint64_t> m_range_start{0};
  std::mutex m_data_lock;  // bytes written, read position, content type
  std::mutex m_read_lock;  // the read handle
  std::unique_ptr<SoundLoopThread> m_progress_loop;
  std::unique_ptr<cWaitSound> m_wait_sound;

  // Readers inside a wait on the download thread's handle; the close waits them out before it
  // releases the handle.
  int m_waiters = 0;
  std::condition_variable m_waiters_gone;
  // Opened over a file that an earlier download of this object completed.
  bool m_completed_before = false;

  // Per round, download thread only: decided at the end of the answer's headers.
  uint64_t m_skip_bytes = 0;     // a 200 answer to a range request repeats the bytes present
  bool m_discard_round = false;  // an intermediate cookie page
  bool m_last_round = false;
  std::atomic<uint64_t> m_progress_offset{0};
  std::atomic<int> m_rounds{0};
};
