// The module's notifications (operation 3 of boardctl's user callback), stored for the
// worker's readers. Runs on boardctl's callback thread; every path ends by setting the irq
// event so that a waiting connect looks again.
#include "connectivity/wifi_bt_if/wifi_store.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include "app/log/sdlog.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_clb.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kLongCallMs = 5000;

// The code itself is the index, so the names must stay in code order: 6 gives "_WIFI_WPS_ENABLE",
// while -1 and 7 give "?".
const char* codeName(int code)
{
  static const char* const kNames[] = {"_WIFI_POWER_OFF", "_WIFI_WAIT_CARD",  "_WIFI_SCANNING", "_WIFI_SCANNING_END",
                                       "_WIFI_CONNECTING", "_WIFI_CONNECTED", "_WIFI_WPS_ENABLE"};
  if (code < 0 || code >= int(std::size(kNames))) return "?";
  return kNames[code];
}

// The caller holds g_wifi.lock, a plain mutex, so neither this nor the helpers below may lock it
// again.
void clearConnectedLocked()
{
  g_wifi.connected = WifiScanRecord{};
  std::memset(g_wifi.ip, 0, sizeof g_wifi.ip);
}

void onWpsEnded()
{
  sdlog_message("%s: _WIFI_WPS_ENABLE", "onWifiEvent");
  wifi_GetWps(&g_wifi.wps);
  g_wifi.wpsReady = 1;
  const WifiWpsConfig& wps = g_wifi.wps;
  // Bounded, because an ssid that fills the whole array has no terminator.
  const size_t ssidLength = strnlen(wps.ssid, sizeof wps.ssid);
  if (ssidLength == 0) {
    sdlog_warning("%s: WPS finished without station config", "onWifiEvent");
  } else {
    // The key from the router is a secret: only its length is logged.
    sdlog_message("%s: WPS station config: ssid='%.*s' key length %u bssid='%s'", "onWifiEvent", int(ssidLength),
                  wps.ssid, unsigned(strnlen(wps.key, sizeof wps.key)), wifiFormatMac(wps.bssid).c_str());
    // The clamp keeps the comparison inside the ssid array; its result only decides whether a log
    // line is written.
    const uint32_t storedLength = std::min(g_wifi.connected.ssidLength, WIFI_SSID_MAX);
    if (storedLength != 0 && std::memcmp(g_wifi.connected.ssid, wps.ssid, storedLength) == 0)
      sdlog_message("%s: was alredy connected", "onWifiEvent");
  }
  // Comes last, because the comparison above still needs the ssid of the old connection.
  clearConnectedLocked();
}

void onConnected()
{
  WifiScanRecord record{};
  char ip[kWifiIpTextSize] = {};
  if (!wifi_GetConnected(&record, ip)) {
    sdlog_warning("%s: wifi_GetConnected returned FALSE on _DATA_WIFI_CONNECTED event, defer until poll",
                  "onWifiEvent");
    // With code 0 wait_connection sees neither success code and relies on its own poll until the
    // module can describe the connection.
    g_wifi.dwLastWifiCode = 0;
    g_wifi.uScannedCount = 0;
    return;
  }
  ip[sizeof ip - 1] = '\0';
  wifiStoreConnectedLocked(record, ip);
  sdlog_message("%s: connected to %s ip=%s", "onWifiEvent", wifiSsidText(record.ssid, record.ssidLength).c_str(),
                g_wifi.ip);
}

void onScanned()
{
  // Set before the allocation, so the scan report is recorded even when no buffer can be had.
  g_wifi.dwLastWifiCode = _DATA_WIFI_SCANNED;
  // One int precedes the records in the list, hence the extra word here and the offset of 1 in the
  // copy below.
  constexpr size_t kWords = 1 + kWifiScanMax * sizeof(WifiScanRecord) / sizeof(int);
  std::unique_ptr<int[]> buffer(new (std::nothrow) int[kWords]());
  if (buffer) {
    const int found = wifi_GetScanList(buffer.get(), int(kWifiScanMax));
    // Keeps the copy within the records asked for: -1 becomes 0, and a count above kWifiScanMax
    // becomes kWifiScanMax.
    g_wifi.uScannedCount = uint32_t(std::clamp(found, 0, int(kWifiScanMax)));
    sdlog_message("%s: _DATA_WIFI_SCANNED g_wifi.irq_event.uScannedCount=%d", "onWifiEvent",
                  int(g_wifi.uScannedCount));
    std::memcpy(g_wifi.scan, buffer.get() + 1, g_wifi.uScannedCount * sizeof(WifiScanRecord));
    for (uint32_t i = 0; i < g_wifi.uScannedCount; ++i) {
      const WifiScanRecord& record = g_wifi.scan[i];
      sdlog_message("%s: _DATA_WIFI_SCANNED     [%d] ssid=%s rssi=%d", "onWifiEvent", int(i),
                    wifiSsidText(record.ssid, record.ssidLength).c_str(), record.rssi);
    }
  }
  clearConnectedLocked();
}

}  // namespace

void onWifiEvent(int code)
{
  const uint32_t start = GetTickCount();
  sdlog_message("%s: %s", __func__, codeName(code));
  {
    std::lock_guard<std::mutex> guard(g_wifi.lock);
    switch (code) {
      case _WIFI_WPS_ENABLE:
        onWpsEnded();
        break;
      case _DATA_WIFI_NOCONNECT:
      case _DATA_AP_CONNECTED:
        // An AP association also drops the stored connection; a wait with acceptAp needs only the
        // code.
        g_wifi.dwLastWifiCode = uint32_t(code);
        g_wifi.uScannedCount = 0;
        clearConnectedLocked();
        break;
      case _DATA_WIFI_CONNECTED:
        onConnected();
        break;
      case _DATA_WIFI_SCANNED:
        onScanned();
        break;
      default:
        break;
    }
    // Set for unhandled codes too, and with the lock still held, so a woken reader that takes the
    // lock finds the update complete.
    g_wifiIrqEvent.set();
  }
  // Includes any time spent waiting for g_wifi.lock, since start is read before the lock is taken.
  const uint32_t elapsed = GetTickCount() - start;
  if (elapsed >= kLongCallMs) sdlog_warning("%s: long time call, ticks = %u", __func__, elapsed);
}
