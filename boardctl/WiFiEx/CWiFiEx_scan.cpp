// Scanning: starting and stopping a scan, reading the module's list, handing it out, and the
// connected network.
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/WiFiEx/wifi_scanlist.h"
#include "boardctl/log/boardlog.h"

#include <algorithm>
#include <cstring>

// Carries a scan from request to result: a start request moves the status to _WIFI_SCANNING and
// arms the timer, the timer step reads the list into m_scanList, and callers copy that list out or
// look up the connected network in it. The steps branch on the card: the module is reached through
// esp_ioctl, a WZC card is handed to the wzc methods. m_itemLock guards m_scanList and the
// connected SSID, so a new list is first built in a local vector and then moved in under the lock.
void CWiFiEx::StartScan()
{
  static const char* const kName = "CWiFiEx::StartScan";
  if (!m_bScanAllowed) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_SCANSTART suppressed outside provisioning", kName);
    return;
  }
  if (!GetFirstWirelessNetworkCard()) return;
  if (isWzc()) {
    wzcStartScan();
    return;
  }
  m_bDriverSeen = true;
  const sEspResult result = esp_ioctl(ESP_IOCTL_SCANSTART, nullptr, 0, nullptr, 0);
  if (result.call == eEspCallNotOpened) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: error open ESP2:", kName);
    return;
  }
  if (!result.ok()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error ESP_IOCTL_SCANSTART error = %d", kName,
         static_cast<int>(result.error));
    return;
  }
  // Reached only once the driver took the request, so a failed start leaves status and timer as
  // they were. Clearing the flag lets the next join send its one "AP connected" notification
  // again.
  m_bApConnectedNotified = false;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_SCANNING", kName);
  setStatus(_WIFI_SCANNING);
  SetTimer(kScanTimerMs);
}

void CWiFiEx::StopScan()
{
  KillTimer();
  // The timer stops for either kind of card, but only the module gets a stop request. The status
  // is left alone.
  if (!isEsp()) return;
  const sEspResult result = esp_ioctl(ESP_IOCTL_SCANSTOP, nullptr, 0, nullptr, 0);
  if (result.call == eEspCallFailed) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error ESP_IOCTL_SCANSTOP error = %d", "CWiFiEx::StopScan",
         static_cast<int>(result.error));
  }
}

void CWiFiEx::ScanTimer()
{
  static const char* const kName = "CWiFiEx::ScanTimer";
  if (!GetFirstWirelessNetworkCard()) return;
  if (isWzc()) {
    wzcReadScanList();
    return;
  }
  // The buffer is reused from tick to tick, so its first four bytes are cleared to keep the head
  // of an earlier answer from passing for a new one.
  std::fill(m_scanBuffer.begin(), m_scanBuffer.begin() + 4, 0);
  const sEspResult result = esp_ioctl(ESP_IOCTL_GETSCANLIST, nullptr, 0, m_scanBuffer.data(),
                                      static_cast<DWORD>(m_scanBuffer.size()));
  if (!result.ok()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_GETSCANLIST failed err=%lu", kName,
         static_cast<unsigned long>(result.error));
    return;
  }
  // Like a failed call, an empty answer returns before m_scanList is touched, so callers keep
  // getting the last good list.
  if (result.returned == 0) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: ESP8266 SDIO. GetScanList ok but dwBytes=0", kName);
    return;
  }
  std::vector<WifiScanRecord> records;
  const size_t bytes = std::min<size_t>(result.returned, m_scanBuffer.size());
  const uint32_t count = wifi_convert_driver_scanlist(m_scanBuffer.data(), bytes, records);
  std::lock_guard<std::mutex> guard(m_itemLock);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP8266 SDIO. NumberOfItems = %d", kName, static_cast<int>(count));
  for (const WifiScanRecord& record : records) {
    // The SSID is printed with an explicit length because its bytes need not end in a zero.
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: ESP8266 SDIO.** ssid: %.*s, rssi:%d", kName,
         static_cast<int>(wifi_ssid_length(record)), reinterpret_cast<const char*>(record.ssid),
         static_cast<int>(record.rssi));
  }
  wifi_sort_scanlist(records);
  m_scanList = std::move(records);
}

// The output is an int array: out[0] takes the total and the records follow from out + 1, so it
// needs one int plus room for `max` records. With 12 networks and max = 5, out[0] and the return
// value are 12 while 5 records are copied. A null `out` only asks for the total, and a negative
// max counts as 0.
int CWiFiEx::GetScanList(int* out, int max)
{
  std::lock_guard<std::mutex> guard(m_itemLock);
  const int total = static_cast<int>(m_scanList.size());
  if (out == nullptr) return total;
  out[0] = total;
  const size_t copied = std::min<size_t>(m_scanList.size(), static_cast<size_t>(std::max(max, 0)));
  if (copied > 0) std::memcpy(out + 1, m_scanList.data(), copied * sizeof(WifiScanRecord));
  return total;
}

bool CWiFiEx::GetConnected(WifiScanRecord* record, char* ipText)
{
  static const char* const kName = "CWiFiEx::GetConnected";
  if (record == nullptr) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE pSsid == NULL", kName);
    return false;
  }
  if (GetStatus() != _WIFI_CONNECTED) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE m_wifi_status != _WIFI_CONNECTED", kName);
    return false;
  }
  if (!GetFirstWirelessNetworkCard()) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE m_WirelessCard1 == 0", kName);
    return false;
  }
  bool found = false;
  char ssid[33] = {};
  {
    std::lock_guard<std::mutex> guard(m_itemLock);
    // Copied under the lock because the message for a network that was not found is written after
    // the lock is released.
    std::memcpy(ssid, m_connectedSsid, sizeof ssid);
    const size_t length = std::strlen(m_connectedSsid);
    for (const WifiScanRecord& entry : m_scanList) {
      // Lengths are compared first, so "home" does not match "home5" by its prefix.
      if (wifi_ssid_length(entry) == length && std::memcmp(entry.ssid, m_connectedSsid, length) == 0) {
        *record = entry;
        found = true;
        break;
      }
    }
    if (ipText != nullptr) std::memcpy(ipText, m_ipText, sizeof m_ipText);
  }
  // A network absent from the last scan can still be described by the module itself. The driver is
  // asked with the lock released; a WZC card has no such second source and ends as not found.
  if (!found && isEsp()) {
    EspApState state;
    if (esp_query_ap_state(state) && state.connected != 0 && state.ssidLength != 0) {
      std::memset(record, 0, sizeof *record);
      record->ssidLength = std::min<uint32_t>(state.ssidLength, WIFI_SSID_MAX);
      std::memcpy(record->ssid, state.ssid, record->ssidLength);
      std::memcpy(record->bssid, state.bssid, sizeof record->bssid);
      record->rssi = state.rssi;
      record->privacy = 0;
      record->security = WIFI_SECURITY_UNKNOWN;
      record->encryption = WIFI_ENCRYPTION_UNKNOWN;
      BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: connected info from ESP AP state ssid_len=%u", kName,
           static_cast<unsigned>(record->ssidLength));
      found = true;
    }
  }
  if (!found) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE \"%s\" can`not find in ssid_list", kName, ssid);
    return false;
  }
  // The list entry's signal dates from the last scan, so it is read afresh here.
  if (isWzc()) wzcRefreshRssi(*record);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return TRUE", kName);
  return true;
}
