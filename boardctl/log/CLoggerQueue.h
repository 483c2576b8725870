// The queued logger of boardctl: callers push finished lines from any thread; one log thread
// hands them to the application's sink in push order, outside the lock, so driver threads
// never wait for the application's logging. At most 1001 lines wait; newer ones are dropped.
#pragma once

#include "boardctl/log/boardlog.h"
#include "platform/wince/wintypes.h"

#include <deque>
#include <mutex>
#include <string>

class CLoggerQueue {
public:
  // Lines that may wait for the sink; a push onto a fuller queue is dropped.
  static constexpr size_t kMaxRecords = 1001;

  CLoggerQueue();
  // Stops the log thread without delivering what waits (the sink may be gone at exit).
  ~CLoggerQueue();
  CLoggerQueue(const CLoggerQueue&) = delete;
  CLoggerQueue& operator=(const CLoggerQueue&) = delete;

  // Queues one line (cut to LOG_LINE_MAX): 1 when queued, 0 for a null or empty line or a
  // full queue.
  int push(int level, const char* line, int length);

  // Sets the sink (null keeps lines waiting) and starts the log thread unless it runs.
  void start(LogSink sink);

  // Ends the log thread, tells the sink "deinit" and delivers what still waits on the caller's
  // thread. Lines pushed afterwards wait for a later start.
  void stop();

  // Sets the Wi-Fi driver's own log level through its control; false when the driver refused.
  static bool SetDriverLogLevel(HANDLE driver, int level);

  // Called after the Wi-Fi module powered on or off: hands the current level to the driver on
  // "ESP2:". False when the driver cannot be opened.
  bool NotifyWiFiDriverLoaded(bool loaded);

private:
  struct Record {
    int level;
    std::string line;
  };

  // The log thread's routine: waits for lines or the stop event and drains.
  static DWORD m_DriverLogThreadProc(LPVOID self);
  void runLogThread();
  // Signals the stop event and reaps the thread, when there is one.
  void endThread(HANDLE thread);
  // Hands the waiting lines to the sink one by one, outside the lock, until none or no sink.
  void drain();

  LogSink m_sink = nullptr;
  std::mutex m_lock;
  HANDLE m_hStopEvent = nullptr;
  HANDLE m_hDataEvent = nullptr;
  HANDLE m_hThread = nullptr;
  std::deque<Record> m_records;
};
