// Saving the network of a Wi-Fi tag: what is stored, what is said, what the Wi-Fi worker is
// handed, and the tags that save nothing.
#include "connectivity/nfctags/tests/nfc_tag_fixture.h"

#include "connectivity/wifi_bt_if/wifi_preferred_store.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include <mutex>

using namespace nfc_tag_test;

namespace {

class NfcTagWifi : public cNfcTagTest {
protected:
  // Uses EXPECT rather than ASSERT because a fatal check cannot stand in a function that returns a
  // value.
  std::vector<PrefferedNet> stored()
  {
    std::vector<PrefferedNet> nets;
    EXPECT_TRUE(settings().readPrefferedNets(nets));
    return nets;
  }

  static std::vector<WifiNetConfig> workerList()
  {
    // The returned vector is built before the lock is released, so the caller can use it without
    // holding the lock.
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    return wifiPreferredList();
  }
};

// Only the SSID and the key vary; the types are fixed, so a case differs just in the lengths it
// tries.
tBytes wifiTag(const std::string& ssid, const std::string& key)
{
  return ndef_message({ndef_wifi_record(ssid, kWscAuthWpa2Personal, kWscEncryptionAes, key)});
}

}  // namespace

TEST_F(NfcTagWifi, TheNetworkIsStoredWithoutBssidSaidAndHandedToTheWorker)
{
  settings().cleanPrefferedNets();
  present(wifiTag("Home", "secret123"));
  nfcSaveWifiNetwork();
  EXPECT_EQ(heard(), (Ids{"NETWORK_SAVED", "text:Home"}));

  const std::vector<PrefferedNet> nets = stored();
  // Fatal, since with an empty list the reads of nets[0] below would go past its end.
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0].ssid, "Home");
  EXPECT_EQ(nets[0].key, "secret123");
  // The tag names WPA2 and AES, yet both types are stored as -1: what the tag says of them is not
  // kept.
  EXPECT_EQ(nets[0].security, -1);
  EXPECT_EQ(nets[0].encrypt, -1);
  EXPECT_EQ(nets[0].bssid_needed, 0);

  const std::vector<WifiNetConfig> list = workerList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(wifiSsidText(list[0].ssid, list[0].ssidLength), "Home");
  EXPECT_STREQ(list[0].key, "secret123");
  EXPECT_EQ(list[0].bssidRequired, 0);

  // The credentials went with the save, and the key never reached the log.
  nfcSaveWifiNetwork();
  EXPECT_EQ(heard(), Ids{});
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_FALSE(m_log.contains("secret123"));
}

// The limits are tried at their edges: an SSID of 32 bytes and a key of 64 pass, and one byte more
// in either is refused with an error message. A missing or empty SSID is dropped without a word.
TEST_F(NfcTagWifi, OnlyNetworksTheModuleCanHoldAreSaved)
{
  const struct {
    const char* name;
    tBytes tag;
    Ids said;
    bool saved;
  } cases[] = {
      {"SSID of 32 bytes, key of 64", wifiTag(std::string(32, 's'), std::string(64, 'k')),
       {"NETWORK_SAVED", "text:" + std::string(32, 's')}, true},
      {"SSID of 33 bytes", wifiTag(std::string(33, 's'), "key"), {"ERROR_SAVE_WIFI_NET"}, false},
      {"key of 65 bytes", wifiTag("Net", std::string(65, 'k')), {"ERROR_SAVE_WIFI_NET"}, false},
      {"no SSID", ndef_message({sNdefRecordSpec{kNdefTnfMedia, "application/vnd.wfa.wsc", {0x10, 0x27, 0x00, 0x01, 'k'}}}),
       {}, false},
      {"empty SSID", wifiTag("", "key"), {}, false},
  };
  for (const auto& c : cases) {
    // Clearing before each case makes the count of 0 or 1 that case's own result.
    settings().cleanPrefferedNets();
    present(c.tag);
    nfcSaveWifiNetwork();
    EXPECT_EQ(heard(), c.said) << c.name;
    EXPECT_EQ(stored().size(), c.saved ? 1u : 0u) << c.name;
    // Whatever the outcome, nothing is left for the next pass.
    nfcSaveWifiNetwork();
    EXPECT_EQ(heard(), Ids{}) << c.name;
  }
}
