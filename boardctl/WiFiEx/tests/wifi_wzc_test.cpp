// The WZC path on a managed interface of the stand-in: scans through "UIO1:", joins through
// the preferred networks, and the event log.
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/bus/board_gpio.h"
#include "boardctl/log/boardlog.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/clock/clock.h"
#include "platform/iphlp/iphlpapi.h"
#include "platform/wzc/ndisuio.h"
#include "platform/wzc/wzc_events.h"
#include "platform/wzc/wzcapi.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs the whole card object against simulated WZC, NDISUIO and adapter interfaces that share this
// one name. A scan is started and collected by calling the timer step directly; its results then
// supply the security for the entries put into the preferred networks. The simulated state belongs
// to the process, so setup resets it before adding the interface and teardown resets it again.
// Results are checked in that state, in the object's status and in the captured log.
const std::wstring kCard = L"WLAN1";

class WifiWzc : public testing::Test {
protected:
  void SetUp() override
  {
    // A managed card never leaves, so every power-off waits its ten lookups.
    clock_set_time_scale(200);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    wzc_reset();
    iphlp_reset();
    ASSERT_TRUE(gpio_handle_open());
    wzc_add_interface(kCard);
    const std::vector<uint8_t> rsn = {48, 20, 1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 4,
                                      1,  0,  0x00, 0x0F, 0xAC, 2, 0, 0};
    // The stronger network, Cafe at -40, is listed second, so a sorted result can be told from the
    // driver's order. Only Office carries the privacy bit and the security element.
    ndisuio_set_networks(kCard, {{{1, 2, 3, 4, 5, 6}, "Office", -55, 0x10, rsn}, {{7, 7, 7, 7, 7, 7}, "Cafe", -40, 0, {}}},
                         -61);
  }

  void TearDown() override
  {
    // The object goes first, while the simulated interfaces and the GPIO handle it may use are
    // still there.
    m_wifi.reset();
    wzc_reset();
    iphlp_reset();
    gpio_handle_close();
  }

  // Security and encryption stay 0 here; a test that needs a particular key form sets encryption
  // itself.
  static WifiNetConfig config(const std::string& ssid, const char* key)
  {
    WifiNetConfig entry{};
    entry.ssidLength = static_cast<uint32_t>(ssid.size());
    std::memcpy(entry.ssid, ssid.data(), ssid.size());
    std::strncpy(entry.key, key, sizeof entry.key);
    return entry;
  }

  cTempDeviceRoot m_root;
  cBoardBus m_bus;
  cBoardLogCapture m_log;
  // Declared last, so it is built after the root, the bus and the log capture, but still before
  // SetUp runs.
  std::unique_ptr<CWiFiEx> m_wifi = std::make_unique<CWiFiEx>(nullptr);
};

}  // namespace

TEST_F(WifiWzc, AManagedInterfaceIsTheCard)
{
  ASSERT_TRUE(m_wifi->GetFirstWirelessNetworkCard());
  EXPECT_EQ(m_wifi->cardName(), kCard);
  EXPECT_EQ(m_wifi->cardKind(), 1);
  // The second lookup must also clear the name the first one found, not just return false.
  wzc_fail_enum(0x57);
  EXPECT_FALSE(m_wifi->GetFirstWirelessNetworkCard());
  EXPECT_TRUE(m_wifi->cardName().empty());
  EXPECT_TRUE(m_log.waitFor("WZCEnumInterfaces() error 0x00000057"));
}

TEST_F(WifiWzc, ScansThroughNdisuioAndJoinsThroughThePreferredNetworks)
{
  m_wifi->StartScan();
  EXPECT_EQ(ndisuio_scan_count(kCard), 1u);
  EXPECT_EQ(m_wifi->GetStatus(), 2u);
  m_wifi->ScanTimer();
  EXPECT_TRUE(m_log.waitFor("CWiFiEx::ScanTimer: NumberOfItems = 2"));
  // The list starts with one int for the count, then the records; this leaves room for four. A
  // vector of int also keeps the records aligned to int.
  std::vector<int> buffer(1 + 4 * sizeof(WifiScanRecord) / sizeof(int));
  ASSERT_EQ(m_wifi->GetScanList(buffer.data(), 4), 2);
  const auto* records = reinterpret_cast<const WifiScanRecord*>(buffer.data() + 1);
  // Strongest first: Cafe at -40 comes before Office at -55.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].ssid), records[0].ssidLength), "Cafe");
  EXPECT_EQ(records[1].security, 6);
  EXPECT_EQ(records[1].encryption, 3);
  // The open network on a card of kind 1 counts as WPA2-PSK.
  EXPECT_EQ(records[0].security, 6);

  // The preferred network found in the scan becomes WZC's first preferred network.
  const WifiNetConfig office = config("Office", "office-passphrase");
  m_wifi->ConnectAsync(&office, 1);
  const auto preferred = wzc_preferred_networks(kCard);
  ASSERT_EQ(preferred.size(), 1u);
  // The config passed in has both codes 0, so the WPA2-PSK and encryption values here come from
  // the scan.
  EXPECT_EQ(preferred[0].AuthenticationMode, static_cast<DWORD>(Ndis802_11AuthModeWPA2PSK));
  EXPECT_EQ(preferred[0].Privacy, static_cast<DWORD>(Ndis802_11Encryption3Enabled));
  // The key stored is the derived 32-byte PSK, not the 17 characters of the passphrase.
  EXPECT_EQ(preferred[0].KeyLength, 32u);
  EXPECT_EQ(m_wifi->GetStatus(), 4u);
  // The passphrase must not show up in any line logged so far.
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.text.find("office-passphrase"), std::string::npos);

  m_wifi->Disconnect();
  EXPECT_TRUE(wzc_preferred_networks(kCard).empty());
  EXPECT_TRUE(m_log.waitFor("now, WZC resets [Preferred Networks]"));
}

TEST_F(WifiWzc, ABadKeyIsRefusedAndAKnownNetworkNotAddedTwice)
{
  m_wifi->StartScan();
  m_wifi->ScanTimer();
  // With encryption 1 the key is written as an index, a slash and the value. Index 9 is out of
  // range, so nothing may be added.
  WifiNetConfig wep = config("Office", "9/abcde");
  wep.encryption = 1;
  m_wifi->AddToNetworkList(wep);
  EXPECT_TRUE(m_log.waitFor("invalid key index"));
  EXPECT_TRUE(wzc_preferred_networks(kCard).empty());
  wep = config("Office", "2/abcde");
  wep.encryption = 1;
  m_wifi->AddToNetworkList(wep);
  // The same entry again: it is recognised and logged, and the list stays at one.
  m_wifi->AddToNetworkList(wep);
  EXPECT_EQ(wzc_preferred_networks(kCard).size(), 1u);
  EXPECT_TRUE(m_log.waitFor("Is already in the [Preferred Networks] list"));
  wzc_fail_interface_calls(0x1F);
  // The status 0x1F set above must appear in the log as the result of the interface query.
  m_wifi->AddToNetworkList(config("Cafe", ""));
  EXPECT_TRUE(m_log.waitFor("WZCQueryInterfaceEx: error dwStatus=0x1F"));
}

TEST_F(WifiWzc, EventsAreLoggedByTheirCode)
{
  WZC_EVENT_RECORD event{};
  event.code = 3;
  std::strcpy(event.ssid, "Office");
  const uint8_t bssid[6] = {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5};
  std::memcpy(event.bssid, bssid, 6);
  const char16_t name[] = u"WLAN1";
  // The size includes the terminating zero, which ends the name in the record.
  std::memcpy(event.interfaceName, name, sizeof name);
  // The thread opens the queue as it starts; post until it is there.
  for (int i = 0; i < 200 && !wzc_post_event(event); ++i) Sleep(10);
  // Fatal on failure, since the events below need the queue to be open already.
  ASSERT_TRUE(m_log.waitFor("[WLAN1 - Office] Associated. AP [a0-b1-c2-d3-e4-f5]"));
  // An unlisted code is logged in hexadecimal: 77 is 0x4d.
  event.code = 77;
  ASSERT_TRUE(wzc_post_event(event));
  EXPECT_TRUE(m_log.waitFor("Unknown event [0x4d]"));
  // The SSID and BSSID are still filled in from before, yet this code's line names only the
  // interface.
  event.code = -1;
  ASSERT_TRUE(wzc_post_event(event));
  EXPECT_TRUE(m_log.waitFor("ZeroConfig Started on [WLAN1]"));
}
