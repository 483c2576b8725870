// The module driver's scan list turned into the application's scan records, and the order in
// which the application sees them: strongest first, equal signals in the driver's order.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Privacy, security and encryption of a driver authentication mode.
struct sWifiSecurity {
  uint32_t privacy;
  int32_t security;
  int32_t encryption;
};
sWifiSecurity wifi_security_of_auth_mode(uint8_t authMode);

// Converts the driver's list (a 32-bit item count, then 42-byte items) of `size` bytes into
// records, in the driver's order. Only the items the bytes hold whole are taken, whatever
// the count says. Returns the count word as the driver gave it (0 when fewer than 4 bytes).
uint32_t wifi_convert_driver_scanlist(const uint8_t* bytes, size_t size, std::vector<WifiScanRecord>& records);

// Sorts by RSSI, strongest first; equal RSSI keep their order.
void wifi_sort_scanlist(std::vector<WifiScanRecord>& records);

// The record's SSID length limited to what a record holds.
uint32_t wifi_ssid_length(const WifiScanRecord& record);
