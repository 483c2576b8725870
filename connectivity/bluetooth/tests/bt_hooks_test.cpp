// The calls installed for other units reach the controller: the menu's connect limit
// in ticks, a scan that restarts a stopped worker, the key path's state and switch-off, the
// player's remote button, the NFC label's pairing and the reflash preparation.
#include "connectivity/bluetooth/bt_hooks.h"
#include "connectivity/bluetooth/tests/bt_controller_fixture.h"

#include <gtest/gtest.h>

#include <future>

namespace bt_test {
namespace {

const BtDeviceRecord kHooksHeadset = device(0xA1, "Headset");

class BtHooksTest : public cBtControllerTest {
protected:
  BtControllerHooks m_hooks = bt_controller_hook_set(m_controller);
};

TEST_F(BtHooksTest, TheMenusScanRestartsTheWorkerAndDeliversTheDevices)
{
  sBtModuleScript script;
  script.devices = {kHooksHeadset};
  module().setScript(script);
  ASSERT_TRUE(m_hooks.present());
  m_hooks.audioBtScan(1);
  std::vector<BtDeviceRecord> devices;
  ASSERT_TRUE(waitFor([&] { return m_hooks.audioBtGetDevicesList(devices); }));
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(nameOf(devices[0]), "Headset");
  EXPECT_EQ(module().requests(), std::vector<std::string>{"scan"});
}

TEST_F(BtHooksTest, TheMenusConnectAndDisconnectReachTheDevice)
{
  ASSERT_TRUE(m_hooks.btDoConnect(kHooksHeadset, 1, 200));
  BtDeviceRecord connected;
  EXPECT_EQ(m_hooks.state(&connected), int(eStConnected));
  EXPECT_EQ(nameOf(connected), "Headset");
  ASSERT_TRUE(m_hooks.btDoDisconnect(false));
  EXPECT_EQ(m_hooks.state(nullptr), int(eStNotPowered));
  EXPECT_TRUE(heardSoFar().empty());
}

TEST_F(BtHooksTest, ALabelsRecordPairsItsDevice)
{
  const NfcBtPairingHooks nfc = bt_nfc_pairing_hook_set(m_controller);
  ASSERT_TRUE(nfc.present());
  ASSERT_TRUE(nfc.connect(kHooksHeadset.bytes, kBtPairingLimitMs));
  EXPECT_EQ(nfc.state(), int(eStConnected));
  EXPECT_EQ(nfc.stateName(nfc.state()), "eStConnected");
  EXPECT_TRUE(module().asked("connect A1"));
  ASSERT_TRUE(nfc.disconnect(true));
  EXPECT_EQ(heardSoFar(), (Ids{"BTDEV_WILLBE_DISCON", "BTDEV_DISCONNECTED"}));
}

TEST_F(BtHooksTest, TheKeyPathSeesTheStateAndSwitchesBluetoothOff)
{
  const BtKeyboardCalls calls = bt_keyboard_calls(m_controller);
  EXPECT_EQ(calls.stateName(eStReady), "eStReady");
  EXPECT_EQ(calls.stateName(9), "enState_t?");
  linkTo(kHooksHeadset);
  EXPECT_EQ(calls.state(), int(eStConnected));
  calls.audioOff();
  EXPECT_EQ(calls.state(), int(eStNotPowered));
  EXPECT_FALSE(m_board.muted);
}

TEST_F(BtHooksTest, ThePlayerTakesTheRemoteButton)
{
  const std::function<int()> remoteButton = bt_remote_button_call(m_controller);
  m_probe.storedState(eStReady);
  m_probe.linkUp(true);
  m_probe.feed(remoteKey('K'));
  EXPECT_EQ(remoteButton(), 'K');
  EXPECT_EQ(remoteButton(), kBtNoButton);
}

TEST_F(BtHooksTest, ReflashLeavesTheModulePoweredUntilTheWorkerRunsAgain)
{
  const ServiceHooks service = bt_service_hook_set(m_controller);
  ASSERT_TRUE(m_controller.StartWorker());
  const int powerOns = m_board.powerOns;
  service.btEnableReflash();
  EXPECT_EQ(m_board.powerOns, powerOns + 1);
  EXPECT_TRUE(m_log.contains("BT ALLOW EXTERNAL RESET"));
  EXPECT_TRUE(m_log.contains("== BT WORKER STOPPED BY CMD =="));
  service.btStartWorker();
  // The start does not wait for the new worker.
  EXPECT_TRUE(waitFor([this] { return m_log.count("== BT WORKER STARTED ==") == 2u; }));
}

class BtSilentHooksTest : public cBtControllerTest {
protected:
  BtSilentHooksTest() : cBtControllerTest(silent()) {}
  static sBtModuleScript silent()
  {
    sBtModuleScript script;
    script.silent = true;
    return script;
  }
};

TEST_F(BtSilentHooksTest, TheMenusConnectLimitCountsTicksOfATenthOfASecond)
{
  const BtControllerHooks hooks = bt_controller_hook_set(m_controller);
  const uint32_t start = GetTickCount();
  std::future<bool> connected = std::async(std::launch::async, [&] { return hooks.btDoConnect(kHooksHeadset, 1, 20); });
  // The error is said at the limit, before switching off (which may take its own 15 s). The
  // quick clock also stretches the speech channel's first start, hence the wide upper bound:
  // read as milliseconds twice over, the limit would be 200 s.
  ASSERT_TRUE(waitFor([&] { return heardCount("ERROR") == 1; }));
  const uint32_t elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 2000u);
  EXPECT_LT(elapsed, 100000u);
  ASSERT_EQ(connected.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(connected.get());
}

}  // namespace
}  // namespace bt_test
