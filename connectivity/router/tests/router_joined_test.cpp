// The router of the network the simulated Wi-Fi module has really joined: its SSID comes from
// boardctl under the Wi-Fi lock and its gateway from the adapter the module publishes.
#include "connectivity/router/RouterMF920U.h"

#include "connectivity/router/tests/fake_router.h"
#include "connectivity/router/tests/router_fixture.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_lock.h"

#include <gtest/gtest.h>

namespace {

using spoken_test::Ids;

// Unlike the status tests, this one uses a plain RouterMF920U whose joinedSsid is not overridden,
// so the SSID has to come from the simulated module.
class RouterJoined : public wifi_test::cWifiTest {
protected:
  RouterJoined()
  {
    known({"ROUTER_NETWORK_LEVEL", "VERY_STRONG", "NOCONN_MBROUTER", "silence"});
    router_test::makePasswordDb(m_root.hostPath(RouterMF920U::kPasswordDb), router_test::kSsid, "admin",
                                router_test::kPassword);
  }

  // The router is built anew for each report, so nothing kept in the object carries over from the
  // report made before the join.
  Ids report()
  {
    RouterMF920U router;
    cComplexPhrase phrase(0);
    router.GetHumanReadableStatus(phrase, true);
    phrase.flush(2);
    return heard();
  }

  router_test::cFakeRouter m_fake;
};

}  // namespace

TEST_F(RouterJoined, TheJoinedNetworksRouterIsAsked)
{
  EXPECT_EQ(report(), (Ids{"NOCONN_MBROUTER"})) << "not joined yet";

  m_board.wifi().setAddress("192.168.0.50", m_fake.gateway());
  homeNetwork(router_test::kSsid, "secret123");
  {
    // The braces give the lock back once the change of state has been accepted; the join itself is
    // then awaited without it.
    cWifiGlobalLockGuard guard("RouterJoined", __LINE__);
    ASSERT_EQ(wrk_changeState(eWifiConnect, eBreakNone, false, false), 0);
  }
  ASSERT_TRUE(scripted_wait_until(
      [] {
        WifiScanRecord network{};
        char address[17] = {};
        return wifi_GetConnected(&network, address) != 0;
      },
      std::chrono::seconds(60)));

  m_fake.statusAnswer(200, router_test::statusJson("modem_init_complete", "LTE", "-60", "", "75"));
  const Ids said = report();
  ASSERT_EQ(m_fake.requests().size(), 2u);
  EXPECT_EQ(m_fake.requests()[0].referer, "http://" + m_fake.gateway() + "/index.html");
  ASSERT_GE(said.size(), 3u);
  // Only the end is compared. The rssi of -60 lies above the -90 border, hence VERY_STRONG; the
  // battery and network type spoken before it are not in the list of known ids above.
  EXPECT_EQ(Ids(said.end() - 3, said.end()), (Ids{"ROUTER_NETWORK_LEVEL", "VERY_STRONG", "silence"}));
  EXPECT_TRUE(m_log.contains("RouterMF920U::_login("));
}
