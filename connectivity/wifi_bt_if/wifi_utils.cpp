// Small text helpers of the Wi-Fi layer: MAC texts both ways and SSIDs of records.
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include "app/settings/PrefferedNet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string wifiFormatMac(const uint8_t bssid[6])
{
  // Six pairs of digits, five colons and the terminator: 12 + 5 + 1 = 18.
  char text[18];
  std::snprintf(text, sizeof text, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", bssid[0], bssid[1], bssid[2], bssid[3],
                bssid[4], bssid[5]);
  return text;
}

bool wifiParseBssid(WifiNetConfig& config, const PrefferedNet& net)
{
  unsigned fields[6] = {};
  const int read = std::sscanf(net.mac_address.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &fields[0], &fields[1],
                               &fields[2], &fields[3], &fields[4], &fields[5]);
  const bool anySet = std::any_of(std::begin(fields), std::end(fields), [](unsigned b) { return b != 0; });
  // sscanf stops at the first field that does not match, so "00:11:22" gives 3 and fails;
  // "00:00:00:00:00:00" gives 6 but is refused because no field is set. "00:11:22:33:44:55"
  // passes, as one non-zero field is enough.
  if (read != 6 || !anySet) {
    std::memset(config.bssid, 0, sizeof config.bssid);
    return false;
  }
  for (int i = 0; i < 6; ++i) config.bssid[i] = static_cast<uint8_t>(fields[i]);
  return true;
}

std::string wifiSsidText(const uint8_t* ssid, uint32_t length)
{
  return std::string(reinterpret_cast<const char*>(ssid), std::min<uint32_t>(length, WIFI_SSID_MAX));
}
