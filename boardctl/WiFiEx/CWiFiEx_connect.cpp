// Joining: the connect request, the asynchronous connect over the preferred list, the
// preferred networks found in a scan, and the disconnect.
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/WiFiEx/wifi_overlap.h"
#include "boardctl/WiFiEx/wifi_scanlist.h"
#include "boardctl/boardctl/board_paths.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kConnectTimerMs = 500;
constexpr DWORD kConnectPowerOnMs = 30000;
constexpr char kOverlapFile[] = "\\internal card\\wifi_overlap.ini";

// Limits the stored length to the size of the SSID field, so that copies, comparisons and "%.*s"
// logging stay inside the array.
size_t ssidLength(const WifiNetConfig& config)
{
  return std::min<size_t>(config.ssidLength, WIFI_SSID_MAX);
}

bool sameSsid(const WifiNetConfig& a, const WifiNetConfig& b)
{
  // The full lengths are compared first; once they are equal, the limited length of one side
  // serves for both.
  return a.ssidLength == b.ssidLength && std::memcmp(a.ssid, b.ssid, ssidLength(a)) == 0;
}

bool sameSsid(const WifiNetConfig& config, const WifiScanRecord& record)
{
  return ssidLength(config) == wifi_ssid_length(record) && std::memcmp(config.ssid, record.ssid, ssidLength(config)) == 0;
}

// The key's length up to its terminator, at most 64.
size_t keyLength(const WifiNetConfig& config)
{
  // The search stops at the end of the array, so a key that fills all 64 bytes without a
  // terminator is valid and counts as 64.
  const void* end = std::memchr(config.key, 0, sizeof config.key);
  return end == nullptr ? sizeof config.key : static_cast<size_t>(static_cast<const char*>(end) - config.key);
}

}  // namespace

// Sends the request and returns without waiting for the join; failures are only logged. The status
// is left alone, so callers set _WIFI_CONNECTING beforehand. It takes the item lock itself and
// must be called without it.
void CWiFiEx::AddToNetworkList(const WifiNetConfig& config)
{
  static const char* const kName = "CWiFiEx::AddToNetworkList";
  if (!GetFirstWirelessNetworkCard()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: wifi card not found", kName);
    return;
  }
  // The key itself is never logged, only its length.
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: %.*s security = %d, encrypt = %d, key_len = %u", kName,
       static_cast<int>(ssidLength(config)), reinterpret_cast<const char*>(config.ssid),
       static_cast<int>(config.security), static_cast<int>(config.encryption),
       static_cast<unsigned>(keyLength(config)));
  if (isWzc()) {
    wzcConnect(config);
    return;
  }
  // A scan that cannot be stopped is logged, and the connect request is still sent.
  sEspResult result = esp_ioctl(ESP_IOCTL_SCANSTOP, nullptr, 0, nullptr, 0);
  if (!result.ok()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error ESP_IOCTL_SCANSTOP error = %d", kName,
         static_cast<int>(result.error));
  }
  {
    std::lock_guard<std::mutex> guard(m_itemLock);
    // Cleared first because a shorter name would keep the tail of the old one: "lab" copied over
    // "office" would read "labice". The fields hold the wanted network from here on, before the
    // module has joined it.
    std::memset(m_connectedSsid, 0, sizeof m_connectedSsid);
    std::memcpy(m_connectedSsid, config.ssid, ssidLength(config));
    std::memcpy(m_connectedBssid, config.bssid, sizeof m_connectedBssid);
  }
  // Zeroed as a whole, so a name or key shorter than its field is followed by zeros.
  EspConnectRecord record{};
  std::memcpy(record.ssid, config.ssid, ssidLength(config));
  std::memcpy(record.key, config.key, keyLength(config));
  record.bssidRequired = config.bssidRequired;
  std::memcpy(record.bssid, config.bssid, sizeof record.bssid);
  result = esp_ioctl(ESP_IOCTL_CONNECT, &record, sizeof record, nullptr, 0);
  // Wiped as soon as the call returns and before the result is looked at, so the key leaves the
  // stack on success and on failure alike.
  std::memset(record.key, 0, sizeof record.key);
  if (!result.ok()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error ESP_IOCTL_CONNECT error = %d", kName,
         static_cast<int>(result.error));
  }
}

void CWiFiEx::Disconnect()
{
  if (!GetFirstWirelessNetworkCard()) return;
  // The join state is dropped before the request goes out. Without a card the function has already
  // returned and these flags stay as they were.
  m_bConnectPending = false;
  m_bApConnectedNotified = false;
  m_connectStart = 0;
  if (isWzc()) {
    ResetPreferredList();
  } else {
    const sEspResult result = esp_ioctl(ESP_IOCTL_DISCONNECT, nullptr, 0, nullptr, 0);
    if (!result.ok()) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error ESP_IOCTL_DISCONNECT error = %d", "CWiFiEx::Disconnect",
           static_cast<int>(result.error));
    }
  }
  // Scanning starts again even when the disconnect request failed.
  StartScan();
}

// Replaces the preferred list, then joins unless already connected. A null or empty list keeps the
// old one and tries to join with that. Despite the name it can block, for up to about 30 s of
// power-on when the module is off.
void CWiFiEx::ConnectAsync(const WifiNetConfig* items, int count)
{
  static const char* const kName = "CWiFiEx::ConnectAsync";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+ NumberOfItems = %d", kName, count);
  if (items != nullptr && count > 0) {
    // Copied before the lock is taken; networks left out of the new list are dropped when it
    // replaces the old.
    std::vector<WifiNetConfig> fresh(items, items + count);
    std::lock_guard<std::mutex> guard(m_itemLock);
    for (int i = 0; i < count; ++i) {
      WifiNetConfig& item = fresh[static_cast<size_t>(i)];
      BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: Item = %d, SSID = \"%.*s\"", kName, i,
           static_cast<int>(ssidLength(item)), reinterpret_cast<const char*>(item.ssid));
      const auto known = std::find_if(m_preferred.begin(), m_preferred.end(),
                                      [&](const WifiNetConfig& entry) { return sameSsid(entry, item); });
      if (known != m_preferred.end()) {
        // For an SSID already in the list, the old security and encryption win over the caller's
        // values, while the key and BSSID come from the new item.
        item.security = known->security;
        item.encryption = known->encryption;
      }
    }
    m_preferred = std::move(fresh);
  }
  if (GetStatus() == _WIFI_CONNECTED) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", kName);
    return;
  }
  if (GetStatus() == _WIFI_POWER_OFF && !PowerOnNormal(kConnectPowerOnMs)) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", kName);
    return;
  }
  // Refreshes the name and kind for the two tests below. The result can be ignored, since both
  // tests fail on an empty name.
  GetFirstWirelessNetworkCard();
  if (isEsp()) {
    // Works on a copy of the first entry, because AddToNetworkList takes the item lock and holding
    // it here would deadlock. Later entries are not tried on this path.
    WifiNetConfig first{};
    bool any = false;
    {
      std::lock_guard<std::mutex> guard(m_itemLock);
      if (!m_preferred.empty()) {
        first = m_preferred.front();
        any = true;
      }
    }
    if (any) {
      // Connecting before the module is asked: an address that comes at once then finds the
      // join under way and makes it a connection, which nothing here undoes.
      KillTimer();
      BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP8266 direct connect without scan", kName);
      setStatus(_WIFI_CONNECTING);
      m_bConnectPending = false;
      m_bApConnectedNotified = false;
      m_connectStart = GetTickCount();
      AddToNetworkList(first);
      std::memset(first.key, 0, sizeof first.key);
      SetTimer(kConnectTimerMs);
    }
  } else if (isWzc()) {
    FillPreferedList();
    m_bConnectPending = true;
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", kName);
}

// Works on copies of both lists, so the item lock is free while the override file is read and
// AddToNetworkList takes it. Preferred networks missing from the scan are skipped; the others are
// handed on in list order.
void CWiFiEx::FillPreferedList()
{
  static const char* const kName = "CWiFiEx::FillPreferedList";
  std::vector<WifiScanRecord> scanned;
  std::vector<WifiNetConfig> preferred;
  {
    std::lock_guard<std::mutex> guard(m_itemLock);
    scanned = m_scanList;
    preferred = m_preferred;
  }
  if (isWzc()) ResetPreferredList();
  cWifiOverlap overrides;
  // Read on each call, so a changed file takes effect the next time.
  overrides.load(board_host_path(kOverlapFile));
  for (WifiNetConfig& entry : preferred) {
    const auto record = std::find_if(scanned.begin(), scanned.end(),
                                     [&](const WifiScanRecord& scan) { return sameSsid(entry, scan); });
    if (record == scanned.end()) continue;
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: \"%.*s\" found in scan list", kName,
         static_cast<int>(ssidLength(entry)), reinterpret_cast<const char*>(entry.ssid));
    if (entry.bssidRequired == 1 && std::memcmp(entry.bssid, record->bssid, sizeof entry.bssid) != 0) {
      BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: error compare MacAddress", kName);
      continue;
    }
    // What the scan reported replaces the configured values. The overrides are applied after that
    // and therefore have the last word.
    entry.security = record->security;
    entry.encryption = record->encryption;
    overrides.apply(entry);
    // True for the first match at most: the status is _WIFI_CONNECTING afterwards, so further
    // matches do not restart the timer or the connect time.
    if (GetStatus() == _WIFI_SCANNING) {
      KillTimer();
      BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_CONNECTING", kName);
      setStatus(_WIFI_CONNECTING);
      m_bApConnectedNotified = false;
      if (isEsp()) {
        m_connectStart = GetTickCount();
        SetTimer(kConnectTimerMs);
      }
    }
    AddToNetworkList(entry);
  }
  // Wipes only the keys of this local copy; m_preferred keeps its own for later joins.
  for (WifiNetConfig& entry : preferred) std::memset(entry.key, 0, sizeof entry.key);
}
