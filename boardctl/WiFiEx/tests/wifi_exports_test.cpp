// The Wi-Fi exports on a simulated board brought up with user_init: power-ons of every mode
// with the registry state they leave, joining, scanning, WPS and the firmware version.
#include "boardctl/WiFiEx/tests/wifi_board_fixture.h"

#include "boardctl/WiFiEx/CWiFiEx.h"
#include "boardctl/WiFiEx/wifi_object.h"
#include "boardctl/WiFiEx/wifi_wps_test_hook.h"
#include "platform/board/wifi/esp_driver.h"
#include "platform/wince/events.h"
#include "platform/wince/waits.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr int kFirmware = 1234;

}  // namespace

TEST_F(WifiBoard, NormalPowerOnJoinsAWpa2NetworkWithTheRightKey)
{
  m_board.wifi().setNetworks({network("HomeWPA2", -48, 3, "secret123", 7), network("Other", -70, 0, "")});
  // The address comes only after the association was reported, as from a slow DHCP server.
  m_board.wifi().holdAddress(true);
  setRegistryDword(L"ForceUpdate", 1);
  setRegistryDword(L"FlashState", 3);
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  expectRuntimePrepared();
  EXPECT_EQ(registryDword(L"CurrentVersion"), std::optional<DWORD>(kFirmware));
  EXPECT_EQ(radioPin(), 1);
  EXPECT_EQ(wifi_GetStatus(), 1);
  // The address watch's first report changes nothing outside provisioning.
  ASSERT_TRUE(m_log.waitFor("regular scan suppressed for IP event"));
  EXPECT_EQ(wifi_GetStatus(), 1);

  const WifiNetConfig home = config("HomeWPA2", "secret123");
  wifi_ConnectAsync(&home, 1);
  ASSERT_TRUE(waitWifiCode(_DATA_AP_CONNECTED));
  EXPECT_EQ(wifi_GetStatus(), 4) << "connecting until the address comes";
  m_board.wifi().holdAddress(false);
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_CONNECTED));
  const std::vector<int> codes = wifiCodes();
  const auto ap = std::find(codes.begin(), codes.end(), _DATA_AP_CONNECTED);
  const auto connected = std::find(codes.begin(), codes.end(), _DATA_WIFI_CONNECTED);
  ASSERT_NE(ap, codes.end());
  EXPECT_LT(ap, connected);
  EXPECT_EQ(wifi_GetStatus(), 5);

  WifiScanRecord record{};
  char ip[17] = {};
  ASSERT_EQ(wifi_GetConnected(&record, ip), 1);
  EXPECT_EQ(ssidOf(record), "HomeWPA2");
  EXPECT_EQ(record.bssid[0], 0x02);
  EXPECT_EQ(record.bssid[5], 7);
  EXPECT_STREQ(ip, "192.168.1.23");
  // Nothing was scanned in normal mode: the module's own state answers, kind unknown.
  EXPECT_EQ(record.security, -1);
  EXPECT_EQ(record.encryption, -1);
  EXPECT_TRUE(m_log.waitFor("connected info from ESP AP state ssid_len=8"));
  // The key never reaches the log.
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.text.find("secret123"), std::string::npos) << line.text;

  wifi_PowerOff();
  EXPECT_EQ(wifi_GetStatus(), 0);
  EXPECT_EQ(radioPin(), 0);
  EXPECT_EQ(wifi_GetConnected(&record, ip), 0);
}

TEST_F(WifiBoard, AnAddressThatCameBeforeTheAddressWatchStartedIsAConnection)
{
  m_board.wifi().setNetworks({network("HomeWPA2", -48, 3, "secret123")});
  // The join and its address come long before the watch's next look for the card, as when a
  // busy host runs that thread late.
  cEsp8266Model::sTimings timings;
  timings.associateMs = 1;
  timings.addressMs = 1;
  m_board.wifi().setTimings(timings);
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  const WifiNetConfig home = config("HomeWPA2", "secret123");
  wifi_ConnectAsync(&home, 1);
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_CONNECTED));
  EXPECT_EQ(wifi_GetStatus(), 5);
  char ip[17] = {};
  WifiScanRecord record{};
  ASSERT_EQ(wifi_GetConnected(&record, ip), 1);
  EXPECT_STREQ(ip, "192.168.1.23");
}

TEST_F(WifiBoard, TheCardStaysKnownWhileAnotherThreadLooksItUp)
{
  // The address watch and the Wi-Fi thread look the card up while a join or a WPS start asks
  // whether it is the ESP8266; a lookup must never leave the card unknown on the way.
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  CWiFiEx* wifi = wifi_object();
  ASSERT_NE(wifi, nullptr);
  std::atomic<bool> done{false};
  std::thread lookups([&] {
    for (int i = 0; i < 2000; ++i) wifi->GetFirstWirelessNetworkCard();
    done = true;
  });
  size_t unknown = 0;
  size_t asked = 0;
  while (!done) {
    ++asked;
    if (wifi->cardName().empty()) ++unknown;
  }
  lookups.join();
  EXPECT_EQ(unknown, 0u) << "of " << asked;
  EXPECT_EQ(wifi->cardKind(), WIFI_CARD_ESP8266);
}

TEST_F(WifiBoard, AWrongKeyNeverConnects)
{
  m_board.wifi().setNetworks({network("HomeWPA2", -48, 3, "secret123")});
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  const WifiNetConfig wrong = config("HomeWPA2", "not-the-key");
  wifi_ConnectAsync(&wrong, 1);
  // After 25 s of trying the manager gives the join up to a scan, which normal mode forbids.
  ASSERT_TRUE(m_log.waitFor("ESP_IOCTL_SCANSTART suppressed outside provisioning"));
  const std::vector<int> codes = wifiCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), _DATA_WIFI_CONNECTED), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), _DATA_AP_CONNECTED), 0);
  EXPECT_EQ(wifi_GetStatus(), 4);
  WifiScanRecord record{};
  EXPECT_EQ(wifi_GetConnected(&record, nullptr), 0);
}

TEST_F(WifiBoard, AnAutomaticAddressIsNeverAConnection)
{
  m_board.wifi().setNetworks({network("Home", -50, 2, "secret123")});
  m_board.wifi().setJoin(cEsp8266Model::eJoinLinkLocal);
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  ASSERT_TRUE(m_log.waitFor("regular scan suppressed for IP event"));
  const WifiNetConfig home = config("Home", "secret123");
  wifi_ConnectAsync(&home, 1);
  ASSERT_TRUE(m_log.waitFor("AUTO IP DETECTED"));
  ASSERT_TRUE(m_log.waitFor("WIFI_MESSAGE_IP wparam = 1; lparam = 0"));
  ASSERT_TRUE(m_log.waitFor("regular scan suppressed for IP event", 2));
  EXPECT_NE(wifi_GetStatus(), 5);
  EXPECT_EQ(countCode(cBoardUserCalls::waitFor(0, std::chrono::milliseconds(0)), _DATA_WIFI_CONNECTED), 0u);
}

TEST_F(WifiBoard, AConnectWithoutNetworksReusesThePreviousList)
{
  m_board.wifi().setNetworks({network("Home", -50, 2, "secret123")});
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  const WifiNetConfig home = config("Home", "secret123");
  wifi_ConnectAsync(&home, 1);
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_CONNECTED));
  wifi_PowerOff();
  cBoardUserCalls::clear();
  // Powered off, the connect powers the module on itself and joins the list's first entry.
  wifi_ConnectAsync(nullptr, 0);
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_CONNECTED));
  EXPECT_EQ(m_board.wifi().associatedSsid(), "Home");
}

TEST_F(WifiBoard, ProvisioningReportsTheNetworksStrongestFirst)
{
  m_board.wifi().setNetworks({network("FirstSixty", -60, 0, "", 1), network("Strong", -40, 3, "k", 2),
                              network("SecondSixty", -60, 1, "k", 3)});
  ASSERT_EQ(wifi_PowerOnForProvisioning(), 0);
  expectRuntimePrepared();
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_SCANNED));
  std::vector<int> buffer(1 + 10 * sizeof(WifiScanRecord) / sizeof(int));
  ASSERT_EQ(wifi_GetScanList(buffer.data(), 10), 3);
  EXPECT_EQ(buffer[0], 3);
  const auto* records = reinterpret_cast<const WifiScanRecord*>(buffer.data() + 1);
  EXPECT_EQ(ssidOf(records[0]), "Strong");
  EXPECT_EQ(ssidOf(records[1]), "FirstSixty");
  EXPECT_EQ(ssidOf(records[2]), "SecondSixty");
  EXPECT_EQ(records[0].security, 6);
  EXPECT_EQ(records[2].encryption, 1);
  // A smaller array gets the total and as many records as it holds.
  std::vector<int> one(1 + sizeof(WifiScanRecord) / sizeof(int), 0);
  EXPECT_EQ(wifi_GetScanList(one.data(), 1), 3);
  EXPECT_EQ(ssidOf(*reinterpret_cast<const WifiScanRecord*>(one.data() + 1)), "Strong");
  EXPECT_EQ(wifi_GetScanList(nullptr, 0), 3);
}

TEST_F(WifiBoard, AFailedScanReadKeepsTheListAndAnEmptyOneClearsIt)
{
  m_board.wifi().setNetworks({network("A", -50, 0, ""), network("B", -55, 0, "")});
  ASSERT_EQ(wifi_PowerOnForProvisioning(), 0);
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_SCANNED));
  ASSERT_EQ(wifi_GetScanList(nullptr, 0), 2);
  m_board.wifi().setFault(cEsp8266Model::eFaultScanList, true);
  const size_t scanned = countCode(cBoardUserCalls::waitFor(0, std::chrono::milliseconds(0)), _DATA_WIFI_SCANNED);
  ASSERT_TRUE(m_log.waitFor("ESP_IOCTL_GETSCANLIST failed err="));
  ASSERT_TRUE(waitWifiCode(_DATA_WIFI_SCANNED, scanned + 1));
  EXPECT_EQ(wifi_GetScanList(nullptr, 0), 2);
  m_board.wifi().setFault(cEsp8266Model::eFaultScanList, false);
  m_board.wifi().setNetworks({});
  ASSERT_TRUE(m_log.waitFor("ESP8266 SDIO. NumberOfItems = 0"));
  EXPECT_EQ(wifi_GetScanList(nullptr, 0), 0);
}

TEST_F(WifiBoard, WpsPowerOnReportsTheRoutersAnswer)
{
  cEsp8266Model::sWpsAnswer answer;
  answer.ssid = "Router";
  answer.key = "pressed-the-button";
  answer.bssid = {1, 2, 3, 4, 5, 6};
  m_board.wifi().setWpsAnswer(answer);
  ASSERT_EQ(wifi_PowerOnForWps(), 0);
  expectRuntimePrepared();
  EXPECT_TRUE(m_log.waitFor("request power for WPS hard=320 chipPowerWasAbsent=1 wifiReq=0 btReq=0"));
  ASSERT_TRUE(waitWifiCode(_WIFI_WPS_ENABLE));
  WifiWpsConfig result;
  std::memset(&result, 0x55, sizeof result);
  wifi_GetWps(&result);
  EXPECT_STREQ(result.ssid, "Router");
  EXPECT_STREQ(result.key, "pressed-the-button");
  EXPECT_EQ(result.bssid[5], 6);
}

// Holds a new WPS thread before it takes the WPS lock until its WPS event is signalled, which,
// with the module's own end of WPS far off, only the manager's destruction does. A manager that
// signals while holding the lock and then waits for the thread never ends.
std::atomic<bool> g_wpsHookTimedOut{false};

void holdWpsThreadUntilSignalled()
{
  // Program time runs kTimeScale times faster: about 30 s.
  constexpr DWORD kBoundMs = 600000;
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, ESP_WPS_EVENT_NAME);
  if (WaitForSingleObject(event, kBoundMs) != WAIT_OBJECT_0) g_wpsHookTimedOut = true;
  CloseHandle(event);
}

// Shutting down right after a WPS start, while the WPS thread has not yet taken its first step
// (which takes the WPS lock): the shutdown ends and the library comes up again. A hang ends the
// test program with a message instead of blocking the suite.
TEST_F(WifiBoard, ShutdownRightAfterWpsStartsEnds)
{
  cEsp8266Model::sTimings timings;
  timings.wpsMs = 3600000;
  m_board.wifi().setTimings(timings);
  wifi_set_wps_thread_hook(&holdWpsThreadUntilSignalled);
  struct sHookReset {
    ~sHookReset() { wifi_set_wps_thread_hook(nullptr); }
  } hookReset;
  g_wpsHookTimedOut = false;
  constexpr int kRounds = 2;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(wifi_PowerOnForWps(), 0) << round;
    ASSERT_TRUE(m_log.waitFor("WPS thread created", static_cast<size_t>(round) + 1)) << round;
    auto ended = std::make_shared<std::promise<int>>();
    std::future<int> result = ended->get_future();
    std::thread([ended] { ended->set_value(user_deinit()); }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "round %d: the shutdown after a WPS start hangs\n", round);
      std::abort();
    }
    EXPECT_EQ(result.get(), 1) << round;
    EXPECT_FALSE(g_wpsHookTimedOut) << round;
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_NO_FATAL_FAILURE(bringUp()) << round;
  }
}

TEST_F(WifiBoard, ModesOutsideOneToFourFailAtOnce)
{
  for (int mode : {0, 5, -1}) EXPECT_EQ(wifi_PowerOnMode(mode), -3) << mode;
  EXPECT_TRUE(m_board.wifi().codes().empty());
  EXPECT_FALSE(m_board.wifi().powered());
  EXPECT_EQ(wifi_GetStatus(), 0);
}

TEST_F(WifiBoard, ProgrammingPowerOnFromColdClearsTheStaleFlashState)
{
  setRegistryDword(L"FlashState", 3);
  setRegistryDword(L"CurrentVersion", 77);
  ASSERT_EQ(wifi_PowerOnMode(4), 0);
  EXPECT_EQ(registryDword(L"FlashState"), std::optional<DWORD>(0));
  EXPECT_EQ(registryText(L"FlashError"), std::optional<std::wstring>(L""));
  EXPECT_EQ(registryDword(L"CurrentVersion"), std::optional<DWORD>(77));
  EXPECT_TRUE(m_log.waitFor("firmware-programming power-on complete, wait is owned by update_wifi_driver"));
  EXPECT_EQ(wifi_GetStatus(), 1);
  EXPECT_EQ(radioPin(), 1);
}

TEST_F(WifiBoard, AFailedPowerOnIsTriedTwiceAndForgetsTheCachedVersion)
{
  setRegistryDword(L"CurrentVersion", kFirmware);
  m_board.wifi().setFault(cEsp8266Model::eFaultRuntimeNotReady, true);
  EXPECT_EQ(wifi_PowerOn(), -3);
  EXPECT_TRUE(m_log.waitFor("runtime firmware wait failed", 2));
  EXPECT_TRUE(m_log.waitFor("wifi_PowerOn- return -3"));
  EXPECT_EQ(m_log.count("runtime firmware wait failed"), 2u);
  EXPECT_FALSE(registryDword(L"CurrentVersion").has_value());
  EXPECT_EQ(wifi_GetStatus(), 0);
}

TEST_F(WifiBoard, PowerOnDuringAFlashGivesNoVersionAndKeepsTheCache)
{
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  setRegistryDword(L"CurrentVersion", 777);
  m_board.wifi().setFlashActive(true);
  EXPECT_EQ(wifi_PowerOn(), 0);
  EXPECT_EQ(registryDword(L"CurrentVersion"), std::optional<DWORD>(777));
  m_board.wifi().setFlashActive(false);
}

TEST_F(WifiBoard, PowerOffWaitsForAFlashToEnd)
{
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  m_board.wifi().setFlashActive(true);
  std::thread off([] { wifi_PowerOff(); });
  ASSERT_TRUE(m_log.waitFor("Flash active, wait"));
  EXPECT_EQ(m_log.count("change status to _WIFI_POWER_OFF"), 1u);
  m_board.wifi().setFlashActive(false);
  off.join();
  EXPECT_TRUE(m_log.waitFor("Flash completed"));
  EXPECT_EQ(wifi_GetStatus(), 0);
  EXPECT_EQ(radioPin(), 0);
}

TEST_F(WifiBoard, PowerOffDuringAnEndlessFlashGivesUpAndKeepsThePowerPin)
{
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  m_board.wifi().setFlashActive(true);
  // 240 s of program time pass quickly.
  clock_set_time_scale(2000);
  wifi_PowerOff();
  clock_set_time_scale(kTimeScale);
  EXPECT_TRUE(m_log.waitFor("flash active wait timeout 240000 ms"));
  EXPECT_TRUE(m_log.waitFor("Flash active, skip ResetHardware"));
  EXPECT_TRUE(m_log.waitFor("flash is still active, keep ESP8266 power on"));
  EXPECT_EQ(radioPin(), 1);
  m_board.wifi().setFlashActive(false);
}

TEST_F(WifiBoard, FirmwareVersionFromTheCacheOrTheChip)
{
  setRegistryDword(L"CurrentVersion", 1234);
  int version = 0;
  int flags = 0;
  char error[64] = "stale";
  ASSERT_EQ(wifi_GetEsp8266FirmwareVersion(&version, &flags, error, sizeof error, 0), 1);
  EXPECT_EQ(version, 1234);
  EXPECT_EQ(flags, 1);
  EXPECT_STREQ(error, "");
  EXPECT_TRUE(m_board.wifi().codes().empty());

  // Live with the module off: powered on for the query and off again, cache written.
  m_board.wifi().setFirmwareVersion(1300);
  ASSERT_EQ(wifi_GetEsp8266FirmwareVersion(&version, &flags, error, sizeof error, 1), 1);
  EXPECT_EQ(version, 1300);
  EXPECT_EQ(flags, 8 + 2 + 32 + 16);
  EXPECT_EQ(registryDword(L"CurrentVersion"), std::optional<DWORD>(1300));
  EXPECT_EQ(wifi_GetStatus(), 0);
  EXPECT_EQ(radioPin(), 0);

  // With Wi-Fi requested the cache answers with flag 4, and a live query leaves the power on.
  ASSERT_EQ(wifi_PowerOn(), 1300);
  ASSERT_EQ(wifi_GetEsp8266FirmwareVersion(&version, &flags, error, sizeof error, 0), 1);
  EXPECT_EQ(flags, 1 + 4);
  ASSERT_EQ(wifi_GetEsp8266FirmwareVersion(&version, &flags, error, sizeof error, 1), 1);
  EXPECT_EQ(flags, 4 + 2 + 32);
  EXPECT_NE(wifi_GetStatus(), 0);

  EXPECT_EQ(wifi_GetEsp8266FirmwareVersion(nullptr, &flags, error, sizeof error, 0), 0);
  EXPECT_STREQ(error, "versionOut is NULL");
}

TEST_F(WifiBoard, LiveVersionWithoutPowerNeedsTheDriver)
{
  int version = 5;
  int flags = 5;
  char error[8] = "stale";
  setRegistryDword(L"CurrentVersion", 1234);
  EXPECT_EQ(wifi_reg_from_chip_ver(&version, &flags, error, sizeof error), 0);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(flags, 0);
  // The text is cut to the caller's buffer and terminated.
  EXPECT_STREQ(error, "live fi");
  EXPECT_FALSE(registryDword(L"CurrentVersion").has_value());

  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  char room[64] = {};
  ASSERT_EQ(wifi_reg_from_chip_ver(&version, &flags, room, sizeof room), 1);
  EXPECT_EQ(version, kFirmware);
  EXPECT_EQ(flags, 34);
}

TEST_F(WifiBoard, StatisticsAreLoggedFieldByField)
{
  wifi_EspLogDumpStatsOnce(0);
  ASSERT_TRUE(m_log.waitFor("ESP_IOCTL_GET_STATS open failed: 2"));
  ASSERT_EQ(wifi_PowerOn(), kFirmware);
  wifi_EspLogDumpStatsOnce(1);
  ASSERT_TRUE(m_log.waitFor("API.ESP8266: [I] === ESP8288 stats begin ==="));
  ASSERT_TRUE(m_log.waitFor("API.ESP8266: [I] chip_host_idle_max_ms="));
  EXPECT_EQ(m_log.count("API.ESP8266: [I] drv_stats_version="), 1u);
}
