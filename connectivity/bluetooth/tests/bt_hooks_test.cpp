// The calls installed for other units reach the controller: the menu's connect limit
// in ticks, a scan that restarts a stopped worker, the key path's state and switch-off, the
// player's remote button, the NFC label's pairing and the reflash preparation.
#include "connectivity/bluetooth/bt_hooks.h"

#include "app/log/sdlog.h"
#include "connectivity/bluetooth/tests/bt_controller_fixture.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bt_test {
namespace {

const BtDeviceRecord kHooksHeadset = device(0xA1, "Headset");

// The log's lines with the program's clock read by the thread that logged each, as it logged
// it: spans of the program's own time, which a busy host cannot stretch.
class cTickedLog {
public:
  struct Line {
    uint32_t tick;
    std::string text;
  };

  cTickedLog()
  {
    auto lines = m_lines;
    auto previous = m_previous;
    std::lock_guard<std::mutex> guard(m_lines->lock);
    *previous = sdlog_set_sink([lines, previous](int level, const std::string& text) {
      const uint32_t tick = GetTickCount();
      SdlogSink forward;
      {
        std::lock_guard<std::mutex> guard(lines->lock);
        lines->lines.push_back({tick, text});
        forward = *previous;
      }
      if (forward) forward(level, text);
    });
  }
  ~cTickedLog()
  {
    std::lock_guard<std::mutex> guard(m_lines->lock);
    sdlog_set_sink(*m_previous);
  }
  cTickedLog(const cTickedLog&) = delete;
  cTickedLog& operator=(const cTickedLog&) = delete;

  std::vector<Line> lines() const
  {
    std::lock_guard<std::mutex> guard(m_lines->lock);
    return m_lines->lines;
  }

private:
  struct Lines {
    std::mutex lock;
    std::vector<Line> lines;
  };
  std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
  std::shared_ptr<SdlogSink> m_previous = std::make_shared<SdlogSink>();
};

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
  // A clock slow enough that a busy host's stalls and the first words' slow start stay well
  // short of the limit's other readings.
  BtSilentHooksTest() : cBtControllerTest(silent(), 2) {}
  static sBtModuleScript silent()
  {
    sBtModuleScript script;
    script.silent = true;
    return script;
  }
};

TEST_F(BtSilentHooksTest, TheMenusConnectLimitCountsTicksOfATenthOfASecond)
{
  cTickedLog ticked;
  const BtControllerHooks hooks = bt_controller_hook_set(m_controller);
  std::future<bool> connected = std::async(std::launch::async, [&] { return hooks.btDoConnect(kHooksHeadset, 1, 20); });
  ASSERT_EQ(connected.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(connected.get());
  EXPECT_EQ(heardCount("ERROR"), 1u);
  // From the attempt's start to the error's log line after the error was said, on the
  // program's clock as the connecting thread read it: 20 ticks are 2 s, not 20 ms nor 20 s.
  uint32_t started = 0;
  uint32_t ended = 0;
  for (const cTickedLog::Line& line : ticked.lines()) {
    if (line.text == "bt_do_connect") started = line.tick;
    if (line.text == "bt_do_connect: error") ended = line.tick;
  }
  ASSERT_NE(started, 0u);
  ASSERT_NE(ended, 0u);
  EXPECT_GE(ended - started, 2000u);
  EXPECT_LT(ended - started, 20000u);
}

}  // namespace
}  // namespace bt_test
