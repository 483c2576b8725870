// The worker's state machine on the simulated module: power-ons, the connect road, the
// transitions that change nothing, and breaks during the power-on.
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_preferred_store.h"

#include <mutex>

namespace wifi_test {
namespace {

// Calls wrk_changeState one transition at a time and compares the returned code, the state it
// leaves and the simulated module's power. A 0 for Connect means that the connect was started; the
// association comes later as the last code, so connectHome waits for that before a test builds on
// it. State and power are checked separately because a broken or timed-out power-on leaves the
// state at PowerOff while the module has power. Loops therefore switch the module off themselves
// between rows.
class WifiState : public cWifiTest {
protected:
  // Holds the worker's global lock for the whole transition. The mutex is recursive, so code below
  // that locks it again on this thread does not block.
  int change(WifiWorkerState target, eAllowedBreaks breaks = eBreakStop, bool speak = false)
  {
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    return wrk_changeState(target, breaks, speak, true);
  }

  // Connects through the worker and waits for the module's 769.
  void connectHome()
  {
    homeNetwork();
    ASSERT_EQ(change(eWifiConnect), 0);
    ASSERT_EQ(wifiWorkerState(), eWifiConnect);
    ASSERT_TRUE(scripted_wait_until([] { return wifiLastCode() == _DATA_WIFI_CONNECTED; }));
  }
};

TEST_F(WifiState, ConnectFromOffPowersOnAndHandsTheListOver)
{
  connectHome();
  EXPECT_TRUE(m_log.contains("direct connect without scan event"));
  WifiConnectionInfo info;
  ASSERT_TRUE(wifiGetConnectionInfo(info));
  EXPECT_EQ(info.ssid, "Home");
  // The address is the one network() builds: five fixed bytes and the last byte, 1 by default.
  EXPECT_EQ(info.mac, "02:11:22:33:44:01");
  EXPECT_EQ(info.ip, "192.168.1.23");
  // The key is logged only as its length.
  EXPECT_TRUE(m_log.contains("'Home' MAC '00:00:00:00:00:00' key length 9 bssid 'not needed' security 'wpa2-psk' "
                             "encryption 'aes'"));
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.text.find("secret123"), std::string::npos) << line.text;
}

TEST_F(WifiState, ConnectWhileConnectedChangesNothingAndSaysNothing)
{
  connectHome();
  // The module's own count of joins is the proof that it was not asked again; the log is cleared
  // next so that the line checked below can only come from the second call.
  const unsigned joins = m_board.wifi().joinsDecided();
  m_log.clear();
  EXPECT_EQ(change(eWifiConnect, eBreakStop, true), 0);
  EXPECT_TRUE(m_log.contains("no change state needed. Connect, already connected"));
  EXPECT_EQ(m_board.wifi().joinsDecided(), joins);
  EXPECT_EQ(spoken(), Ids{});
}

TEST_F(WifiState, AConnectStateWithoutConnectionConnectsAgain)
{
  homeNetwork();
  ASSERT_EQ(change(eWifiConnect), 0);
  // The association takes a while: the module has no connection to report yet.
  EXPECT_EQ(change(eWifiConnect), 0);
  EXPECT_TRUE(m_log.contains("stale Connect state, restart connect"));
  // One line from each call: the state was already Connect, but without a connection behind it the
  // second call starts over instead of answering "already connected".
  EXPECT_EQ(m_log.count("wrk_connect_async+"), 2u);
  EXPECT_EQ(wifiWorkerState(), eWifiConnect);
  EXPECT_TRUE(scripted_wait_until([] { return wifiLastCode() == _DATA_WIFI_CONNECTED; }));
}

TEST_F(WifiState, PowerOffSaysWifiOffOnlyWhenItWasOn)
{
  connectHome();
  EXPECT_EQ(change(eWifiPowerOff, eBreakNone, true), 0);
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
  EXPECT_FALSE(m_board.wifi().powered());
  // The code returns to 0, so a later wait for the connected code cannot be satisfied by the
  // connection that was just ended.
  EXPECT_EQ(wifiLastCode(), 0u);
  EXPECT_EQ(spoken(), Ids{"WIFI_OFF"});
  EXPECT_EQ(change(eWifiPowerOff, eBreakNone, true), 0);
  EXPECT_TRUE(m_log.contains("no change state needed. PowerOff"));
  // The first spoken() took WIFI_OFF, so an empty answer means that the second power-off was
  // silent, although speech was allowed.
  EXPECT_EQ(spoken(), Ids{});
}

TEST_F(WifiState, ScanningFromConnectDropsTheConnection)
{
  connectHome();
  EXPECT_EQ(change(eWifiScanning), 0);
  EXPECT_EQ(wifiWorkerState(), eWifiScanning);
  EXPECT_TRUE(m_log.contains("wait connecting -> scaning"));
  // The state changes at once, but the module drops its association in its own time, hence the
  // wait.
  EXPECT_TRUE(scripted_wait_until([&] { return m_board.wifi().associatedSsid().empty(); }));
}

TEST_F(WifiState, ConnectWithAnEmptyListPowersOnAndAnswersOne)
{
  m_board.wifi().setNetworks({network("Home", "secret123")});
  {
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    // Cleared in place under the lock. wifiSetPrefferedList with an empty list would already move
    // the worker to Scanning and power the module on, and the connect would no longer start from
    // off.
    wifiPreferredList().clear();
  }
  EXPECT_EQ(change(eWifiConnect), 1);
  EXPECT_TRUE(m_log.contains("preffered list empty"));
  EXPECT_EQ(wifiWorkerState(), eWifiScanning);
  EXPECT_TRUE(m_board.wifi().powered());
}

// The break is looked at only after the module was powered on. The call then answers 3 without
// entering a new state, which gives the odd pair of PowerOff and a powered module. A pending key
// and a latch from earlier lead to the same end.
TEST_F(WifiState, StopDuringThePowerOnLeavesTheStateOffAndTheModulePowered)
{
  const struct {
    const char* name;
    bool latch;
  } rows[] = {{"Stop key pending", false}, {"Stop latch set", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    homeNetwork();
    if (row.latch)
      wifiSetAbortByStop();
    else
      key(KBD_BIT_STOP);
    EXPECT_EQ(change(eWifiConnect), 3);
    EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
    EXPECT_TRUE(m_board.wifi().powered());
    EXPECT_TRUE(m_log.contains("user break after wifi_PowerOnMode, status=3"));
    EXPECT_EQ(kbd_pending_key(), 0);
    wifiResetCancelling();
    // The state already says PowerOff, but the module still has power, and the next row must start
    // from a real off.
    wifiModulePowerOff();
    m_log.clear();
  }
}

TEST_F(WifiState, WithoutAVersionThePowerOnWaitsForTheFirstReport)
{
  homeNetwork();
  // While the flash is written the power-on reports no version and the module stays silent.
  m_board.wifi().setFlashActive(true);
  const struct {
    const char* name;
    bool pressStop;
    int result;
    const char* line;
  } rows[] = {{"no key", false, 5, "power up error (timout)"}, {"Stop", true, 3, "user break by STOP key"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The change blocks while it waits for the module's report, so it runs on its own thread and
    // the test can press Stop meanwhile.
    auto changed = std::async(std::launch::async, [this] { return change(eWifiConnect); });
    if (row.pressStop) {
      // Stop is pressed only after the transition has begun, so that it meets the wait for the
      // report.
      ASSERT_TRUE(logged("change state PowerOff -> Connect"));
      key(KBD_BIT_STOP);
    }
    ASSERT_EQ(changed.wait_for(waitBound()), std::future_status::ready);
    EXPECT_EQ(changed.get(), row.result);
    EXPECT_TRUE(m_log.contains(row.line));
    EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
    EXPECT_TRUE(m_board.wifi().powered());
    wifiResetCancelling();
    // A power-off while the flash is written waits for the write; let it end first.
    m_board.wifi().setFlashActive(false);
    wifiModulePowerOff();
    // Set again for the next row, whose power-on must also find a silent module.
    m_board.wifi().setFlashActive(true);
    m_log.clear();
  }
  // Ends the write before TearDown, whose power-off would otherwise wait for it.
  m_board.wifi().setFlashActive(false);
}

TEST_F(WifiState, APowerOnThatFailsAnswersFive)
{
  homeNetwork();
  m_board.wifi().setFault(cEsp8266Model::eFaultNeverAppears, true);
  // The module never appears, which answers the same 5 as a module that has power but stays
  // silent; the log line tells the two apart.
  EXPECT_EQ(change(eWifiConnect), 5);
  EXPECT_TRUE(m_log.contains("cannot power on the wifi!"));
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
}

TEST_F(WifiState, PowerFunctionsSetTheirStates)
{
  const struct {
    const char* name;
    bool (*powerOn)();
    WifiWorkerState state;
  } rows[] = {{"normal", wifiModulePowerOn, eWifiScanning},
              {"WPS", wifiModulePowerOnForWps, eWifiWpsWait},
              {"provisioning", wifiModulePowerOnForProvisioning, eWifiScanning}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.powerOn());
    EXPECT_EQ(wifiWorkerState(), row.state);
    EXPECT_TRUE(m_board.wifi().powered());
    wifiModulePowerOff();
    EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
    EXPECT_FALSE(m_board.wifi().powered());
  }
  // Set after the loop because the fault stays on and would fail each row's power-on. The failed
  // call must leave the state at PowerOff, not at the Scanning it sets on success.
  m_board.wifi().setFault(cEsp8266Model::eFaultNeverAppears, true);
  EXPECT_FALSE(wifiModulePowerOn());
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
  EXPECT_TRUE(m_log.contains("wifiModulePowerOn: wifi_PowerOn failed: -3"));
}

}  // namespace
}  // namespace wifi_test
