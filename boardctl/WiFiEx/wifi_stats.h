// The driver's statistics record (83 32-bit words, the first its size) as log lines: each
// field "name=value" in the order the log shows them, at the level its kind asks for.
#pragma once

#include <cstddef>  // esp_driver.h uses size_t

#include "platform/board/wifi/esp_driver.h"

#include <cstdint>
#include <string>
#include <vector>

struct sWifiStatLine {
  int level;
  std::string text;  // "name=value"
};

// The lines of one record, in log order.
std::vector<sWifiStatLine> wifi_stats_lines(const uint32_t (&words)[ESP_STATS_WORDS]);

// "API.ESP8266: [L] text", formatted in a buffer that doubles from 256 bytes until it fits.
std::string wifi_stats_format(int level, const std::string& text);
