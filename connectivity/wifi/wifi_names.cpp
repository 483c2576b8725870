/*
 * Translates between names and codes by position in two constant tables. Both text lookups share
 * one search, and both reverse lookups check the range before indexing, so any int may be passed.
 */
#include "connectivity/wifi/wifi_names.h"

#include <strings.h>

#include <iterator>

namespace {

// An entry's position is its code: inserting or reordering names would change the meaning of codes
// already in use.
constexpr const char* kSecurityNames[] = {"open", "shared", "wpa-psk", "wpa-none", "wpa", "wpa2", "wpa2-psk"};
constexpr const char* kEncryptionNames[] = {"disabled", "wep", "tkip", "aes"};

template <size_t N>
int indexOf(const char* const (&names)[N], const char* text)
{
  if (text == nullptr) return -1;
  for (size_t i = 0; i < N; ++i)
    if (strcasecmp(names[i], text) == 0) return int(i);
  return -1;
}

}  // namespace

int wifiSecurityFromString(const char* text) { return indexOf(kSecurityNames, text); }

int wifiEncryptionFromString(const char* text) { return indexOf(kEncryptionNames, text); }

const char* wifiSecurityName(int security)
{
  if (security < 0 || size_t(security) >= std::size(kSecurityNames)) return "unknown";
  return kSecurityNames[security];
}

const char* wifiEncryptionName(int encryption)
{
  if (encryption < 0 || size_t(encryption) >= std::size(kEncryptionNames)) return "unknown";
  return kEncryptionNames[encryption];
}
