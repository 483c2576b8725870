/*
 * Translates the module driver's packed scan list into scan records and sorts them by signal.
 * Conversion keeps the driver's order, and sorting is a separate step the caller runs afterwards.
 * Lengths from the driver are clamped before use.
 */
#include "boardctl/WiFiEx/wifi_scanlist.h"

#include <cstddef>  // esp_driver.h uses size_t

#include "platform/board/wifi/esp_driver.h"

#include <algorithm>
#include <cstring>

sWifiSecurity wifi_security_of_auth_mode(uint8_t authMode)
{
  switch (authMode) {
  case 0:
    return {0, WIFI_SECURITY_OPEN, WIFI_ENCRYPTION_NONE};
  case 1:
    return {1, WIFI_SECURITY_SHARED, WIFI_ENCRYPTION_WEP};
  case 2:
    return {1, WIFI_SECURITY_WPA_PSK, WIFI_ENCRYPTION_AES};
  case 3:
  case 4:
  case 5:
    return {1, WIFI_SECURITY_WPA2_PSK, WIFI_ENCRYPTION_AES};
  default:
    // Modes of later firmware: protected, kind unknown, so a join asks for a key.
    return {1, WIFI_SECURITY_UNKNOWN, WIFI_ENCRYPTION_UNKNOWN};
  }
}

uint32_t wifi_convert_driver_scanlist(const uint8_t* bytes, size_t size, std::vector<WifiScanRecord>& records)
{
  records.clear();
  if (bytes == nullptr || size < sizeof(uint32_t)) return 0;
  uint32_t count = 0;
  std::memcpy(&count, bytes, sizeof count);
  // The count is the driver's word; the bytes returned bound what is read.
  const size_t held = (size - sizeof count) / sizeof(EspScanItem);
  // With 100 bytes and a count of 5, (100 - 4) / 42 gives 2 whole items, so 2 records are made
  // while 5 is returned. Clamping before reserve() also keeps a huge count from asking for huge
  // memory.
  const size_t taken = std::min<size_t>(count, held);
  records.reserve(taken);
  for (size_t i = 0; i < taken; ++i) {
    EspScanItem item;
    // Copied out because items start at 4 + 42 * i, which need not be aligned.
    std::memcpy(&item, bytes + sizeof count + i * sizeof item, sizeof item);
    WifiScanRecord record{};
    std::memcpy(record.bssid, item.bssid, sizeof record.bssid);
    record.ssidLength = std::min<uint32_t>(item.ssidLength, WIFI_SSID_MAX);
    // All 32 bytes are copied whatever the length, so readers must stop at ssidLength.
    std::memcpy(record.ssid, item.ssid, sizeof record.ssid);
    record.rssi = item.rssi;
    const sWifiSecurity security = wifi_security_of_auth_mode(item.authMode);
    record.privacy = security.privacy;
    record.security = security.security;
    record.encryption = security.encryption;
    records.push_back(record);
  }
  return count;
}

void wifi_sort_scanlist(std::vector<WifiScanRecord>& records)
{
  // The comparison must stay strict, as the sort requires; being stable, it leaves two entries at
  // -60 in their order, both ahead of -70.
  std::stable_sort(records.begin(), records.end(),
                   [](const WifiScanRecord& a, const WifiScanRecord& b) { return a.rssi > b.rssi; });
}

uint32_t wifi_ssid_length(const WifiScanRecord& record)
{
  return std::min<uint32_t>(record.ssidLength, WIFI_SSID_MAX);
}
