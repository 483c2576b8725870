// What the worker keeps of the module's notifications: the connection, the scan list, the
// WPS answer, and the preferred list read from books2.db.
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_preferred_store.h"

#include "app/settings/PrefferedNet.h"

namespace wifi_test {
namespace {

// Gives the worker notifications, directly through onWifiEvent or from the simulated module, and
// checks what can be read back afterwards. The preferred list is read under g_wifiGlobalLock and
// leaves the lock only as a size or a copy. Setting that list also acts on the module: a filled
// list leaves an off module off but makes a connecting one join again, while an empty list moves
// the worker to Scanning and powers the module on. The last two tests use plain TEST because the
// text helpers need no board.
class WifiStore : public cWifiTest {
protected:
  static size_t preferredCount()
  {
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    return wifiPreferredList().size();
  }
};

TEST_F(WifiStore, AConnectedNotificationWithoutConnectionLeavesTheCodeAtZero)
{
  // Stores a non-zero code first, so that the 0 after the next notification is a visible change.
  // The module is off and has no connection to report, so the connected code is not believed.
  onWifiEvent(_DATA_WIFI_NOCONNECT);
  EXPECT_EQ(wifiLastCode(), uint32_t(_DATA_WIFI_NOCONNECT));
  onWifiEvent(_DATA_WIFI_CONNECTED);
  EXPECT_EQ(wifiLastCode(), 0u);
  EXPECT_TRUE(m_log.contains("defer until poll"));
  WifiConnectionInfo info;
  EXPECT_FALSE(wifiGetConnectionInfo(info));
  // Every notification wakes a waiting connect.
  EXPECT_TRUE(wifiWaitEvent(0));
  // Two notifications came in but only one wait succeeds: the event is a flag that the first
  // successful wait clears, not a count.
  EXPECT_FALSE(wifiWaitEvent(0));
}

TEST_F(WifiStore, AWpsAnswerIsGivenOnce)
{
  cEsp8266Model::sWpsAnswer answer;
  answer.ssid = "RouterNet";
  answer.key = "wps-secret-key";
  answer.bssid = {0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};
  m_board.wifi().setWpsAnswer(answer);
  wifiWpsStart();
  EXPECT_EQ(wifiWorkerState(), eWifiWpsWait);
  WifiWpsConfig wps{};
  // The successful call is also the one that uses up the answer, so the polling must stop at the
  // first true and keep what it filled in.
  ASSERT_TRUE(scripted_wait_until([&] { return wifiWpsGet(wps); }));
  // strnlen stops at the end of the field, so a text that fills it without a terminating zero
  // would still be read correctly.
  EXPECT_EQ(std::string(wps.ssid, strnlen(wps.ssid, sizeof wps.ssid)), "RouterNet");
  EXPECT_EQ(std::string(wps.key, strnlen(wps.key, sizeof wps.key)), "wps-secret-key");
  EXPECT_EQ(wifiFormatMac(wps.bssid), "02:aa:bb:cc:dd:ee");
  WifiWpsConfig again{};
  EXPECT_FALSE(wifiWpsGet(again));
  EXPECT_TRUE(m_log.contains("WPS station config: ssid='RouterNet' key length 14"));
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.text.find("wps-secret-key"), std::string::npos) << line.text;
}

// The module shows 105 networks, one with the longest name and 104 numbered ones, and 100 records
// are kept. The long name uses all 32 bytes an SSID can have and must come through whole.
TEST_F(WifiStore, AScanKeepsTheFirstHundredNetworksWithTheirSsidsCut)
{
  const std::string longest(32, 'L');
  std::vector<cEsp8266Model::sNetwork> networks{network(longest, "", 1, -40)};
  for (int i = 0; i < 104; ++i) networks.push_back(network("Net" + std::to_string(i), "", uint8_t(i + 2), -70));
  m_board.wifi().setNetworks(networks);
  ASSERT_TRUE(wifiScanStart());
  ASSERT_TRUE(scripted_wait_until([] { return wifiLastCode() == _DATA_WIFI_SCANNED; }));
  std::vector<WifiScanRecord> scanned;
  wifiGetScanned(scanned);
  ASSERT_EQ(scanned.size(), 100u);
  // Searched by name, so the test does not depend on where the record stands in the list.
  const auto found = std::find_if(scanned.begin(), scanned.end(), [&](const WifiScanRecord& record) {
    return wifiSsidText(record.ssid, record.ssidLength) == longest;
  });
  EXPECT_NE(found, scanned.end());
  EXPECT_TRUE(m_log.contains("ssid=" + longest + " rssi=-40"));
}

TEST_F(WifiStore, AScanRefusedByTheUserPowersNothing)
{
  settings().setInt("enable_wifi", 0, true);
  // The question blocks wifiScanStart until a key answers it, so the scan runs on its own thread
  // while the test listens and presses Stop.
  auto scan = std::async(std::launch::async, [] { return wifiScanStart(); });
  Ids said;
  ASSERT_TRUE(scripted_wait_until([&] {
    // Each call empties the transcript, so the items are gathered across the polls.
    for (const std::string& id : spoken()) said.push_back(id);
    return !said.empty();
  }));
  EXPECT_EQ(said.front(), "WIFI_NOT_ENQ");
  key(KBD_BIT_STOP);
  ASSERT_EQ(scan.wait_for(waitBound()), std::future_status::ready);
  EXPECT_FALSE(scan.get());
  EXPECT_TRUE(m_log.contains("cancelled: Wi-Fi disabled"));
  EXPECT_FALSE(m_board.wifi().powered());
  EXPECT_EQ(settings().getInt("enable_wifi", 1), 0);
}

TEST_F(WifiStore, ThePreferredListComesFromTheTableNewestFirst)
{
  PrefferedNet older;
  older.ssid = "Older";
  older.security = 6;
  older.encrypt = 3;
  older.key = "older-key";
  older.mac_address = "02:00:00:00:00:07";
  older.bssid_needed = 1;
  older.last_connected = 100;
  // The copy keeps security and encryption; the fields set below are those in which the two
  // entries differ.
  PrefferedNet newer = older;
  newer.ssid = "Newer";
  newer.key = "newer-key";
  newer.mac_address = "";
  newer.bssid_needed = 0;
  newer.last_connected = 200;
  // The older entry is added first, so plain insertion order would put it in front. Newer leads
  // the list because its last_connected is 200 against 100.
  ASSERT_TRUE(settings().addPrefferedNet(older, false));
  ASSERT_TRUE(settings().addPrefferedNet(newer, false));
  ASSERT_TRUE(wifiSetPrefferedListFromDb(false));
  std::vector<WifiNetConfig> list;
  {
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    // Copied under the lock, so the checks below work on a list that nobody else can change.
    list = wifiPreferredList();
  }
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(wifiSsidText(list[0].ssid, list[0].ssidLength), "Newer");
  EXPECT_EQ(wifiSsidText(list[1].ssid, list[1].ssidLength), "Older");
  EXPECT_STREQ(list[1].key, "older-key");
  // Nothing connects while the module is off.
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
}

TEST_F(WifiStore, AnEmptyTableLeavesTheWorkersListAlone)
{
  // The table is empty since the fixture's constructor cleaned it. This one entry must outlast
  // both calls: handing the empty result on would clear the list and power the module on. Only the
  // verbose call speaks.
  wifiSetPrefferedList({config("Kept", "kept-key")}, false);
  const struct {
    bool verbose;
    Ids said;
  } rows[] = {{false, {}}, {true, {"WIFI_NOPREFFERED"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.verbose);
    EXPECT_FALSE(wifiSetPrefferedListFromDb(row.verbose));
    EXPECT_EQ(preferredCount(), 1u);
    EXPECT_EQ(spoken(), row.said);
  }
  EXPECT_TRUE(m_log.contains("preffered list is empty!"));
}

TEST_F(WifiStore, ANewListReconnectsAConnectingModule)
{
  m_board.wifi().setNetworks({network("First", "first-key", 1), network("Second", "second-key", 2)});
  wifiSetPrefferedList({config("First", "first-key")}, false);
  {
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    ASSERT_EQ(wrk_changeState(eWifiConnect, eBreakStop, false, true), 0);
  }
  // The first join must be complete, or the test would not show a change from one network to the
  // other.
  ASSERT_TRUE(scripted_wait_until([&] { return m_board.wifi().associatedSsid() == "First"; }));
  wifiSetPrefferedList({config("Second", "second-key")}, false);
  EXPECT_EQ(wifiWorkerState(), eWifiConnect);
  // Leaving one network and joining the other takes a power cycle; sanitizer builds are slow.
  EXPECT_TRUE(scripted_wait_until([&] { return m_board.wifi().associatedSsid() == "Second"; }, std::chrono::seconds(60)));
}

// The module starts off, so both the new state and the power come from setting the list alone; no
// connect or scan is asked for.
TEST_F(WifiStore, AnEmptyListMovesTheWorkerToScanningPoweringTheModuleOn)
{
  wifiSetPrefferedList({}, false);
  EXPECT_EQ(preferredCount(), 0u);
  EXPECT_EQ(wifiWorkerState(), eWifiScanning);
  EXPECT_TRUE(m_board.wifi().powered());
}

TEST(WifiUtils, MacTextsBothWays)
{
  const uint8_t bssid[6] = {0x00, 0x1a, 0xff, 0x02, 0xb0, 0x0c};
  EXPECT_EQ(wifiFormatMac(bssid), "00:1a:ff:02:b0:0c");
  const struct {
    const char* text;
    bool ok;
    // One-digit groups are accepted, so "0:1:2:3:4:5" ends in 5. Refused are an address of zeros
    // only, one with five groups, an empty text and one with a digit that is not hexadecimal.
    uint8_t last;
  } rows[] = {{"00:1a:ff:02:b0:0c", true, 0x0c}, {"0:1:2:3:4:5", true, 5},   {"00:00:00:00:00:00", false, 0},
              {"00:1a:ff:02:b0", false, 0},      {"", false, 0},           {"zz:1a:ff:02:b0:0c", false, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    WifiNetConfig config{};
    // Filled with 0x77 so that a zero found afterwards was written by the parser: a refused text
    // must clear the bytes and not leave the old ones.
    std::memset(config.bssid, 0x77, sizeof config.bssid);
    PrefferedNet net;
    net.mac_address = row.text;
    EXPECT_EQ(wifiParseBssid(config, net), row.ok);
    EXPECT_EQ(config.bssid[5], row.last);
    if (!row.ok) {
      EXPECT_EQ(config.bssid[0], 0);
    }
  }
}

// The buffer holds 40 letters and no terminator, so only the length can end the text. A length of
// 5 gives 5 letters, while 0xFFFFFFFF is held to 32 and does not run on through the buffer.
TEST(WifiUtils, SsidsAreCutAtTheirLengthAndAtThirtyTwo)
{
  uint8_t ssid[40];
  std::memset(ssid, 'x', sizeof ssid);
  EXPECT_EQ(wifiSsidText(ssid, 5), "xxxxx");
  EXPECT_EQ(wifiSsidText(ssid, 32).size(), 32u);
  EXPECT_EQ(wifiSsidText(ssid, 0xFFFFFFFF).size(), 32u);
}

}  // namespace
}  // namespace wifi_test
