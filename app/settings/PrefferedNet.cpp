/*
 * Maps stored codes to fixed names by table position, with separate answers for an unset and an
 * out-of-range code.
 */
#include "app/settings/PrefferedNet.h"

namespace {

const char* nameIn(const char* const* names, int count, int code)
{
  if (code == -1) return "NOT SET";
  if (code < 0 || code >= count) return "unknown";
  return names[code];
}

}  // namespace

const char* wifi_security_name(int security)
{
  static const char* const names[] = {"OPEN", "SHARED", "WPA_PSK", "WPA_NONE", "WPA", "WPA2", "WPA2_PSK"};
  // The count must equal the table's length; code 7 gives "unknown".
  return nameIn(names, 7, security);
}

const char* wifi_encrypt_name(int encrypt)
{
  static const char* const names[] = {"DISABLED", "WEP", "TKIP", "AES"};
  return nameIn(names, 4, encrypt);
}
