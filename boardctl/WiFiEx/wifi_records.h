// The Wi-Fi records that cross boardctl's exports by value, in the byte layouts the
// application compiles against (little-endian, packed), with their security and encryption
// codes.
#pragma once

#include <cstddef>
#include <cstdint>

// Security codes of a network; -1 when unknown.
constexpr int32_t WIFI_SECURITY_UNKNOWN = -1;
constexpr int32_t WIFI_SECURITY_OPEN = 0;
constexpr int32_t WIFI_SECURITY_SHARED = 1;
constexpr int32_t WIFI_SECURITY_WPA_PSK = 2;
constexpr int32_t WIFI_SECURITY_WPA_NONE = 3;
constexpr int32_t WIFI_SECURITY_WPA = 4;
constexpr int32_t WIFI_SECURITY_WPA2 = 5;
constexpr int32_t WIFI_SECURITY_WPA2_PSK = 6;

// Encryption codes; -1 when unknown.
constexpr int32_t WIFI_ENCRYPTION_UNKNOWN = -1;
constexpr int32_t WIFI_ENCRYPTION_NONE = 0;
constexpr int32_t WIFI_ENCRYPTION_WEP = 1;
constexpr int32_t WIFI_ENCRYPTION_TKIP = 2;
constexpr int32_t WIFI_ENCRYPTION_AES = 3;

// The longest SSID a record carries.
constexpr uint32_t WIFI_SSID_MAX = 32;

#pragma pack(push, 1)

// One scan-list entry, or the connected network (60 bytes).
struct WifiScanRecord {
  uint8_t bssid[6];
  uint8_t padding[2];   // not set
  uint32_t ssidLength;  // 0..32
  uint8_t ssid[32];     // no terminator
  uint32_t privacy;     // 1 when the network is protected
  int32_t rssi;         // dBm
  int32_t security;
  int32_t encryption;
};
static_assert(sizeof(WifiScanRecord) == 60);
static_assert(offsetof(WifiScanRecord, ssidLength) == 8);
static_assert(offsetof(WifiScanRecord, privacy) == 44);
static_assert(offsetof(WifiScanRecord, encryption) == 56);

// One preferred network handed to wifi_ConnectAsync (116 bytes).
struct WifiNetConfig {
  uint8_t bssid[6];
  uint8_t bssidRequired;  // 1: connect only to this BSSID
  uint8_t padding;
  uint32_t ssidLength;
  uint8_t ssid[32];
  int32_t security;
  int32_t encryption;
  char key[64];           // NUL-terminated when shorter than 64
};
static_assert(sizeof(WifiNetConfig) == 116);
static_assert(offsetof(WifiNetConfig, ssidLength) == 8);
static_assert(offsetof(WifiNetConfig, security) == 44);
static_assert(offsetof(WifiNetConfig, key) == 52);

// What WPS brought, and the module's connect record (103 bytes).
struct WifiWpsConfig {
  char ssid[32];
  char key[64];
  uint8_t bssidRequired;
  uint8_t bssid[6];
};
static_assert(sizeof(WifiWpsConfig) == 103);
static_assert(offsetof(WifiWpsConfig, bssidRequired) == 96);

#pragma pack(pop)
