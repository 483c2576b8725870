// A preferred Wi-Fi network as stored in books2.db, the names its security and encryption
// codes have in the log, and its form as the hardware library's 116-byte network record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PrefferedNet {
  std::string mac_address;  // BSSID text "aa:bb:cc:dd:ee:ff"
  std::string ssid;
  int32_t security = -1;    // -1 not set, 0 OPEN .. 6 WPA2_PSK
  int32_t encrypt = -1;     // -1 not set, 0 DISABLED, 1 WEP, 2 TKIP, 3 AES
  uint8_t bssid_needed = 0; // join only the access point with this BSSID
  std::string key;          // passphrase: never logged
  int64_t last_connected = 0;  // seconds since 1970 of the last save
};

// Size and field offsets of the hardware library's network record (little-endian words).
inline constexpr size_t WIFI_NET_CONFIG_SIZE = 116;
inline constexpr size_t WIFI_NET_CONFIG_BSSID = 0;
inline constexpr size_t WIFI_NET_CONFIG_BSSID_NEEDED = 6;
inline constexpr size_t WIFI_NET_CONFIG_SSID_LENGTH = 8;
inline constexpr size_t WIFI_NET_CONFIG_SSID = 12;
inline constexpr size_t WIFI_NET_CONFIG_SECURITY = 44;
inline constexpr size_t WIFI_NET_CONFIG_ENCRYPT = 48;
inline constexpr size_t WIFI_NET_CONFIG_KEY = 52;
inline constexpr size_t WIFI_NET_MAX_SSID = 32;
inline constexpr size_t WIFI_NET_MAX_KEY = 64;

// "OPEN" .. "WPA2_PSK", "NOT SET" for -1, "unknown" otherwise.
const char* wifi_security_name(int security);

// "DISABLED" .. "AES", "NOT SET" for -1, "unknown" otherwise.
const char* wifi_encrypt_name(int encrypt);
