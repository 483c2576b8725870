// Upward calls of the settings store: the board kind from the hardware bridge and the MAC
// parser of the Wi-Fi layer. Those subsystems install them at start-up; until then the board
// kind reads 0 (not known yet) and no MAC text is judged, so no stored flag is changed.
#pragma once

#include <functional>
#include <string>

// What a MAC text gave: six bytes not all zero, all zero (or not six fields), or no parser.
enum eBssidParse {
  eBssidValid = 1,
  eBssidZero = 0,
  eBssidNoParser = -1,
};

struct SettingsHooks {
  // Refreshes the board's identity when needed and returns its kind (0, 1 or 2).
  std::function<int()> boardKind;
  // Parses "%2x:%2x:%2x:%2x:%2x:%2x" into six bytes; true when six fields were read and they
  // are not all zero, else the bytes are zeroed and the result is false.
  std::function<bool(const std::string& mac, unsigned char bssid[6])> parseBssid;
};

// Replaces the hooks (an empty member falls back as above); returns the previous ones.
SettingsHooks settings_hooks_install(SettingsHooks hooks);

// The board kind through the hook; 0 without one.
int settings_hook_board_kind();

// Parses a MAC text through the hook into bssid (zeroed unless eBssidValid).
eBssidParse settings_hook_parse_bssid(const std::string& mac, unsigned char bssid[6]);
