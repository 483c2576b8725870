// The log queue and its thread.
#include "boardctl/log/CLoggerQueue.h"

#include "platform/wince/wince.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD ESP_IOCTL_LOG_SET_LEVEL = 37;
// The log thread wakes at least this often even without lines.
constexpr DWORD kLogThreadPollMs = 1000;

} // namespace

// Both events are manual-reset and begin unsignalled. The stop event therefore stays set until
// start clears it, and the data event until drain finds nothing it can deliver. No thread is made
// here, so lines pushed before the first start just wait.
CLoggerQueue::CLoggerQueue()
    : m_hStopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_hDataEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

CLoggerQueue::~CLoggerQueue()
{
  // The log thread waits on both events, so it has to be gone before their handles are closed.
  endThread(m_hThread);
  CloseHandle(m_hDataEvent);
  CloseHandle(m_hStopEvent);
}

int CLoggerQueue::push(int level, const char* line, int length)
{
  if (line == nullptr || length <= 0) return 0;
  // The smallest of three bounds wins: length 300 on a 300-character line keeps 255, length 5 on
  // "abc" keeps 3. Because of strlen the line must be null-terminated even though a length is
  // passed.
  const size_t kept = std::min(static_cast<size_t>(length), std::min(LOG_LINE_MAX, strlen(line)));
  std::lock_guard<std::mutex> guard(m_lock);
  // A full queue refuses the new line and keeps the old ones. A line already taken out by drain no
  // longer counts.
  if (m_records.size() >= kMaxRecords) return 0;
  m_records.push_back(Record{level, std::string(line, kept)});
  SetEvent(m_hDataEvent);
  return 1;
}

void CLoggerQueue::start(LogSink sink)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_sink = sink;
  // drain clears the data event when there is no sink, so lines that waited without one need a
  // fresh signal.
  if (sink != nullptr && !m_records.empty()) SetEvent(m_hDataEvent);
  // With a thread already running, start only exchanges the sink.
  if (m_hThread != nullptr) return;
  // The last stop left this event set; uncleared, it would end the new thread at its first wait.
  ResetEvent(m_hStopEvent);
  // Not registered with the thread ledger: it only ever waits for lines.
  m_hThread = CreateThread(nullptr, 0, &CLoggerQueue::m_DriverLogThreadProc, this, 0, nullptr);
}

void CLoggerQueue::stop()
{
  log_message(this, LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", "CLoggerQueue::stop");
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Taking the handle out under the lock lets one caller alone join and close it; a second stop
    // gets null, which endThread ignores. The join itself runs unlocked because the log thread
    // needs m_lock to finish draining.
    std::swap(thread, m_hThread);
  }
  endThread(thread);
  LogSink sink = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    sink = m_sink;
  }
  // This line goes straight to the sink, past the level filter and the queue limit, and ahead of
  // whatever the drain below still finds.
  if (sink != nullptr) sink(LOG_LEVEL_VERBOSE, "API.CORE:    [ ] CLoggerQueue::deinit");
  drain();
}

void CLoggerQueue::endThread(HANDLE thread)
{
  if (thread == nullptr) return;
  SetEvent(m_hStopEvent);
  // Returns only after runLogThread has done its last drain, so this must not run on the log
  // thread itself, for instance from a sink that calls stop.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

void CLoggerQueue::drain()
{
  for (;;) {
    Record record;
    LogSink sink = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_sink == nullptr || m_records.empty()) {
        // The reset shares the lock with push, so no line can slip in between the empty check and
        // the reset and lose its signal. It is also needed without a sink: the event would
        // otherwise stay set and the log thread would spin.
        ResetEvent(m_hDataEvent);
        return;
      }
      record = std::move(m_records.front());
      m_records.pop_front();
      sink = m_sink;
    }
    // Called unlocked, so the sink may log again; its new line is picked up by a later pass of
    // this loop. A start on another thread may change m_sink meanwhile, but this record still goes
    // to the sink copied with it.
    sink(record.level, record.line.c_str());
  }
}

DWORD CLoggerQueue::m_DriverLogThreadProc(LPVOID self)
{
  static_cast<CLoggerQueue*>(self)->runLogThread();
  return 0;
}

void CLoggerQueue::runLogThread()
{
  static const char* const kName = "CLoggerQueue::m_DriverLogThreadProc";
  log_message(this, LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", kName);
  // The order matters: when both events are set, the wait reports the lower index, so stop wins
  // over data.
  const HANDLE waits[] = {m_hStopEvent, m_hDataEvent};
  for (;;) {
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, kLogThreadPollMs);
    if (result == WAIT_OBJECT_0) {
      log_message(this, LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s: stop signal", kName);
      break;
    }
    if (result == WAIT_OBJECT_0 + 1) {
      drain();
      continue;
    }
    if (result == WAIT_TIMEOUT) continue;
    log_message(this, LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: wait failed, %u", kName,
                static_cast<unsigned>(GetLastError()));
    break;
  }
  log_message(this, LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s-", kName);
  // Delivers what was queued when stop won the wait, together with the closing messages above.
  drain();
}

bool CLoggerQueue::SetDriverLogLevel(HANDLE driver, int level)
{
  static const char* const kName = "CLoggerQueue::SetDriverLogLevel";
  // The first word of each buffer equals that buffer's size in bytes: 4 words make 16 here, 3
  // words make 12 below.
  DWORD in[4] = {16, static_cast<DWORD>(level), 2000, 1};
  DWORD out[3] = {12, 0, 0};
  DWORD returned = 0;
  if (!DeviceIoControl(driver, ESP_IOCTL_LOG_SET_LEVEL, in, sizeof in, out, sizeof out, &returned, nullptr)) {
    const DWORD error = GetLastError();
    log_message_default(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: DeviceIoControl failed on ESP_IOCTL_LOG_SET_LEVEL, %u",
                        kName, static_cast<unsigned>(error));
    // Logging may change the last error, so it is put back for the caller, which prints it too.
    SetLastError(error);
    return false;
  }
  log_message_default(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", kName);
  return true;
}

bool CLoggerQueue::NotifyWiFiDriverLoaded(bool loaded)
{
  static const char* const kName = "CLoggerQueue::NotifyWiFiDriverLoaded";
  log_message(this, LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: driver log transport disabled for runtime2 tests, bLoaded=%d",
              kName, loaded ? 1 : 0);
  HANDLE driver = CreateFile(L"ESP2:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (driver == INVALID_HANDLE_VALUE) {
    log_message(this, LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: cannot open ESP2: %u", kName,
                static_cast<unsigned>(GetLastError()));
    return false;
  }
  // A refusal is only logged. The result tells whether the device could be opened, so it stays
  // true.
  if (!SetDriverLogLevel(driver, log_level_get())) {
    log_message(this, LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: SetDriverLogLevel failed %u", kName,
                static_cast<unsigned>(GetLastError()));
  }
  CloseHandle(driver);
  return true;
}
