// The settings that the export writes and the import accepts: key, description and the
// export's own default, in file order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct KnownSetting {
  const char* key;          // 8-bit key of the settings table
  const char* description;  // Windows-1251
  int32_t defaultValue;     // written as the `default` attribute and for a setting never stored
};

inline constexpr size_t KNOWN_SETTINGS_COUNT = 44;

extern const std::array<KnownSetting, KNOWN_SETTINGS_COUNT> g_knownSettings;
