// The per-network overrides of "\internal card\wifi_overlap.ini".
#include "boardctl/WiFiEx/wifi_overlap.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

WifiNetConfig network(const std::string& ssid)
{
  WifiNetConfig config{};
  config.ssidLength = static_cast<uint32_t>(ssid.size());
  std::memcpy(config.ssid, ssid.data(), ssid.size());
  config.security = 6;
  config.encryption = 3;
  return config;
}

}  // namespace

TEST(WifiOverlap, GroupsNamingTheNetworkOverrideItsCodes)
{
  cTempDeviceRoot root;
  struct {
    const char* file;
    const char* ssid;
    int32_t security;
    int32_t encryption;
  } const rows[] = {
      // The plain group, then a digit group without its own "encrypt3": defaults fill in.
      {"[setting]\nSSID=Home\nencrypt=1\nsecurity=1\n", "Home", 1, 1},
      {"[setting]\nSSID3=Office\nsecurity3=0\n", "Office", 0, 3},
      {"[setting]\nSSID3=Office\nencrypt3=2\n", "Office", 2, 2},
      // A value that merely begins with the SSID names another network.
      {"[setting]\nSSID=HomeNet\nencrypt=1\nsecurity=1\n", "Home", 6, 3},
      {"[setting]\nSSID=Home\nencrypt=1\nsecurity=1\n", "HomeNet", 6, 3},
      // Later digits win over earlier ones and over the plain group.
      {"[setting]\nSSID=Cafe\nencrypt=1\nSSID2=Cafe\nencrypt2=0\nsecurity2=0\nSSID7=Cafe\nencrypt7=2\nsecurity7=4\n",
       "Cafe", 4, 2},
      // Another section, or an unreadable number, leaves the codes or takes the default.
      {"[other]\nSSID=Home\nencrypt=1\n", "Home", 6, 3},
      {"[setting]\nSSID=Home\nencrypt=many\nsecurity=5\n", "Home", 5, 3},
  };
  for (const auto& row : rows) {
    const std::string path = root.writeFile("/Internal Card/wifi_overlap.ini", row.file);
    cWifiOverlap overlap;
    ASSERT_TRUE(overlap.load(path));
    WifiNetConfig entry = network(row.ssid);
    overlap.apply(entry);
    EXPECT_EQ(entry.security, row.security) << row.file;
    EXPECT_EQ(entry.encryption, row.encryption) << row.file;
  }
}

TEST(WifiOverlap, AMissingFileMeansNoOverrides)
{
  cTempDeviceRoot root;
  cWifiOverlap overlap;
  EXPECT_FALSE(overlap.load(root.hostPath("/Internal Card/wifi_overlap.ini")));
  WifiNetConfig entry = network("Home");
  overlap.apply(entry);
  EXPECT_EQ(entry.security, 6);
  EXPECT_EQ(entry.encryption, 3);
}
