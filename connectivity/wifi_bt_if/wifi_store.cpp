/*
 * Keeps what the Wi-Fi module last reported in one global store and hands it to readers as copies.
 * Storing a connection sets the last code that lets wifiGetConnectionInfo answer; clearing the
 * data zeroes that code and closes it again. The functions ending in Locked change the store
 * without taking its lock, so their callers must hold it. The event has a lock of its own, and no
 * function here holds both.
 */
#include "connectivity/wifi_bt_if/wifi_store.h"

#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_clb.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

sWifiStore g_wifi;
cWifiIrqEvent g_wifiIrqEvent;

void cWifiIrqEvent::set()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_signalled = true;
  m_changed.notify_one();
}

void cWifiIrqEvent::reset()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_signalled = false;
}

bool cWifiIrqEvent::wait(uint32_t ms)
{
  std::unique_lock<std::mutex> guard(m_lock);
  // A signal set before the wait began is taken at once; the predicate also sends a spurious
  // wake-up back to waiting until the deadline.
  if (!m_changed.wait_until(guard, clock_deadline(ms), [this] { return m_signalled; })) return false;
  m_signalled = false;
  return true;
}

void wifiClearConnectionLocked()
{
  std::memset(g_wifi.ip, 0, sizeof g_wifi.ip);
  g_wifi.connected = WifiScanRecord{};
  g_wifi.uScannedCount = 0;
  std::fill(std::begin(g_wifi.scan), std::end(g_wifi.scan), WifiScanRecord{});
  g_wifi.dwLastWifiCode = 0;
}

void wifiClearConnectionData()
{
  {
    std::lock_guard<std::mutex> guard(g_wifi.lock);
    wifiClearConnectionLocked();
  }
  // Reset after the braces have released the store's lock, so the two locks are not nested.
  g_wifiIrqEvent.reset();
}

void wifiStoreConnectedLocked(const WifiScanRecord& record, const char* ip)
{
  g_wifi.connected = record;
  std::snprintf(g_wifi.ip, sizeof g_wifi.ip, "%.35s", ip);
  g_wifi.dwLastWifiCode = _DATA_WIFI_CONNECTED;
  // Leaves the records in scan, but a zero count makes wifiGetScanned return an empty list.
  g_wifi.uScannedCount = 0;
}

bool wrk_updateConnectedInfoFromApi(const char* reason)
{
  WifiScanRecord record{};
  char ip[kWifiIpTextSize] = {};
  std::lock_guard<std::mutex> guard(g_wifi.lock);
  if (!wifi_GetConnected(&record, ip)) {
    if (std::strcmp(reason, "poll") != 0)
      sdlog_message("%s: wifi_GetConnected returned FALSE reason=%s", __func__, reason);
    // A failed call leaves the stored connection as it was.
    return false;
  }
  ip[sizeof ip - 1] = '\0';
  wifiStoreConnectedLocked(record, ip);
  sdlog_message("%s: connected to %s ip=%s reason=%s", __func__, wifiSsidText(record.ssid, record.ssidLength).c_str(),
                g_wifi.ip, reason);
  return true;
}

void wifiGetScanned(std::vector<WifiScanRecord>& out)
{
  std::lock_guard<std::mutex> guard(g_wifi.lock);
  const uint32_t count = std::min(g_wifi.uScannedCount, kWifiScanMax);
  out.assign(g_wifi.scan, g_wifi.scan + count);
  sdlog_message("%s- uScannedCount = %u", __func__, count);
}

bool wifiWpsGet(WifiWpsConfig& out)
{
  std::lock_guard<std::mutex> guard(g_wifi.lock);
  if (!g_wifi.wpsReady) return false;
  out = g_wifi.wps;
  // Each WPS answer is handed out once; a second call returns false until wpsReady is set again.
  g_wifi.wpsReady = 0;
  return true;
}

bool wifiGetConnectionInfo(WifiConnectionInfo& info)
{
  std::lock_guard<std::mutex> guard(g_wifi.lock);
  if (g_wifi.dwLastWifiCode != _DATA_WIFI_CONNECTED) return false;
  const WifiScanRecord& record = g_wifi.connected;
  info.ssid = wifiSsidText(record.ssid, record.ssidLength);
  info.mac = wifiFormatMac(record.bssid);
  info.ip = std::string(g_wifi.ip, strnlen(g_wifi.ip, sizeof g_wifi.ip));
  info.rssi = record.rssi;
  info.security = static_cast<uint32_t>(record.security);
  info.encryption = static_cast<uint32_t>(record.encryption);
  return true;
}

uint32_t wifiLastCode()
{
  std::lock_guard<std::mutex> guard(g_wifi.lock);
  return g_wifi.dwLastWifiCode;
}

bool wifiWaitEvent(uint32_t ms)
{
  return g_wifiIrqEvent.wait(ms);
}
