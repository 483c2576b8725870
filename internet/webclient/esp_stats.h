// The Wi-Fi module driver's statistics, logged after every transfer where the driver exists.
#pragma once

#include "internet/webclient/web_log.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t ESP_IOCTL_GET_STATS = 0x26;
constexpr uint32_t ESP_STATS_WORDS = 83;

// The driver's block; word 0 is its size in bytes, set by the caller.
struct EspDriverStats {
  uint32_t words[ESP_STATS_WORDS];
};

// The lines "key=value" with their priorities, in the order they are logged.
std::vector<std::pair<int, std::string>> formatEspDriverStats(const EspDriverStats& stats);

// Asks "ESP2:" for the block (request value `request`) and logs it between the begin and end
// lines; a missing device or a refused request only logs the failure.
void logEspDriverStats(WebLogCallback log, void* logUser, uint32_t request);
