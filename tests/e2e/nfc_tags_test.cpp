// Tags presented to the device in standby: a text tag is read aloud, and a Wi-Fi tag stores
// its network (without binding it to one access point) and says so with the network's name;
// the next connection joins it.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

// Waits until the simulator's Wi-Fi status holds `text`; the last status otherwise.
std::string waitWifiStatus(cVocamorProcess& vocamor, const std::string& text)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (;;) {
    const std::string status = vocamor.control.command("wifi status");
    if (status.find(text) != std::string::npos || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(NfcTags, ATextTagIsReadAloudInStandby)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_EQ(vocamor.control.command("nfc text Книга на полке у окна").substr(0, 2), "OK");
  EXPECT_NE(vocamor.spoken("Книга на полке у окна"), "");
  ASSERT_EQ(vocamor.control.command("nfc remove").substr(0, 2), "OK");
}

TEST(NfcTags, AWifiTagStoresItsNetworkSaysItsNameAndTheNextConnectionJoinsIt)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_EQ(vocamor.control.command("wifi show Kitchen auth=wpa2 key=TagKey2024 rssi=-50"), "OK shown Kitchen");
  ASSERT_EQ(vocamor.control.command("nfc wifi wpa2 aes TagKey2024 Kitchen").substr(0, 2), "OK");
  const std::string saved = vocamor.spoken("MSGID_NETWORK_SAVED");
  ASSERT_NE(saved, "");
  EXPECT_NE(vocamor.spoken("Kitchen"), "") << "the network's name follows";

  const std::optional<std::string> stored =
      vocamor.query("SELECT ssid, key, bssid_needed FROM wifi_preffered WHERE ssid = 'Kitchen'");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->substr(0, stored->find('|', stored->find('|') + 1)), "Kitchen|TagKey2024");
  EXPECT_EQ(stored->find("|1"), std::string::npos) << "no access point is bound: " << *stored;

  // The next user of the network, the connection check of the network menu, joins it.
  for (const auto& [key, item] : {std::pair{"function+jumprepeat", "MSGID_NETWORK_CFGS"},
                                  std::pair{"right", "MSGID_ROUTER_STATE"}, std::pair{"up", "MSGID_WIFI_QUERY"}}) {
    ASSERT_TRUE(vocamor.tap(key));
    ASSERT_NE(vocamor.spoken(item), "") << key;
  }
  ASSERT_TRUE(vocamor.tap("play"));
  const std::string status = waitWifiStatus(vocamor, "associated=Kitchen");
  EXPECT_NE(status.find("associated=Kitchen"), std::string::npos) << status;
}

}  // namespace
