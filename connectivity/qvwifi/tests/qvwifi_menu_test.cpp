// The network menu's own items: the removal list with its confirmation, the connection query
// with and without a connection to make, what entering the menu stops, and the items the
// installation fills in.
#include "app/hooks/book_download.h"
#include "app/menus/settings_menu.h"
#include "connectivity/qvwifi/qvwifi.h"
#include "connectivity/qvwifi/tests/bssid_hook.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_preferred_store.h"
#include "testsupport/cTranscriptReader.h"

using namespace wifi_test;

namespace {

// Each test hands m_element to the menu callbacks, which build their child items into it. Handlers
// that ask a question run on a second thread, while the test thread waits for the question in the
// transcript and then presses a key.
class cQvwifiMenuTest : public cWifiTest {
protected:
  cQvwifiMenuTest()
  {
    known({"WIFI_DELETE_NET", "WIFI_REMOVE", "WILLBE", "CONFIRM_PLEASE", "NET1", "WIFI_NOPREFFERED"});
    m_element.m_type = eMenuDynamic;
  }
  // Releases the children of a test that stopped at a failed assertion. It also runs after tests
  // that have already left the list or never built one, so the exit callback has to accept an
  // element whose m_children is null.
  ~cQvwifiMenuTest() override { cbOnExitRemoveNets(0, nullptr, &m_element); }

  // An empty key stores an open network, with security and encrypt both 0; any other key stores 6
  // and 3. lastConnected decides the place in the removal list, where 2000 comes before 1000. The
  // helper returns void because ASSERT_TRUE leaves its function without a value.
  void store(const std::string& ssid, const std::string& key, int64_t lastConnected = 1000)
  {
    PrefferedNet net;
    net.last_connected = lastConnected;
    net.ssid = ssid;
    net.key = key;
    net.security = key.empty() ? 0 : 6;
    net.encrypt = key.empty() ? 0 : 3;
    ASSERT_TRUE(settings().addPrefferedNet(net, false));
  }

  // The child array ends with a null pointer, and an element without an array counts as 0.
  static size_t childCount(const MenuElement& element)
  {
    size_t count = 0;
    while (element.m_children != nullptr && element.m_children[count] != nullptr) ++count;
    return count;
  }

  // Gives -1 when the body has not finished within 60 s, so bodies return 1 or 0 for their bool
  // and a timeout cannot pass for either.
  template <typename Body>
  static int runToEnd(Body body)
  {
    auto run = std::async(std::launch::async, body);
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return -1;
    return run.get();
  }

  MenuElement m_element;
  cBssidParserInstalled m_bssidParser;
  cTranscriptReader m_reader{m_transcript};
};

TEST_F(cQvwifiMenuTest, RemovalListRemovesTheConfirmedNetwork)
{
  store("Cafe", "", 1000);
  store("Home", "secret123", 2000);
  ASSERT_TRUE(cbOnEnterRemoveNets(0, nullptr, &m_element));
  ASSERT_EQ(childCount(m_element), 2u);
  const Ids entered = heard();
  ASSERT_GE(entered.size(), 2u);
  EXPECT_EQ(entered[0], "WIFI_DELETE_NET");
  EXPECT_EQ(entered[1], "text:Home");  // newest first

  // The list is newest first, so Cafe with 1000 stands at index 1 behind Home with 2000. The same
  // item is pressed twice below, so a refusal must leave the list in place.
  MenuElement* cafe = m_element.m_children[1];
  auto refused = std::async(std::launch::async, [cafe] { return cafe->m_onPressPlayButton(cafe->m_context, nullptr); });
  // The key is pressed only once the question is in the transcript, so that it answers this
  // question.
  ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_STOP);
  ASSERT_EQ(refused.wait_for(waitBound()), std::future_status::ready);
  EXPECT_TRUE(refused.get());
  std::vector<PrefferedNet> nets;
  ASSERT_TRUE(settings().readPrefferedNets(nets));
  EXPECT_EQ(nets.size(), 2u);

  // Takes away what was said up to the refusal, so that the search below sees only the confirmed
  // removal.
  heard();
  auto confirmed = std::async(std::launch::async, [cafe] { return cafe->m_onPressPlayButton(cafe->m_context, nullptr); });
  ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_PLAY);
  ASSERT_EQ(confirmed.wait_for(waitBound()), std::future_status::ready);
  EXPECT_FALSE(confirmed.get());
  const Ids said = heard();
  const Ids removal = {"NET1", "text:Cafe"};
  // The two ids must stand next to each other, with anything before or after them.
  EXPECT_NE(std::search(said.begin(), said.end(), removal.begin(), removal.end()), said.end());
  ASSERT_TRUE(settings().readPrefferedNets(nets));
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0].ssid, "Home");
  {
    // The stored settings and the list in memory must both have lost the network. The list is read
    // under the global Wi-Fi lock, and the block gives the lock back before the test goes on.
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    ASSERT_EQ(wifiPreferredList().size(), 1u);
    EXPECT_EQ(wifiSsidText(wifiPreferredList()[0].ssid, wifiPreferredList()[0].ssidLength), "Home");
  }
  EXPECT_FALSE(m_board.wifi().powered());

  cbOnExitRemoveNets(0, nullptr, &m_element);
  EXPECT_EQ(m_element.m_children, nullptr);
}

// With nothing stored the callback still speaks the title, then the reason, and returns false
// without building a child array.
TEST_F(cQvwifiMenuTest, RemovalListWithoutNetworksIsNotEntered)
{
  EXPECT_FALSE(cbOnEnterRemoveNets(0, nullptr, &m_element));
  EXPECT_EQ(spoken(), (Ids{"WIFI_DELETE_NET", "WIFI_NOPREFFERED"}));
  EXPECT_EQ(m_element.m_children, nullptr);
}

TEST_F(cQvwifiMenuTest, ConnectionQueryConnectsFirstAndSpeaksTheConnection)
{
  m_board.wifi().setNetworks({network("Home", "secret123")});
  store("Home", "secret123");
  EXPECT_EQ(runToEnd([] { return onPressPlayButtonWifiQueryConnection(0, nullptr) ? 1 : 0; }), 1);
  EXPECT_EQ(m_board.wifi().associatedSsid(), "Home");
  const Ids said = heardUntil("SIGNAL_LEVEL");
  EXPECT_NE(std::find(said.begin(), said.end(), "SIGNAL_LEVEL"), said.end());
  // The query must take its connector context off the stack again, or the depth would stay above
  // 0.
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
  EXPECT_FALSE(m_log.contains("secret123"));

  // Connected now: the query speaks without connecting again.
  EXPECT_EQ(runToEnd([] { return onPressPlayButtonWifiQueryConnection(0, nullptr) ? 1 : 0; }), 1);
  const Ids again = heardUntil("SIGNAL_LEVEL");
  EXPECT_NE(std::find(again.begin(), again.end(), "SIGNAL_LEVEL"), again.end());
  EXPECT_EQ(std::find(again.begin(), again.end(), "WIFI_CONN_TO"), again.end());
}

// With no network to try, the query still has to return true within the time limit, without a
// signal level and without a context left on the stack.
TEST_F(cQvwifiMenuTest, ConnectionQueryWithoutStoredNetworksEnds)
{
  EXPECT_EQ(runToEnd([] { return onPressPlayButtonWifiQueryConnection(0, nullptr) ? 1 : 0; }), 1);
  const Ids said = spoken();
  EXPECT_EQ(std::find(said.begin(), said.end(), "SIGNAL_LEVEL"), said.end());
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
}

TEST_F(cQvwifiMenuTest, EnteringTheNetworkMenuStopsTheDownloadKeepingItsQueue)
{
  std::vector<bool> stops;
  BookDownloadHooks download;
  // The hook writes to a local vector, so it is replaced with an empty set as soon as the entry
  // has been checked. The second entry then runs with no stop function at all and must still
  // return true.
  download.stop = [&stops](bool skipRebuild) { stops.push_back(skipRebuild); };
  book_download_hooks().install(download);
  EXPECT_TRUE(cbOnEnterNetworkMenu(0, nullptr, &m_element));
  book_download_hooks().install({});
  // Exactly one stop, with skipRebuild true.
  EXPECT_EQ(stops, (std::vector<bool>{true}));
  EXPECT_TRUE(cbOnEnterNetworkMenu(0, nullptr, &m_element)) << "nothing to stop";
}

TEST_F(cQvwifiMenuTest, InstallationFillsTheNetworkItems)
{
  qvwifiInstallMenu();
  // For each item, the handlers it must have and those it must not have: a false column is checked
  // as strictly as a true one, so a handler set on the wrong item fails too.
  const struct {
    const char* msgid;
    bool enter;
    bool play;
    bool steps;
  } cases[] = {
      {"MSGID_NETWORK_CFGS", true, false, false},       {"MSGID_SETTINGSINI_IMP", false, true, false},
      {"MSGID_ROUTER_STATE", true, true, false},        {"MSGID_WIFI_QUERY", false, true, false},
      {"MSGID_WIFI_REMOVE_NETS", true, false, false},   {"MSGID_WIFI_SEEK", true, false, false},
      {"MSGID_WIFI_IMPORT", false, true, false},        {"MSGID_WIFI_EXPORT", false, true, false},
      {"MSGID_ALUD_INTET_EXCH", false, true, true},     {"MSGID_WIFI_CONTROL", false, true, true},
      {"MSGID_ENABLE_DL", false, true, true},           {"MSGID_WPS_CONNECT", false, true, false},
      {"MSGID_WIFI_TIME_BEFORE_DISCONNECT", false, true, true},
  };
  for (const auto& c : cases) {
    const MenuElement* element = settings_menu_item(c.msgid);
    // Has to end the test on a missing item, since the next lines read through the pointer.
    ASSERT_NE(element, nullptr) << c.msgid;
    EXPECT_EQ(element->m_onEnter != nullptr, c.enter) << c.msgid;
    EXPECT_EQ(element->m_onPressPlayButton != nullptr, c.play) << c.msgid;
    EXPECT_EQ(element->m_onUp != nullptr && element->m_onDown != nullptr, c.steps) << c.msgid;
  }
}

}  // namespace
