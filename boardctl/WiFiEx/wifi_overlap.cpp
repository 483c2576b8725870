/*
 * Loads per-network overrides from an ini file into a map and patches connection entries from it.
 * load() comes first; until it succeeds, apply() changes nothing. apply() finds the groups that
 * name the entry's SSID and reads their numbers through value().
 */
#include "boardctl/WiFiEx/wifi_overlap.h"

// The file's SSIDs are bytes, compared as they stand.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kDefaultEncrypt = WIFI_ENCRYPTION_AES;
constexpr long kDefaultSecurity = WIFI_SECURITY_WPA_PSK;

std::string lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool cWifiOverlap::load(const std::string& hostPath)
{
  // Reset first, so a failed reload leaves no overrides from the earlier file.
  m_loaded = false;
  m_values.clear();
  CSimpleIniA ini(false, false, false);
  if (ini.LoadFile(hostPath.c_str()) < 0) return false;
  CSimpleIniA::TNamesDepend keys;
  ini.GetAllKeys("setting", keys);
  for (const auto& key : keys) {
    const char* text = ini.GetValue("setting", key.pItem, nullptr);
    if (text != nullptr) m_values.emplace(lower(key.pItem), text);
  }
  m_loaded = true;
  return true;
}

long cWifiOverlap::value(const std::string& key, long fallback) const
{
  const auto found = m_values.find(key);
  if (found == m_values.end()) return fallback;
  const char* text = found->second.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x3" gives 3, "010" gives 8. Text
  // without a leading number, or out of range, gives the fallback.
  const long parsed = std::strtol(text, &end, 0);
  if (end == text || errno != 0) return fallback;
  return parsed;
}

void cWifiOverlap::apply(WifiNetConfig& entry) const
{
  if (!m_loaded) return;
  const size_t length = std::min<size_t>(entry.ssidLength, WIFI_SSID_MAX);
  const std::string ssid(reinterpret_cast<const char*>(entry.ssid), length);
  // Group -1 is the set without a digit. With "home" in both ssid and ssid4, and only encrypt4=2
  // given, the entry ends with encryption 2 and the default security 2, not the first group's
  // security.
  for (int group = -1; group <= 9; ++group) {
    const std::string suffix = group < 0 ? std::string() : std::to_string(group);
    const auto named = m_values.find("ssid" + suffix);
    if (named == m_values.end() || named->second != ssid) continue;
    entry.encryption = static_cast<int32_t>(value("encrypt" + suffix, kDefaultEncrypt));
    entry.security = static_cast<int32_t>(value("security" + suffix, kDefaultSecurity));
  }
}
