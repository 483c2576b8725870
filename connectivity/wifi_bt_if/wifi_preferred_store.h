// The preferred list the worker hands to the module on connect, in order of preference.
// Read and written only with g_wifiGlobalLock held.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"

#include <vector>

std::vector<WifiNetConfig>& wifiPreferredList();
