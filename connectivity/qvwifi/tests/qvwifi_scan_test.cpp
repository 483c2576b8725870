// The scan list and the joins: the list's order and what known networks bring, Stop during
// the scan wait, an empty password, and the one retry of a WPS run without a network.
#include "connectivity/qvwifi/qvwifi_hooks.h"
#include "connectivity/qvwifi/qvwifi_scan.h"
#include "connectivity/qvwifi/tests/bssid_hook.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "testsupport/cTranscriptReader.h"

#include <cstring>

using namespace wifi_test;

namespace {

// The defaults agree with those of stored(): security 6, encryption 3 and an address ending in 01.
// A test therefore names only the values that are meant to differ.
WifiScanRecord record(const std::string& ssid, int rssi, int security = 6, int encryption = 3, uint8_t last = 1)
{
  WifiScanRecord entry{};
  const uint8_t bssid[6] = {0x02, 0x11, 0x22, 0x33, 0x44, last};
  std::memcpy(entry.bssid, bssid, sizeof bssid);
  entry.ssidLength = static_cast<uint32_t>(ssid.size());
  // The name is copied without a terminator and ssidLength carries its size in bytes, so the text
  // must fit the record's ssid array.
  std::memcpy(entry.ssid, ssid.data(), ssid.size());
  entry.rssi = rssi;
  entry.security = security;
  entry.encryption = encryption;
  return entry;
}

// bssidNeeded becomes the 1 or 0 that the settings keep; last_connected stays at its default.
PrefferedNet stored(const std::string& ssid, const std::string& key, int security = 6, int encrypt = 3,
                    const std::string& mac = "02:11:22:33:44:01", bool bssidNeeded = true)
{
  PrefferedNet net;
  net.ssid = ssid;
  net.key = key;
  net.security = security;
  net.encrypt = encrypt;
  net.mac_address = mac;
  net.bssid_needed = bssidNeeded ? 1 : 0;
  return net;
}

std::vector<std::string> ssidsOf(const std::vector<WifiScanItem>& items)
{
  std::vector<std::string> ssids;
  for (const WifiScanItem& item : items) ssids.push_back(item.ssid);
  return ssids;
}

}  // namespace

// Within both groups the signal rises: the known networks come at -90 and -45, then the others at
// -80, -60 and -40. Strong, the best signal of all, therefore ends up last.
TEST(WifiScanItems, KnownFirstThenWeakestSignalFirst)
{
  const std::vector<WifiScanItem> items = wifiScanItemsFrom(
      {record("Strong", -40), record("Weak", -80), record("HomeStrong", -45), record("HomeWeak", -90),
       record("Middle", -60)},
      {stored("HomeWeak", "a"), stored("HomeStrong", "b")});
  EXPECT_EQ(ssidsOf(items), (std::vector<std::string>{"HomeWeak", "HomeStrong", "Weak", "Middle", "Strong"}));
  EXPECT_TRUE(items[0].known);
  EXPECT_FALSE(items[2].known);
  // A network without a stored entry is bound to the access point that was scanned, and has an
  // empty key and no connection time.
  EXPECT_TRUE(items[2].bssidNeeded);
  EXPECT_EQ(items[2].key, "");
  EXPECT_EQ(items[2].mac, "02:11:22:33:44:01");
  EXPECT_EQ(items[2].lastConnected, 0);
}

// The second stored entry agrees with the scan in security, encryption and address, yet the first
// one supplies the key and the BSSID flag. The match goes by name, in stored order.
TEST(WifiScanItems, KnownNetworksKeepTheScannedValuesAndTakeTheFirstStoredKey)
{
  cLogCapture log;
  const std::vector<WifiScanItem> items = wifiScanItemsFrom(
      {record("Home", -50, 5, 2, 9)},
      {stored("Home", "first", 6, 3, "02:11:22:33:44:01", true), stored("Home", "second", 5, 2, "02:11:22:33:44:09", false)});
  ASSERT_EQ(items.size(), 1u);
  const WifiScanItem& item = items[0];
  EXPECT_TRUE(item.known);
  EXPECT_EQ(item.key, "first");
  EXPECT_TRUE(item.bssidNeeded);
  EXPECT_EQ(item.security, 5);
  EXPECT_EQ(item.encryption, 2);
  EXPECT_EQ(item.mac, "02:11:22:33:44:09");
  // Each difference from the first stored entry is logged while the scanned value stays in the
  // item: encryption 2 against 3, security 5 against 6, address 09 against 01. The key must not
  // reach the log.
  EXPECT_TRUE(log.contains("параметр encrypt (tkip) не совпадает с сохранённым (aes)"));
  EXPECT_TRUE(log.contains("параметр security (wpa2) не совпадает с сохранённым (wpa2-psk)"));
  EXPECT_TRUE(log.contains("MAC (02:11:22:33:44:09) не совпадает с сохранённым (02:11:22:33:44:01)"));
  EXPECT_FALSE(log.contains("first"));
}

namespace {

class cQvwifiScanTest : public cWifiTest {
protected:
  // The scale makes program time run faster than the host's: at 5, the scan wait of 20 s takes
  // about 4 s.
  explicit cQvwifiScanTest(unsigned timeScale = 5) : cWifiTest(timeScale)
  {
    known({"FOUND_F1", "FOUND_F2", "FOUND_F3", "NET1", "NET2", "NET3", "DONE", "WIFI_CONN_TO", "WILLBE",
           "CONFIRM_PLEASE", "WIFI_PASS_NEEDED", "PASS_ENTERED_EMP", "WPS_WARNING", "WPS_CONNECT", "WPS_PRESS_ON_ROUTER",
           "1_2", "2_2", "2_1", "3", "PERCENT_1", "PERCENT_3"});
    m_element.m_type = eMenuDynamic;
  }
  ~cQvwifiScanTest() override
  {
    cbOnExitSeekWiFis(0, nullptr, &m_element);
    // The hooks outlive a test, and an installed editText may hold a reference to a local of the
    // finished test body, so they are emptied here.
    qvwifi_hooks().install({});
  }

  // Builds the scan list on a thread, as the menu does; its result.
  std::future<int> scan()
  {
    return std::async(std::launch::async, [this] { return cbOnEnterSeekWiFis(0, nullptr, &m_element) ? 1 : 0; });
  }

  // Waits until the module has reported `count` networks, then presses Stop.
  void stopOnceScanned(size_t count)
  {
    // The count must be exactly the number of networks the test gave the module. Stop follows only
    // then, so the shortened scan has all of them to list.
    ASSERT_TRUE(scripted_wait_until([count] {
      std::vector<WifiScanRecord> scanned;
      wifiGetScanned(scanned);
      return scanned.size() == count;
    }, std::chrono::seconds(60)));
    key(KBD_BIT_STOP);
  }

  // The list of a scan that stopOnceScanned shortened; a busy host may have let the wait run
  // out first, and then the Stop left over is not the next question's answer.
  int scannedList(std::future<int>& run)
  {
    // The result comes first and the key is taken afterwards; taken earlier, it would be the very
    // Stop that is to shorten the scan.
    const int built = result(run);
    kbd_take_pending_key();
    return built;
  }

  // Gives -1 when the run is not ready in time, apart from the 1 and 0 the callbacks are turned
  // into. get() empties the future, so each run can be asked once.
  static int result(std::future<int>& run)
  {
    if (run.wait_for(waitBound()) != std::future_status::ready) return -1;
    return run.get();
  }

  MenuElement m_element;
  cBssidParserInstalled m_bssidParser;
  cTranscriptReader m_reader{m_transcript};
};

// The scan wait is 20 s of program time, here of the host's too: time enough for a busy host to
// see the module's networks and press Stop within it.
class cQvwifiScanWaitTest : public cQvwifiScanTest {
protected:
  cQvwifiScanWaitTest() : cQvwifiScanTest(1) {}
};

TEST_F(cQvwifiScanWaitTest, StopShortensTheScanWaitAndTheListIsBuilt)
{
  m_board.wifi().setNetworks({network("Cafe", "", 2, -70), network("Home", "secret123", 3, -40)});
  auto run = scan();
  ASSERT_TRUE(logged("provisioning scan started"));
  // Read before the networks are awaited, so the span checked below covers both their arrival and
  // the reaction to Stop.
  const uint32_t stopped = GetTickCount();
  stopOnceScanned(2);
  // Without Stop the wait alone takes 20 s of program time.
  ASSERT_TRUE(logged("wifiScanStop+: stop scan, keep provisioning mode until selected network is checked"));
  EXPECT_LT(GetTickCount() - stopped, 20000u);
  ASSERT_EQ(result(run), 1);
  ASSERT_NE(m_element.m_children, nullptr);
  ASSERT_NE(m_element.m_children[0], nullptr);
  ASSERT_NE(m_element.m_children[1], nullptr);
  // The null after the second child ends the list.
  EXPECT_EQ(m_element.m_children[2], nullptr);
  const Ids said = spoken();
  const Ids count = {"FOUND_F2", "2_2", "NET2"};
  const auto first = std::search(said.begin(), said.end(), count.begin(), count.end());
  ASSERT_NE(first, said.end());
  // The count is spoken twice, so the search starts again just behind the beginning of the first
  // match. The three ids differ, so the two matches cannot overlap.
  EXPECT_NE(std::search(first + 1, said.end(), count.begin(), count.end()), said.end());
  cbOnExitSeekWiFis(0, nullptr, &m_element);
  EXPECT_EQ(m_element.m_children, nullptr);
}

TEST_F(cQvwifiScanTest, AnEmptyPasswordEndsTheJoin)
{
  m_board.wifi().setNetworks({network("Home", "secret123", 3, -40)});
  auto run = scan();
  ASSERT_TRUE(logged("provisioning scan started"));
  stopOnceScanned(1);
  ASSERT_EQ(scannedList(run), 1);
  // Atomic because the hook runs during the join, which is on another thread.
  std::atomic<int> edits{0};
  QvwifiHooks hooks;
  // Stands in for the text editor and leaves the buffer untouched, which the join takes as an
  // empty password. One call is expected, so the question is not repeated.
  hooks.editText = [&edits](wchar_t*, size_t capacity) {
    EXPECT_EQ(capacity, 130u);
    ++edits;
  };
  qvwifi_hooks().install(hooks);
  // Drops the words of the scan; otherwise they alone would satisfy the check that the join said
  // something.
  spoken();
  MenuElement* home = m_element.m_children[0];
  auto join = std::async(std::launch::async, [home] { return home->m_onPressPlayButton(home->m_context, nullptr) ? 1 : 0; });
  ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_PLAY);
  ASSERT_EQ(result(join), 1);
  EXPECT_EQ(edits.load(), 1);
  const Ids said = spoken();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "PASS_ENTERED_EMP");
  // The join must end before a connection is tried and before anything is stored, although the
  // callback returns true.
  EXPECT_FALSE(m_log.contains("wifi_provisioning_connect"));
  std::vector<PrefferedNet> nets;
  ASSERT_TRUE(settings().readPrefferedNets(nets));
  EXPECT_TRUE(nets.empty());
}

TEST_F(cQvwifiScanTest, AWpsAnswerWithoutNetworkIsRetriedOnce)
{
  // A default answer carries no network. The first run fails, the module is power cycled, the
  // second run fails and the callback gives up: two failures in the log, one retry.
  m_board.wifi().setWpsAnswer(cEsp8266Model::sWpsAnswer{});
  auto run = std::async(std::launch::async, [] { return cbOnPressPlayButtonWpsConnect(0, nullptr) ? 1 : 0; });
  ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_PLAY);
  ASSERT_EQ(result(run), 1);
  EXPECT_EQ(m_log.count("WPS failed or returned empty station config"), 2u);
  EXPECT_EQ(m_log.count("WPS retry after module power cycle"), 1u);
  const Ids said = spoken();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "ERROR");
  // A failed run has to clean up as well, with the module switched off and no connector context
  // left on the stack.
  EXPECT_FALSE(m_board.wifi().powered());
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
}

TEST_F(cQvwifiScanTest, AKnownNetworkJoinsWithoutPasswordAndIsBoundToTheScannedAccessPoint)
{
  // Stored without an address and not bound to one, so that the changes checked at the end can
  // only come from the join.
  settings().addPrefferedNet(stored("Home", "secret123", 6, 3, "", false), false);
  // The third argument becomes the last byte of the access point's address, here 07.
  m_board.wifi().setNetworks({network("Home", "secret123", 7, -40)});
  auto run = scan();
  ASSERT_TRUE(logged("provisioning scan started"));
  stopOnceScanned(1);
  ASSERT_EQ(scannedList(run), 1);
  MenuElement* home = m_element.m_children[0];
  auto join = std::async(std::launch::async, [home] { return home->m_onPressPlayButton(home->m_context, nullptr) ? 1 : 0; });
  ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_PLAY);
  ASSERT_EQ(result(join), 1);
  // The connection is first proved in provisioning mode; the module is then power cycled and joins
  // again for normal use, which is why the association is checked after this.
  EXPECT_TRUE(m_log.contains("provisioning connect succeeded, power cycle for normal TCP mode"));
  EXPECT_EQ(m_board.wifi().associatedSsid(), "Home");
  std::vector<PrefferedNet> nets;
  ASSERT_TRUE(settings().readPrefferedNets(nets));
  // Still one entry: the join updates the stored network in place. Its address becomes the scanned
  // one and the binding is switched on, while the key stays as it was.
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0].mac_address, "02:11:22:33:44:07");
  EXPECT_EQ(nets[0].bssid_needed, 1);
  EXPECT_EQ(nets[0].key, "secret123");
  EXPECT_FALSE(m_log.contains("secret123"));
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
}

TEST_F(cQvwifiScanTest, AWpsAnswerIsJoinedAndStored)
{
  m_board.wifi().setNetworks({network("Router", "wps-key-1", 5, -50)});
  cEsp8266Model::sWpsAnswer answer;
  answer.ssid = "Router";
  answer.key = "wps-key-1";
  // The last byte matches the 5 given to the network above, so the answer names the access point
  // that the module can see.
  answer.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 5};
  m_board.wifi().setWpsAnswer(answer);
  auto run = std::async(std::launch::async, [] { return cbOnPressPlayButtonWpsConnect(0, nullptr) ? 1 : 0; });
  ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_PLAY);
  ASSERT_EQ(result(run), 1);
  // The log may name the network, but the key it came with must not appear there.
  EXPECT_TRUE(m_log.contains("WPS succeeded. network: Router power_cycle_required=1"));
  EXPECT_EQ(m_board.wifi().associatedSsid(), "Router");
  std::vector<PrefferedNet> nets;
  ASSERT_TRUE(settings().readPrefferedNets(nets));
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0].ssid, "Router");
  EXPECT_EQ(nets[0].key, "wps-key-1");
  // The address from the answer is stored with the network and the binding is on, as after a join
  // from the scan list.
  EXPECT_EQ(nets[0].mac_address, "02:11:22:33:44:05");
  EXPECT_EQ(nets[0].bssid_needed, 1);
  EXPECT_FALSE(m_log.contains("wps-key-1"));
}

}  // namespace
