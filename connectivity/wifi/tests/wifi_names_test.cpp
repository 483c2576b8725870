/*
 * Checks the tables of Wi-Fi names in both directions: text to code without regard to case, and
 * code back to the lower-case name, with -1 and "unknown" for whatever has no entry.
 */
#include "connectivity/wifi/wifi_names.h"

#include <gtest/gtest.h>

TEST(WifiNames, SecurityNamesIgnoreCase)
{
  // Apart from case the match is exact: an underscore in place of the hyphen or a trailing space
  // already gives -1.
  const struct {
    const char* text;
    int index;
  } cases[] = {
      {"open", 0},     {"SHARED", 1}, {"Wpa-Psk", 2}, {"wpa-none", 3}, {"WPA", 4},  {"wpa2", 5},
      {"WPA2-PSK", 6}, {"WPA_PSK", -1}, {"wpa2 ", -1}, {"", -1},        {nullptr, -1},
  };
  for (const auto& row : cases)
    EXPECT_EQ(wifiSecurityFromString(row.text), row.index) << (row.text ? row.text : "(null)");
}

TEST(WifiNames, EncryptionNamesIgnoreCase)
{
  const struct {
    const char* text;
    int index;
  } cases[] = {{"disabled", 0}, {"WEP", 1}, {"Tkip", 2}, {"aes", 3}, {"NOT SET", -1}, {nullptr, -1}};
  for (const auto& row : cases)
    EXPECT_EQ(wifiEncryptionFromString(row.text), row.index) << (row.text ? row.text : "(null)");
}

TEST(WifiNames, CodesHaveTheirLoggedNames)
{
  // The two tables differ in length, so 4 is still a security code but already lies past the last
  // encryption.
  const struct {
    int code;
    const char* security;
    const char* encryption;
  } cases[] = {{0, "open", "disabled"}, {3, "wpa-none", "aes"}, {4, "wpa", "unknown"},
               {6, "wpa2-psk", "unknown"}, {7, "unknown", "unknown"}, {-1, "unknown", "unknown"}};
  for (const auto& row : cases) {
    EXPECT_STREQ(wifiSecurityName(row.code), row.security) << row.code;
    EXPECT_STREQ(wifiEncryptionName(row.code), row.encryption) << row.code;
  }
}
