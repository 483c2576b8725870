// What the Wi-Fi module last reported, kept for the worker's readers: the connected network
// with its IP address, the scan list, the last data code and the WPS answer, all under one
// scan-data lock, and the event that tells a waiting connect that a notification arrived.
// Internal to the worker; other code uses the accessors of wifi_worker.h.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr uint32_t kWifiScanMax = 100;
constexpr size_t kWifiIpTextSize = 36;

struct sWifiStore {
  // Taken after g_wifiGlobalLock; held around wifi_GetConnected, wifi_GetWps and
  // wifi_GetScanList, never around another call into boardctl.
  std::mutex lock;
  char ip[kWifiIpTextSize] = {};
  WifiScanRecord connected{};
  uint32_t uScannedCount = 0;
  WifiScanRecord scan[kWifiScanMax]{};
  uint32_t dwLastWifiCode = 0;
  WifiWpsConfig wps{};
  uint8_t wpsReady = 0;
};

extern sWifiStore g_wifi;

// The irq event: auto-reset, so one signal releases one waiter.
class cWifiIrqEvent {
public:
  void set();
  void reset();
  // Waits up to ms of program time; true when the signal was taken.
  bool wait(uint32_t ms);

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_signalled = false;
};

extern cWifiIrqEvent g_wifiIrqEvent;

// Zeroes the connection data (IP text up to the last code, not the WPS answer); the caller
// holds g_wifi.lock.
void wifiClearConnectionLocked();

// Takes the scan-data lock, clears the connection data, then resets the irq event.
void wifiClearConnectionData();

// Stores what wifi_GetConnected gave as the connection (code 769); the caller holds the lock.
void wifiStoreConnectedLocked(const WifiScanRecord& record, const char* ip);
