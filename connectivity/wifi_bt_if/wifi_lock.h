// Holding g_wifiGlobalLock with the log lines every holder writes around it.
#pragma once

#include "connectivity/wifi_bt_if/wifi_worker.h"

#include <mutex>

// Logs "<name>(<line>) EnterCriticalSection", takes the lock; on leaving releases it and logs
// "<name>(<line>) LeaveCriticalSection".
class cWifiGlobalLockGuard {
public:
  cWifiGlobalLockGuard(const char* name, unsigned line);
  ~cWifiGlobalLockGuard();
  cWifiGlobalLockGuard(const cWifiGlobalLockGuard&) = delete;
  cWifiGlobalLockGuard& operator=(const cWifiGlobalLockGuard&) = delete;

private:
  const char* m_name;
  unsigned m_line;
  std::unique_lock<std::recursive_mutex> m_lock;
};

// Sets the worker state; the caller holds g_wifiGlobalLock.
void wifiSetWorkerState(WifiWorkerState state);
