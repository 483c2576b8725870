// The ESP8266 SDIO stream driver's interface ("ESP2:"): its control codes and the records
// that cross DeviceIoControl, in the driver's little-endian byte layouts. The driver exists
// only while the module is powered and its firmware has come up.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>

constexpr DWORD ESP_IOCTL_CONNECT = 7;                // in: EspConnectRecord
constexpr DWORD ESP_IOCTL_DISCONNECT = 8;
constexpr DWORD ESP_IOCTL_SCANSTART = 9;
constexpr DWORD ESP_IOCTL_SCANSTOP = 10;
constexpr DWORD ESP_IOCTL_GETSCANLIST = 11;           // out: count word + EspScanItem[], <= 25000 bytes
constexpr DWORD ESP_IOCTL_STARTWPS = 13;
constexpr DWORD ESP_IOCTL_GETWPS = 14;                // out: EspConnectRecord
constexpr DWORD ESP_IOCTL_GETFWVER = 32;              // out: 4-byte version
constexpr DWORD ESP_IOCTL_WAIT_FLASHDONE = 33;        // in: {8, time-out ms}; out: EspFlashStatus
constexpr DWORD ESP_IOCTL_LOG_WAIT = 35;              // in: {8, time-out ms}; out: 20 bytes
constexpr DWORD ESP_IOCTL_LOG_READ = 36;              // in: 8 bytes; out: 16-byte head + bytes
constexpr DWORD ESP_IOCTL_LOG_SET_LEVEL = 37;         // in: {16, level, 2000, 1}; out: 12 bytes
constexpr DWORD ESP_IOCTL_GET_STATS = 38;             // in: {8, argument}; out: 332 bytes
constexpr DWORD ESP_IOCTL_WAIT_RUNTIME = 39;          // in: {8, time-out ms}; out: EspRuntimeWait
constexpr DWORD ESP_IOCTL_GET_AP_STATE = 42;          // out: EspApState
constexpr DWORD ESP_IOCTL_SET_OR_QUERY_MODE = 45;     // in: 4-byte mode; out: 4-byte mode

// Module modes.
constexpr DWORD ESP_MODE_NORMAL = 1;
constexpr DWORD ESP_MODE_WPS = 2;
constexpr DWORD ESP_MODE_PROVISIONING = 3;

// Authentication modes of a scan item: 0 open, 1 WEP, 2 WPA-PSK, 3 WPA2-PSK, 4 WPA/WPA2-PSK,
// 5 WPA2-Enterprise; later firmware may report higher values.
constexpr size_t ESP_SCANLIST_BYTES = 25000;

#pragma pack(push, 1)

// ESP_IOCTL_CONNECT's input and ESP_IOCTL_GETWPS's output (103 bytes).
struct EspConnectRecord {
  uint8_t ssid[32];      // NUL-padded
  char key[64];          // NUL-terminated when shorter than 64
  uint8_t bssidRequired; // 1: join only that BSSID
  uint8_t bssid[6];
};
static_assert(sizeof(EspConnectRecord) == 103);

// One item of ESP_IOCTL_GETSCANLIST's output after its 32-bit count (42 bytes).
struct EspScanItem {
  uint8_t bssid[6];
  uint8_t ssid[32];     // not terminated
  uint8_t ssidLength;
  uint8_t unused;
  int8_t rssi;          // dBm
  uint8_t authMode;
};
static_assert(sizeof(EspScanItem) == 42);

// ESP_IOCTL_GET_AP_STATE's output (52 bytes); the caller sets size.
struct EspApState {
  uint32_t size;
  uint32_t connected;
  uint8_t ssidLength;   // 33 and above count as 32
  uint8_t reserved1;
  int8_t rssi;
  uint8_t reserved2;
  uint8_t ssid[32];
  uint8_t bssid[6];
  uint8_t reserved3[2];
};
static_assert(sizeof(EspApState) == 52);

// ESP_IOCTL_WAIT_RUNTIME's output (24 bytes).
struct EspRuntimeWait {
  uint32_t size;        // 24
  uint32_t waitResult;  // 0 when the runtime came up, 258 (WAIT_TIMEOUT) otherwise
  uint32_t error;
  uint32_t ready;       // 1 when the runtime firmware answers
  uint32_t version;     // valid when 1..0xFFFE
  uint32_t controlState;
};
static_assert(sizeof(EspRuntimeWait) == 24);

// ESP_IOCTL_WAIT_FLASHDONE's output (280 bytes); the caller sets size. A time-out of 0 only
// reports the state: flashState is 1 while the module's flash is being written.
struct EspFlashStatus {
  uint32_t size;
  uint32_t waitedMs;
  uint32_t error;
  uint32_t flashState;     // 0 configured, 1 flashing, 2 done, 3 failed
  uint32_t currentVersion;
  uint32_t targetVersion;
  char16_t errorText[128]; // NUL-terminated
};
static_assert(sizeof(EspFlashStatus) == 280);

#pragma pack(pop)

// ESP_IOCTL_GET_STATS's output: 83 unsigned 32-bit words, the first the size (332).
constexpr size_t ESP_STATS_WORDS = 83;
constexpr size_t ESP_STATS_BYTES = ESP_STATS_WORDS * 4;

// The named event the driver sets when WPS ends.
constexpr const wchar_t* ESP_WPS_EVENT_NAME = L"SOFTWARE/VOCAMOR/WIFIWPS";

// The registry key the driver, boardctl and the firmware updater share.
constexpr const wchar_t* ESP_FIRMWARE_KEY = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";
