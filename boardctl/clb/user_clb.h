// The contract of the user callback through which boardctl reports to the application:
// operation codes and the data words they carry, called on the thread "boardctl:ht_clb".
#pragma once

// The application's callback: one call at a time, in the order events happened.
using USER_CLB = void (*)(int operation, int data);

constexpr int _OPERATION_KBD = 2;     // the microcontroller's 16-bit key word
constexpr int _OPERATION_WIFI = 3;    // one of the Wi-Fi data codes below
constexpr int _OPERATION_PWR = 4;     // the whole power status word
constexpr int _OPERATION_ALARM = 5;   // 0
constexpr int _OPERATION_DEVICE = 6;  // device code, bit 31 set on arrival
constexpr int _OPERATION_JACK = 7;    // 1..4 headphones and line-in plugged or unplugged

constexpr int _WIFI_WPS_ENABLE = 6;
constexpr int _DATA_WIFI_NOCONNECT = 768;
constexpr int _DATA_WIFI_CONNECTED = 769;
constexpr int _DATA_WIFI_SCANNED = 770;
constexpr int _DATA_AP_CONNECTED = 771;
