// Per-network overrides of security and encryption from "\internal card\wifi_overlap.ini",
// section "setting": "SSID", "encrypt", "security" and the same names followed by one digit
// 0..9. An entry whose SSID equals a "SSID" value takes that group's values (encrypt 3 and
// security 2 where missing); later digits win.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"

#include <map>
#include <string>

class cWifiOverlap {
public:
  // Reads the file at the host path; false (no overrides) when it cannot be loaded.
  bool load(const std::string& hostPath);
  bool loaded() const { return m_loaded; }
  // Applies the overrides that name the entry's SSID.
  void apply(WifiNetConfig& entry) const;

private:
  long value(const std::string& key, long fallback) const;

  bool m_loaded = false;
  std::map<std::string, std::string> m_values;  // keys in lower case
};
