// The filter chain that plays an episode while it downloads. BASS reads a user-file stream whose
// four procedures are served by the chain's last filter; every filter reads from the one before
// it (its parent). The first filter downloads into a temporary file; a transforming filter
// runs a worker that writes its output to a temporary file and indexes what it wrote (time
// stamp, output offset, length, duration), so that playback can begin at a chosen time: before
// BASS gets its first byte the chain waits until the index reaches that time (prebuffering).
#pragma once

#include "platform/bass/bass.h"
#include "platform/wince/wintypes.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Log lines: (level, 0, "SVRAPI: " + message, context). Levels 1 failures and notable events,
// 4 transfer options, 5 tracing.
using MyBassFilterLogCallback = void (*)(int level, int zero, const char* text, void* context);

enum MyBassFilterState {
  eStateUnknown = 0,
  eStateOpened = 1,
  eStateAlreadyOpen = 2,
  eStateStopped = 3,
  eStateInterrupted = 4,
  eStateSucceeded = 5,
  eStateNotImplemented = 6,
  eStateIoError = 7,
  eStateOpenReadFailed = 8,
  eStateLowMemory = 9,
  eStateClosed = 10,
  eStateFailed = 11,
  eStateCurlIntError = 12,
  eStateCurlParamError = 13,
  eStateCurlConnectionError = 14,
  eStateHttpError = 15,
  eStateStartWorkerError = 16,
  eStateNoOutputFile = 18,
  eStateBadInputData = 19,
};

enum MyBassFilterWorkerResult {
  eResultFinished = 1,
  eResultStopped = 2,
  eResultNotRunning = 3,
  eResultInsufficientMemory = 4,
  eResultErrorOpenReadFailed = 5,
  eResultErrorOpenWriteFailed = 6,
  eResultErrorReadFailed = 7,
  eResultErrorWriteFailed = 8,
  eResultErrorBadInputData = 9,
  eResultWaitTerminationTimeout = 10,
  eResultWaitTerminationError = 11,
  eResultNotImplemented = 12,
};

// A reader with its lock and time index. Offsets are the sums of the lengths of all earlier
// records; time stamps are relative to the first record's, in time-base units.
class AdsIf2 {
public:
  struct IndexRecord {
    uint64_t timestamp;
    uint64_t offset;
    uint32_t length;
    uint32_t duration;
  };

  static constexpr size_t kIndexGrowth = 8192;

  AdsIf2();
  virtual ~AdsIf2();
  AdsIf2(const AdsIf2&) = delete;
  AdsIf2& operator=(const AdsIf2&) = delete;

  virtual uint64_t length_provider() = 0;
  // Bytes copied, 0 at the end (BASS's buffered reading), -1 on failure; limit 0 = length.
  virtual int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) = 0;
  virtual bool seek_provider(uint64_t offset) = 0;
  virtual bool tellg_provider(uint64_t* position) = 0;

  // Recursive for the owning thread; the name is for diagnostics.
  void lock(const char* caller);
  void unlock();

  void index_reset(uint32_t timeBase);
  // A record that the full array cannot take (growth failed) is dropped.
  void index_add(uint64_t timestamp, uint32_t length, uint32_t duration);
  void index_signal();

  uint32_t index_time_base();
  size_t index_count();
  // A copy of one record (under the lock); false beyond the count.
  bool index_record(size_t position, IndexRecord* record);
  // The sum of the lengths of all records.
  uint64_t index_output_length();

  AdsIf2* source() const { return m_source; }

protected:
  AdsIf2* m_source = nullptr;
  DWORD m_lock_owner = 0;
  int m_lock_depth = 0;
  std::vector<IndexRecord> m_index;
  uint32_t m_index_time_base = 1000;
  size_t m_index_count = 0;
  size_t m_index_capacity = 0;
  HANDLE m_index_event = nullptr;  // auto-reset: set each time records were added
  std::recursive_mutex m_lock;
  uint64_t m_first_timestamp = 0;
  uint64_t m_index_output_length = 0;
};

class MyBassFilterBase : public AdsIf2 {
public:
  explicit MyBassFilterBase(const char* name);
  ~MyBassFilterBase() override;

  // Chain operations; "parent first" recurses to the first filter and applies there first.
  void set_parent(MyBassFilterBase* parent);
  MyBassFilterBase* parent() const { return m_parent; }
  void set_log_callback(MyBassFilterLogCallback callback, void* context);

  // Called on the last filter; the resulting state (2 when already open or done).
  int open_downloader();
  // This filter, then each parent towards the first: reading side, stop event, writing side.
  void close_downloader();
  // Parent first: a parent result other than 5 is returned as it is.
  int wait_downloader(DWORD timeoutMs);
  void delete_tmp_files();
  std::wstring output_file();
  int break_code();
  void rewind_providers();
  // Called on the filter below the pass-through filter; true when the output is positioned at
  // the start of the record after the one that holds the start time.
  bool prebuffer_to(uint32_t startMs);

  void subscribe_user_break();
  void unsubscribe_user_break();
  bool user_break_signalled();

  bool start_worker();
  MyBassFilterWorkerResult wait_worker(bool setStop, DWORD timeoutMs);

  static const char* state_name(int state);
  static const char* worker_result_name(int result);

  void log_message(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void log_message_w(int level, const wchar_t* format, ...);

  const char* name() const { return m_name.c_str(); }
  int state() const { return m_state; }
  uint64_t base_offset() const { return m_base_offset; }
  void set_output_file(const std::wstring& path) { m_output_file = path; }
  // The download's length as the server announced it; 0 when unknown.
  void set_source_length(uint64_t length) { m_source_length = length; }
  uint64_t source_length() const { return m_source_length; }
  MyBassFilterWorkerResult worker_result() const { return m_worker_result; }
  DWORD worker_thread_id() const { return m_worker_thread_id; }
  HANDLE stop_event() const { return m_stop_event; }
  HANDLE worker_thread() const { return m_worker_thread; }
  bool stop_requested();

  // The procedures BASS gets, with this filter as the user value.
  const BASS_FILEPROCS* bass_procs() const { return &m_bass_procs; }

  virtual int self_open_downloader();
  virtual void self_rewind_provider() {}
  virtual int self_wait_downloader(DWORD timeoutMs);
  virtual void self_close_downloader();
  virtual int self_open_provider() = 0;
  virtual void self_close_provider() = 0;
  virtual std::wstring self_output_file() { return {}; }
  virtual int self_downloader_name(std::string* name);
  virtual void self_delete_tmp_files() {}
  virtual int self_break_code() { return 0; }
  virtual bool prebuffering_completed();
  virtual MyBassFilterWorkerResult Worker() { return eResultNotImplemented; }

protected:
  // A transforming filter's self_wait_downloader: wait_worker without stop, the result mapped
  // to a state, logged with the operation's name, kept and returned.
  int wait_worker_state(const char* operation, DWORD timeoutMs);
  void log_v(int level, const char* format, va_list args);

  uint64_t m_base_offset = 0;
  uint64_t m_source_length = 0;
  MyBassFilterBase* m_parent = nullptr;
  int m_state = eStateUnknown;
  MyBassFilterLogCallback m_log_callback = nullptr;
  void* m_log_context = nullptr;
  std::string m_name;
  std::wstring m_output_file;
  BASS_FILEPROCS m_bass_procs;
  HANDLE m_stop_event = nullptr;  // manual-reset
  HANDLE m_user_break = nullptr;  // the Stop-key subscription, null when none
  HANDLE m_worker_thread = nullptr;
  HANDLE m_worker_running = nullptr;  // manual-reset
  DWORD m_worker_thread_id = 0;
  MyBassFilterWorkerResult m_worker_result = eResultNotRunning;

private:
  static DWORD WINAPI workerEntry(LPVOID self);
};

// Holds a filter's lock for a scope.
class cFilterLock {
public:
  cFilterLock(AdsIf2& filter, const char* caller) : m_filter(filter) { m_filter.lock(caller); }
  ~cFilterLock() { m_filter.unlock(); }
  cFilterLock(const cFilterLock&) = delete;
  cFilterLock& operator=(const cFilterLock&) = delete;

private:
  AdsIf2& m_filter;
};
