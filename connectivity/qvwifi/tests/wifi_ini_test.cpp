// The wifi.ini text: which sections are networks and in what order, the values read from
// them, the limits that skip a section, and the text written for an export.
#include "connectivity/qvwifi/wifi_ini.h"

#include "app/text/cp1251_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> sectionsOf(const WifiIniContent& content)
{
  std::vector<std::string> names;
  for (const WifiIniNetwork& entry : content.networks) names.push_back(entry.section);
  return names;
}

}  // namespace

// The section count takes in all five, while only names with a number after the prefix become
// networks. The order is that of text, not of numbers: 10 comes before 2 because the character 1
// sorts before 2.
TEST(WifiIniParse, NumberedSectionsOnlyInNameOrderIgnoringCase)
{
  const std::wstring text = L"[WIFI_NETWORK_x]\nssid=NoNumber\n"
                            L"[WIFI_NETWORK_7]\nssid=Seven\n"
                            L"[WIFI_NETWORK_2]\nssid=Two\n"
                            L"[OTHER]\nssid=Other\n"
                            L"[WIFI_NETWORK_10]\nssid=Ten\n";
  WifiIniContent content;
  ASSERT_TRUE(wifiIniParse(text, content));
  EXPECT_EQ(content.sections, 5u);
  const std::vector<std::string> expected = {"WIFI_NETWORK_10", "WIFI_NETWORK_2", "WIFI_NETWORK_7"};
  EXPECT_EQ(sectionsOf(content), expected);
}

// Blanks around the equals sign are dropped but the one inside the key stays, names of security
// and encryption match in either case, and the flag may be hexadecimal.
TEST(WifiIniParse, ValuesAndDefaults)
{
  const std::wstring text = L"[WIFI_NETWORK_0]\nssid = \u0414\u043e\u043c\nkey = pass word\nsecurity = WPA2-PSK\n"
                            L"encryption = aes\nbssid_need = 0x1\n"
                            L"[WIFI_NETWORK_1]\nssid = Bare\nsecurity = strange\n"
                            L"[WIFI_NETWORK_2]\nbssid_need = 0\n";
  WifiIniContent content;
  ASSERT_TRUE(wifiIniParse(text, content));
  ASSERT_EQ(content.networks.size(), 3u);
  const PrefferedNet& full = content.networks[0].net;
  EXPECT_EQ(full.ssid, "\xd0\x94\xd0\xbe\xd0\xbc");
  EXPECT_EQ(full.key, "pass word");
  EXPECT_EQ(full.security, 6);
  EXPECT_EQ(full.encrypt, 3);
  EXPECT_EQ(full.bssid_needed, 1);
  EXPECT_EQ(full.mac_address, "00:00:00:00:00:00");
  const PrefferedNet& bare = content.networks[1].net;
  EXPECT_EQ(bare.key, "");
  // An unknown name and a missing one both give -1, which keeps them apart from 0, the value of an
  // open network.
  EXPECT_EQ(bare.security, -1);
  EXPECT_EQ(bare.encrypt, -1);
  EXPECT_EQ(bare.bssid_needed, 0);
  // A section without an ssid is still listed, with an empty name and the taken verdict; the
  // parser leaves it to its caller.
  EXPECT_EQ(content.networks[2].net.ssid, "");
  for (const WifiIniNetwork& entry : content.networks) EXPECT_EQ(entry.verdict, eWifiIniTaken) << entry.section;
}

// Exactly 64 and 32 bytes still pass. When both values are too long, the key's verdict wins
// because it is tested first.
TEST(WifiIniParse, LongKeysAndSsidsAreMarked)
{
  const std::wstring key64(64, L'k'), key65(65, L'k'), ssid32(32, L's'), ssid33(33, L's');
  const struct {
    std::wstring ssid;
    std::wstring key;
    eWifiIniVerdict verdict;
  } cases[] = {
      {ssid32, key64, eWifiIniTaken},
      {L"Net", key65, eWifiIniLongKey},
      {ssid33, L"key", eWifiIniLongSsid},
      {ssid33, key65, eWifiIniLongKey},
      // The limits count bytes: 16 Cyrillic letters are 32 bytes, 17 are 34.
      {std::wstring(16, L'\u0416'), L"", eWifiIniTaken},
      {std::wstring(17, L'\u0416'), L"", eWifiIniLongSsid},
  };
  for (const auto& c : cases) {
    const std::wstring text = L"[WIFI_NETWORK_0]\nssid=" + c.ssid + L"\nkey=" + c.key + L"\n";
    WifiIniContent content;
    ASSERT_TRUE(wifiIniParse(text, content));
    ASSERT_EQ(content.networks.size(), 1u);
    EXPECT_EQ(content.networks[0].verdict, c.verdict) << c.ssid.size() << " " << c.key.size();
  }
}

// The open network has a key that must not be written. The third entry leaves its security at the
// default and still gets its key, so only security 0 holds a key back.
TEST(WifiIniFormat, KeysOnlyForProtectedNetworksAfterTheSignature)
{
  PrefferedNet open;
  open.ssid = "Cafe";
  open.security = 0;
  open.key = "unused";
  PrefferedNet home;
  home.ssid = "\xd0\x94\xd0\xbe\xd0\xbc";
  home.security = 6;
  home.key = "secret123";
  PrefferedNet unknown;
  unknown.ssid = "MY_WIFI";
  unknown.key = "MY_PASSWORD";
  std::string text;
  ASSERT_TRUE(wifiIniFormat({open, home, unknown}, text));
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(text.find("unused"), std::string::npos);
  const size_t homeKey = text.find("key = secret123");
  const size_t homeSsid = text.find("ssid = \xd0\x94\xd0\xbe\xd0\xbc");
  ASSERT_NE(homeKey, std::string::npos);
  ASSERT_NE(homeSsid, std::string::npos);
  // The key line is written above the ssid line within a section.
  EXPECT_LT(homeKey, homeSsid);
  EXPECT_NE(text.find("key = MY_PASSWORD"), std::string::npos);

  WifiIniContent back;
  // UTF-8 never needs more wide characters than it has bytes, so its size plus one for the
  // terminator is enough. The conversion starts 3 bytes in, behind the signature.
  std::vector<wchar_t> wide(text.size() + 1);
  utf8_to_wide(text.c_str() + 3, wide.data(), wide.size());
  ASSERT_TRUE(wifiIniParse(wide.data(), back));
  const std::vector<std::string> expected = {"WIFI_NETWORK_0", "WIFI_NETWORK_1", "WIFI_NETWORK_2"};
  EXPECT_EQ(sectionsOf(back), expected);
  // The key left out on writing reads back as an empty one.
  EXPECT_EQ(back.networks[0].net.key, "");
  EXPECT_EQ(back.networks[0].net.ssid, "Cafe");
  EXPECT_EQ(back.networks[1].net.ssid, home.ssid);
  EXPECT_EQ(back.networks[1].net.key, "secret123");
}
