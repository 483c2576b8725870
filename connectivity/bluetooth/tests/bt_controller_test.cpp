// The controller with its worker against a fake module: connecting, the target kept while a
// connect is wished, responses that fail, scans while linked, switching off, remote keys and
// the headset's volume keys; and the neutral controller of boards without the module.
#include "connectivity/bluetooth/tests/bt_controller_fixture.h"
#include "sound/volume/sound_volume.h"

#include <gtest/gtest.h>

#include <future>

namespace bt_test {
namespace {

// Drives the Bluetooth controller from its public calls down to the bytes a fake module sends and
// receives. Most linked tests start the worker, let it open the fake port, and then compare the
// module's recorded requests, the board's mute and power counters, the spoken words and the log.
// Because the worker runs on its own thread, its effects are awaited with a bounded wait. The
// volume and lost-key tests start no worker: they preset the link fields through the probe and
// feed packets on the test's thread, so results can be read at once. The last suite builds a
// controller without the fixture.
const BtDeviceRecord kHeadset = device(0xA1, "Headset");
const BtDeviceRecord kSpeaker = device(0xB2, "Speaker");

class BtControllerTest : public cBtControllerTest {};

TEST_F(BtControllerTest, ConnectsTheDeviceAndMutesTheSpeaker)
{
  linkTo(kHeadset);
  BtDeviceRecord connected;
  EXPECT_EQ(m_controller.state(&connected), eStConnected);
  EXPECT_EQ(nameOf(connected), "Headset");
  EXPECT_TRUE(m_board.muted);
  EXPECT_GE(m_board.powerOns, 1);
  // The fake names a connect by the last address byte of the request in hex, so the record built
  // with 0xA1 is recorded as "connect A1".
  EXPECT_TRUE(module().asked("connect A1"));
  ASSERT_TRUE(m_controller.lastBtDevice().has_value());
  EXPECT_EQ(nameOf(*m_controller.lastBtDevice()), "Headset");
  EXPECT_TRUE(m_log.contains("cBtConnCtrl2 State eStNotPowered -> eStReady"));
}

TEST_F(BtControllerTest, KeepsTheFirstTargetWhileAConnectIsWished)
{
  ASSERT_TRUE(m_controller.StartWorker());
  m_controller.audioBtConnectTo(kHeadset);
  // The second wish comes while the first may still be in progress. It must neither replace the
  // target nor queue up, so the module sees one request, for A1 and not for B2.
  m_controller.audioBtConnectTo(kSpeaker);
  EXPECT_EQ(nameOf(m_probe.target()), "Headset");
  ASSERT_TRUE(waitFor([&] { return m_controller.state() == eStConnected; }));
  EXPECT_EQ(module().requests(), std::vector<std::string>{"connect A1"});
}

TEST_F(BtControllerTest, RepeatsAConnectThatGotAnotherOpcode)
{
  sBtModuleScript script;
  // The fake counts this down with each connect: the first is answered with the disconnect opcode,
  // the second normally, hence two equal requests below.
  script.badResponses = 1;
  module().setScript(script);
  linkTo(kHeadset);
  EXPECT_TRUE(m_log.contains("BAD RESPONSE 0x33 0x00"));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(module().requests(), (std::vector<std::string>{"connect A1", "connect A1"}));
}

TEST_F(BtControllerTest, RepeatsAConnectThatTheDeviceRefuses)
{
  sBtModuleScript script;
  script.connectStatus = 0x04;
  module().setScript(script);
  ASSERT_TRUE(m_controller.StartWorker());
  m_controller.audioBtConnectTo(kHeadset);
  // The first request plus two repeats shows that a refusal does not end the wish. The state and
  // the mute are checked while the worker is still trying.
  ASSERT_TRUE(waitFor([&] { return module().requests().size() >= 3; }));
  EXPECT_NE(m_controller.state(), eStConnected);
  EXPECT_FALSE(m_board.muted);
  EXPECT_TRUE(m_log.contains("HCI connection failed status=0x04"));
}

TEST_F(BtControllerTest, ClosesTheLinkBeforeAScanAndListsOnlyAfterItsEnd)
{
  linkTo(kHeadset);
  sBtModuleScript script;
  script.devices = {kSpeaker, device(0xC3, "Radio")};
  // Holding back the end of the scan freezes the moment when both results have arrived but the
  // scan is not over, which the checks up to the release depend on.
  script.holdScanEnd = true;
  module().setScript(script);

  m_controller.audioBtScan(true);
  ASSERT_TRUE(waitFor([&] { return m_probe.scanResults().size() == 2; }));
  EXPECT_EQ(module().requests(), (std::vector<std::string>{"connect A1", "disconnect", "scan"}));
  EXPECT_FALSE(m_board.muted);
  EXPECT_NE(m_controller.state(), eStConnected);
  std::vector<BtDeviceRecord> devices;
  // The two results are already stored, yet the caller gets no list until the scan's end arrives.
  EXPECT_FALSE(m_controller.audioBtGetDevicesList(devices));

  module().releaseScanEnd();
  ASSERT_TRUE(waitFor([&] { return m_controller.audioBtGetDevicesList(devices); }));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(nameOf(devices[0]), "Speaker");
  EXPECT_EQ(nameOf(devices[1]), "Radio");
}

TEST_F(BtControllerTest, ClosesAnUpLinkWhenTheWorkerStops)
{
  linkTo(kHeadset);
  m_controller.StopWorker();
  EXPECT_EQ(module().requests().back(), "disconnect");
  EXPECT_FALSE(m_board.muted);
  EXPECT_NE(m_controller.state(), eStConnected);
  EXPECT_TRUE(m_log.contains("== BT WORKER STOPPED BY CMD =="));
}

TEST_F(BtControllerTest, DisconnectsWithSpeechAndSwitchesTheModuleOff)
{
  linkTo(kHeadset);
  // A baseline, so that power-offs from before the disconnect do not count.
  const int powerOffs = m_board.powerOffs;
  ASSERT_TRUE(bt_do_disconnect(m_controller, true));
  EXPECT_EQ(heardSoFar(), (Ids{"BTDEV_WILLBE_DISCON", "BTDEV_DISCONNECTED"}));
  EXPECT_EQ(m_controller.state(), eStNotPowered);
  EXPECT_GT(m_board.powerOffs, powerOffs);
  EXPECT_TRUE(module().asked("disconnect"));
}

TEST_F(BtControllerTest, PassesTheHeadsetsPlayKey)
{
  linkTo(kHeadset);
  module().send(remoteKey(0x44));
  int button = kBtNoButton;
  // Reading a button also takes it, so the polling condition must keep the value it read. A second
  // read after the wait would find nothing, as the last check shows.
  EXPECT_TRUE(waitFor([&] { return (button = m_controller.GetButton()) != kBtNoButton; }));
  EXPECT_EQ(button, 0x44);
  EXPECT_EQ(m_controller.GetButton(), kBtNoButton);
}

struct sVolumeCase {
  const char* name;
  uint8_t key;
  unsigned before;
  unsigned after;
  const char* logged;
};

// Volume keys are used up by the controller itself: the volume moves and the caller sees no
// button.
class BtVolumeKeyTest : public BtControllerTest, public ::testing::WithParamInterface<sVolumeCase> {};

TEST_P(BtVolumeKeyTest, StepsTheVolumeAndGivesNoButton)
{
  const sVolumeCase& c = GetParam();
  SetSoundVolume(c.before, true);
  // Keys count only when the controller is ready and linked, so both fields are preset before the
  // packet is fed.
  m_probe.storedState(eStReady);
  m_probe.linkUp(true);
  m_probe.feed(remoteKey(c.key));
  EXPECT_EQ(m_controller.GetButton(), kBtNoButton);
  EXPECT_EQ(unsigned(g_master_volume), c.after);
  EXPECT_TRUE(m_log.contains(c.logged)) << c.logged;
}

// Up stops at 23, but a volume already above that stays put: 24 remains 24 and is not pulled down
// to 23. Down from 0 stays 0 and does not wrap round.
INSTANTIATE_TEST_SUITE_P(
    BtKeys, BtVolumeKeyTest,
    ::testing::Values(sVolumeCase{"UpFrom22", 0x41, 22, 23, "BT AVRCP volume up: 22 -> 23"},
                      sVolumeCase{"UpFrom23", 0x41, 23, 23, "BT AVRCP volume up ignored: already at max 23"},
                      sVolumeCase{"UpFrom24", 0x41, 24, 24, "BT AVRCP volume up ignored: already at max 24"},
                      sVolumeCase{"DownFrom5", 0x42, 5, 4, "BT AVRCP volume down: 5 -> 4"},
                      sVolumeCase{"DownFrom0", 0x42, 0, 0, "BT AVRCP volume down ignored: already at min"}),
    [](const ::testing::TestParamInfo<sVolumeCase>& info) { return std::string(info.param.name); });

struct sLostKeyCase {
  const char* name;
  enState_t state;
  bool linkUp;
};

class BtLostKeyTest : public BtControllerTest, public ::testing::WithParamInterface<sLostKeyCase> {};

TEST_P(BtLostKeyTest, DropsAKeyThatCameWhileNotReadyAndLinked)
{
  m_probe.storedState(GetParam().state);
  m_probe.linkUp(GetParam().linkUp);
  m_probe.feed(remoteKey(0x44));
  EXPECT_EQ(m_controller.GetButton(), kBtNoButton);
  // With the state put right, a key that had merely been held back would show up now.
  m_probe.storedState(eStReady);
  m_probe.linkUp(true);
  EXPECT_EQ(m_controller.GetButton(), kBtNoButton);
}

// Each of the first two cases breaks one condition alone, a link without readiness and readiness
// without a link; the third breaks both.
INSTANTIATE_TEST_SUITE_P(BtStates, BtLostKeyTest,
                         ::testing::Values(sLostKeyCase{"Busy", eStBusy, true},
                                           sLostKeyCase{"Unlinked", eStReady, false},
                                           sLostKeyCase{"Unpowered", eStNotPowered, false}),
                         [](const ::testing::TestParamInfo<sLostKeyCase>& info) { return std::string(info.param.name); });

// The module never reports a working stack or answers a request, so attempts end by their time
// limit or by the stop key.
class BtSilentModuleTest : public cBtControllerTest {
protected:
  // A clock slow enough that a busy host's stalls stay well within the limits of 3 to 15 s.
  BtSilentModuleTest() : cBtControllerTest(silent(), 5) {}
  // Static because it is called for the base constructor's argument, before this object's own part
  // exists.
  static sBtModuleScript silent()
  {
    sBtModuleScript script;
    script.silent = true;
    return script;
  }
};

TEST_F(BtSilentModuleTest, KeysOtherThanStopKeepTheAttemptGoing)
{
  // A key at every second, for two limits' time: each one restarts the limit, which is long
  // beside the pace of the keys, so that a stalled host does not let it run out between two.
  constexpr uint32_t kLimitMs = 10000;
  const uint32_t start = GetTickCount();
  // The future of an async call waits for its thread when destroyed, so a failed assertion that
  // leaves the test early cannot leave the attempt running on a destroyed controller.
  std::future<bool> connected =
      std::async(std::launch::async, [&] { return bt_do_connect(m_controller, kHeadset, 0, kLimitMs); });
  size_t pressed = 0;
  // Keys go on for 20000 ms against a limit of 10000 ms. Without the restart the attempt would end
  // halfway, and the next key's signal would not be heard.
  while (GetTickCount() - start < 2 * kLimitMs) {
    key(KBD_BIT_JOYSTICK_DOWN);
    ++pressed;
    // Waiting for each key's signal before the next press keeps presses and signals paired one to
    // one.
    ASSERT_TRUE(waitFor([&] { return heardCount("signal 4") == pressed; }));
    Sleep(1000);
  }
  ASSERT_EQ(connected.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(connected.get());
  EXPECT_GE(GetTickCount() - start, 2 * kLimitMs) << "the attempt outlived its limit";
  EXPECT_EQ(heardSoFar().back(), "ERROR");
  EXPECT_TRUE(m_log.contains("bt_do_connect: error"));
}

TEST_F(BtSilentModuleTest, StopCancelsTheAttemptAndSwitchesBluetoothOff)
{
  std::future<bool> connected =
      std::async(std::launch::async, [&] { return bt_do_connect(m_controller, kHeadset, 0, kBtPairingLimitMs); });
  // The stop key must meet a running attempt, so it is pressed only after the attempt has logged
  // its first state.
  ASSERT_TRUE(waitFor([&] { return m_log.contains("bt_do_connect:state 1"); }));
  key(KBD_BIT_STOP);
  ASSERT_EQ(connected.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(connected.get());
  EXPECT_EQ(heardSoFar(), Ids{"CANCELLED_1"});
  // The wish is already off when the call returns, while the state follows later from the worker.
  EXPECT_EQ(m_probe.wanted(), eBtWantOff);
  // The worker may still be ending its wait for the silent module before it powers down.
  EXPECT_TRUE(waitFor([&] { return m_controller.state() == eStNotPowered; }));
  EXPECT_TRUE(m_log.contains("bt_do_connect: cancelled"));
}

TEST_F(BtSilentModuleTest, SwitchingOffIsForcedAfterFifteenSeconds)
{
  // Without a worker nothing ever powers the module down.
  m_controller.audioBtScan(true);
  // The scan wish alone makes the controller busy, which gives the switch-off something to wait
  // for.
  ASSERT_EQ(m_controller.state(), eStBusy);
  const uint32_t start = GetTickCount();
  m_controller.audioBtOff();
  // The call blocks for its whole limit and then sets the state itself. The unsigned difference
  // stays right even if the tick counter wraps.
  EXPECT_GE(GetTickCount() - start, 15000u);
  EXPECT_EQ(m_controller.state(), eStNotPowered);
  EXPECT_EQ(m_probe.wanted(), eBtWantOff);
  EXPECT_TRUE(m_log.contains("cBtConnCtrl2::audioBtOff: timeout, state=eStBusy"));
}

TEST_F(BtSilentModuleTest, RepowersAModuleWhoseStackNeverWorks)
{
  ASSERT_TRUE(m_controller.StartWorker());
  m_controller.audioBtScan(true);
  // The first power-on belongs to the start; a second one means the worker gave up on the stack
  // and tried again.
  ASSERT_TRUE(waitFor([&] { return m_board.powerOns >= 2; }));
  EXPECT_FALSE(m_probe.hciWorking());
  // The fake records requests even when silent, so an empty list proves that the scan was not sent
  // before the stack reported itself working.
  EXPECT_TRUE(module().requests().empty());
}

struct sBoardCase {
  const char* name;
  int kind;
};

// Uses no fixture, so there is no fake port and no worker; the calls must return without either.
class BtOtherBoardTest : public ::testing::TestWithParam<sBoardCase> {};

TEST_P(BtOtherBoardTest, EveryOperationIsNeutralAndLogsOnce)
{
  cLogCapture log;
  cFakeBtBoard board(GetParam().kind);
  cBtConnCtrl2 controller(board);
  // One record is put in beforehand to show that the refused list call leaves the caller's vector
  // untouched.
  std::vector<BtDeviceRecord> devices{kHeadset};

  EXPECT_FALSE(controller.StartWorker());
  EXPECT_EQ(controller.state(), eStNotPowered);
  EXPECT_EQ(controller.GetButton(), kBtNoButton);
  EXPECT_FALSE(controller.lastBtDevice().has_value());
  EXPECT_FALSE(controller.lastBtDeviceValid());
  EXPECT_FALSE(controller.audioBtGetDevicesList(devices));
  EXPECT_EQ(devices.size(), 1u);
  controller.audioBtScan(true);
  controller.audioBtConnectTo(kHeadset);
  controller.audioBtOff();
  controller.poll();
  controller.enableReflash();
  EXPECT_FALSE(bt_do_connect(controller, kHeadset, 0, kBtPairingLimitMs));
  // Disconnecting succeeds where connecting fails, since nothing is linked.
  EXPECT_TRUE(bt_do_disconnect(controller, true));
  controller.StopWorker();

  // Here the scan wish has not made the state busy, unlike on a board with the module.
  EXPECT_EQ(controller.state(), eStNotPowered);
  EXPECT_EQ(board.powerOns, 0);
  // One line for the whole sequence of calls, written by the first of them, as the next check
  // shows by its prefix.
  EXPECT_EQ(log.count("Bluetooth hardware is not available"), 1u);
  EXPECT_TRUE(log.contains("cBtConnCtrl2::StartWorker: Bluetooth hardware is not available"));
}

INSTANTIATE_TEST_SUITE_P(BtKinds, BtOtherBoardTest,
                         ::testing::Values(sBoardCase{"Basic", 0}, sBoardCase{"Middle", 1}),
                         [](const ::testing::TestParamInfo<sBoardCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bt_test
