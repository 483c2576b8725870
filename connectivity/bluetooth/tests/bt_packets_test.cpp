// What the module's packets do to the controller: responses to an awaited request, scan
// reports, stack events, remote keys and log lines, each read only inside its packet.
#include "connectivity/bluetooth/tests/bt_fakes.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

namespace bt_test {
namespace {

// Members are built top to bottom and destroyed in reverse. The log capture therefore covers the
// controller's whole life, and the board outlives the controller that is given it.
class BtPacketTest : public ::testing::Test {
protected:
  cLogCapture m_log;
  cFakeBtBoard m_board;
  cBtConnCtrl2 m_controller{m_board};
  BtControllerProbe m_probe{m_controller};
};

// One frame fed while a request may be waiting. An awaited opcode of 0 stands for no request, and
// logged is a fragment that has to occur in the captured log.
struct sResponseCase {
  const char* name;
  uint8_t awaited;
  uint8_t type;
  uint8_t opcode;
  uint32_t response;
  const char* logged;
};

class BtResponseTest : public BtPacketTest, public ::testing::WithParamInterface<sResponseCase> {};

TEST_P(BtResponseTest, EndsOrFailsTheAwaitedRequest)
{
  const sResponseCase& c = GetParam();
  m_probe.awaitResponse(c.awaited);
  // The single payload byte 0x5A is what the DONE and BAD lines print after the opcode, as in
  // "0x32 0x5a".
  m_probe.feed(binaryFrame(c.type, c.opcode, {0x5A}));
  EXPECT_EQ(m_probe.response(), c.response);
  EXPECT_TRUE(m_log.contains(c.logged)) << c.logged;
}

// Only the opcode settles a request. With 0x33 awaited, a frame of type 0x07 and opcode 0x33 still
// ends it, although its type is logged as ignored. With 0x32 awaited, 0x33 makes the response bad,
// while 0x88, 0x66 and type 0x90 leave it waiting. The log prints ignored values in decimal, so
// type 0x52 appears as 82 and opcode 0x32 as 50.
INSTANTIATE_TEST_SUITE_P(
    BtOpcodes, BtResponseTest,
    ::testing::Values(
        sResponseCase{"Awaited", 0x32, 0x52, 0x32, eBtResponseDone, "RESPONSED DONE 0x32 0x5a"},
        sResponseCase{"AwaitedAnyType", 0x33, 0x07, 0x33, eBtResponseDone, "m_InPacket.bType=7, ignoring"},
        sResponseCase{"AwaitedScanType", 0x32, 0x91, 0x32, eBtResponseDone, "m_InPacket.bOpcode=50, ignoring"},
        sResponseCase{"OtherOpcode", 0x32, 0x52, 0x33, eBtResponseBad, "BAD RESPONSE 0x33 0x5a"},
        sResponseCase{"PassThrough", 0x32, 0x90, 0x32, eBtResponseWaiting, "OPCODE_PASS_THROUGH, ignore here"},
        sResponseCase{"StackWorking", 0x32, 0x52, 0x88, eBtResponseWaiting, "STACK_WORKING, ignore here"},
        sResponseCase{"AwaitInit", 0x32, 0x52, 0x66, eBtResponseWaiting, "AWAIT_INITIALIZATION_EVENT, ignore here"},
        sResponseCase{"NothingAwaited", 0x00, 0x52, 0x32, eBtResponseWaiting, "m_InPacket.bType=82, ignoring"}),
    [](const ::testing::TestParamInfo<sResponseCase>& info) { return std::string(info.param.name); });

// The first frame carries another opcode and settles the request as bad. The matching frame that
// follows must not turn that verdict into done.
TEST_F(BtPacketTest, AFailedResponseStaysFailed)
{
  m_probe.awaitResponse(kBtOpConnect);
  m_probe.feed(binaryFrame(0x52, kBtOpDisconnect));
  m_probe.feed(binaryFrame(0x52, kBtOpConnect));
  EXPECT_EQ(m_probe.response(), uint32_t(eBtResponseBad));
}

// Results gather apart from the device list and replace it only at the scan end. That end also
// sets the response to done, although awaitResponse() was not called here.
TEST_F(BtPacketTest, AScanEndNobodyAwaitedStillReplacesTheDevices)
{
  const BtDeviceRecord full = device(0xA1, "Headset");
  // The first 20 bytes of a record, fed as a result of its own to show how a short one is stored.
  const Bytes shortRecord(full.bytes, full.bytes + 20);
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanStart));
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanResult, Bytes(full.bytes, full.bytes + BT_DEVICE_RECORD_SIZE)));
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanResult, shortRecord));
  // Two results have arrived by now, yet the published list stays empty until the end event.
  EXPECT_TRUE(m_probe.devices().empty());
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanEnd));

  EXPECT_EQ(m_probe.response(), uint32_t(eBtResponseDone));
  const std::vector<BtDeviceRecord> devices = m_probe.devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(nameOf(devices[0]), "Headset");
  EXPECT_EQ(Bytes(devices[1].bytes, devices[1].bytes + 20), shortRecord);
  // The bytes the short result did not bring must be zero, not leftovers of the record before it.
  EXPECT_EQ(Bytes(devices[1].bytes + 20, devices[1].bytes + BT_DEVICE_RECORD_SIZE), Bytes(BT_DEVICE_RECORD_SIZE - 20, 0));
  EXPECT_TRUE(m_log.contains("SCAN_RESULT name: Headset Device found: 10:20:30:40:50:A1 with COD: 0x240404"));
  EXPECT_TRUE(m_log.contains("pageScan 0, clock offset 0x0000, rssi -60 dBm , name 'Headset'"));
}

TEST_F(BtPacketTest, AScanStartForgetsEarlierResultsAndNamesEndInsideTheRecord)
{
  // This result comes before the start event, so the count of one below proves that the start
  // dropped it.
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanResult, Bytes(30, 0x41)));
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanStart));
  // Ten bytes more than a record holds, and no zero among them to end the name.
  m_probe.feed(binaryFrame(kBtTypeScan, kBtScanResult, Bytes(BT_DEVICE_RECORD_SIZE + 10, 'x')));
  const std::vector<BtDeviceRecord> found = m_probe.scanResults();
  ASSERT_EQ(found.size(), 1u);
  // The last byte of a stored record is kept zero, which stops the name inside the record. One
  // character of the name space is lost to it, hence the -1 in the expected length.
  EXPECT_EQ(found[0].bytes[BT_DEVICE_RECORD_SIZE - 1], 0);
  EXPECT_EQ(nameOf(found[0]), std::string(BT_DEVICE_RECORD_SIZE - BtDeviceRecord::kNameOffset - 1, 'x'));
}

TEST_F(BtPacketTest, StackWorkingMakesTheControllerReady)
{
  // Event 0x60 with the value 1 only reports that the stack is initializing, so the controller
  // must not count as working yet.
  m_probe.feed(packetFrame(eventPacket(0x60, {1})));
  EXPECT_FALSE(m_probe.hciWorking());
  EXPECT_TRUE(m_log.contains("HCI_STATE_INITIALIZING"));
  m_probe.feed(stackWorking());
  EXPECT_TRUE(m_probe.hciWorking());
  EXPECT_EQ(m_probe.storedState(), eStReady);
  EXPECT_TRUE(m_log.contains("cBtConnCtrl2 State eStNotPowered -> eStReady"));
}

TEST_F(BtPacketTest, ASuccessfulConnectionLinksTheTargetAndMutesTheSpeaker)
{
  m_probe.target(device(0xA1, "Headset"));
  // Puts the controller straight into the ready state, without the stack event that would normally
  // lead there.
  m_probe.storedState(eStReady);
  m_probe.feed(connectionComplete(0));
  EXPECT_TRUE(m_probe.linkUp());
  EXPECT_TRUE(m_probe.connComplete());
  EXPECT_TRUE(m_board.muted);
  BtDeviceRecord connected;
  EXPECT_EQ(m_controller.state(&connected), eStConnected);
  EXPECT_EQ(nameOf(connected), "Headset");
  // Asserted, not expected, because the next line dereferences the optional.
  ASSERT_TRUE(m_controller.lastBtDevice().has_value());
  EXPECT_EQ(nameOf(*m_controller.lastBtDevice()), "Headset");

  // The disconnection undoes the link, the mute and the connected state, but the last device stays
  // remembered.
  m_probe.feed(disconnectionComplete());
  EXPECT_FALSE(m_probe.linkUp());
  EXPECT_FALSE(m_board.muted);
  EXPECT_EQ(m_controller.state(), eStReady);
  EXPECT_TRUE(m_controller.lastBtDeviceValid());
}

TEST_F(BtPacketTest, AFailedConnectionKeepsTheLinkDown)
{
  m_probe.target(device(0xA1, "Headset"));
  // Any status other than 0 is tried here with 0x04. The attempt counts as complete while the link
  // stays down, so connComplete() alone does not mean connected, and no last device is recorded.
  m_probe.feed(connectionComplete(0x04));
  EXPECT_FALSE(m_probe.linkUp());
  EXPECT_TRUE(m_probe.connComplete());
  EXPECT_EQ(m_probe.connStatus(), 0x04);
  EXPECT_EQ(m_probe.storedState(), eStReady);
  EXPECT_FALSE(m_controller.lastBtDevice().has_value());
  EXPECT_TRUE(m_log.contains("HCI_EVENT_CONNECTION_COMPLETE status=0x04 success=0"));
}

TEST_F(BtPacketTest, TheConnectionCountDecidesLinkAndMute)
{
  // The link is set up beforehand so that the count of 0 has something to take down. A count of 2
  // must mute the speaker and leave the link alone.
  m_probe.linkUp(true);
  m_probe.feed(connections(2));
  EXPECT_EQ(m_probe.connections(), 2);
  EXPECT_TRUE(m_board.muted);
  EXPECT_TRUE(m_probe.linkUp());
  m_probe.feed(connections(0));
  EXPECT_FALSE(m_board.muted);
  EXPECT_FALSE(m_probe.linkUp());
}

// The packet to feed and the button expected afterwards, which is kBtNoButton when the event must
// be passed over.
struct sKeyCase {
  const char* name;
  Bytes packet;
  int button;
};

class BtRemoteKeyTest : public BtPacketTest, public ::testing::WithParamInterface<sKeyCase> {};

TEST_P(BtRemoteKeyTest, TakesOnlyWholeKeyEvents)
{
  m_probe.feed(packetFrame(GetParam().packet));
  EXPECT_EQ(m_probe.button(), GetParam().button);
}

// A key needs sub-event 0x1C and a fourth parameter byte, here 0x44, which becomes the button.
// With 0x1D the same byte is ignored, and with three parameters there is no key byte to read.
INSTANTIATE_TEST_SUITE_P(
    BtEvents, BtRemoteKeyTest,
    ::testing::Values(sKeyCase{"Play", eventPacket(0xEC, {0x1C, 0, 0, 0x44}), 0x44},
                      sKeyCase{"OtherSubEvent", eventPacket(0xEC, {0x1D, 0, 0, 0x44}), kBtNoButton},
                      sKeyCase{"CutShort", eventPacket(0xEC, {0x1C, 0, 0}), kBtNoButton}),
    [](const ::testing::TestParamInfo<sKeyCase>& info) { return std::string(info.param.name); });

TEST_F(BtPacketTest, AnEventLongerThanItsPacketIsReadOnlyInsideThePacket)
{
  Bytes packet = eventPacket(0xEC, {0x1C, 0, 0});
  // The event now claims 255 bytes while only three parameters are present. The dump must report
  // size 5, the two leading bytes plus those three, and no button may come from beyond the end.
  packet[kBtEnvEventSize] = 0xFF;
  m_probe.feed(packetFrame(packet));
  EXPECT_EQ(m_probe.button(), kBtNoButton);
  EXPECT_TRUE(m_log.contains("DumpHciPacket: seq 1 0xec(?) size 5: 1c 00 00 "));
}

TEST_F(BtPacketTest, DumpsAtMostThirtyTwoEventBytes)
{
  // The 38 parameters and two leading bytes make size 40. The limit of 32 covers the two and 30
  // parameters, which leaves the "8 bytes more" of the expected text.
  m_probe.feed(packetFrame(eventPacket(0x0E, Bytes(38, 0xAB), 7)));
  const std::string expected = "cBtConnCtrl2::DumpHciPacket: DumpHciPacket: seq 7 0x0e(HCI_EVENT_COMMAND_COMPLETE) size 40: " +
                               [] {
                                 std::string bytes;
                                 for (int i = 0; i < 30; ++i) bytes += "ab ";
                                 return bytes;
                               }() +
                               "and 8 bytes more";
  EXPECT_TRUE(m_log.contains(expected));
  EXPECT_TRUE(m_log.contains("Unknown pPacket[0] byte 0x0e. Envelope: "));
}

// A log packet's header fields and the text expected from it. A null logged means that no module
// line may appear.
struct sLogCase {
  const char* name;
  uint16_t flags;
  uint16_t length;
  const char* logged;
};

class BtModuleLogTest : public BtPacketTest, public ::testing::WithParamInterface<sLogCase> {};

TEST_P(BtModuleLogTest, LogsTheModulesLineInsideItsPacket)
{
  const sLogCase& c = GetParam();
  Bytes packet(kBtEnvelopeSize, 0);
  packet[kBtEnvKind] = kBtKindLogLine;
  packet[kBtEnvLogFlags] = uint8_t(c.flags);
  // The length is stored low byte first, so 10 becomes 0x0A 0x00.
  packet[kBtEnvLogLength] = uint8_t(c.length & 0xff);
  packet[kBtEnvLogLength + 1] = uint8_t(c.length >> 8);
  // Ten characters, so a length of 10 fits exactly, 4 cuts the text to "a2dp", and 0xFFFF must be
  // held to the ten that are there.
  const std::string text = "a2dp ready";
  packet.insert(packet.end(), text.begin(), text.end());
  m_probe.feed(packetFrame(packet));
  if (c.logged != nullptr) {
    EXPECT_TRUE(m_log.contains(std::string("ESP32LOG: ") + c.logged));
  } else {
    EXPECT_FALSE(m_log.contains("ESP32LOG:"));
  }
}

INSTANTIATE_TEST_SUITE_P(BtLines, BtModuleLogTest,
                         ::testing::Values(sLogCase{"Whole", 0, 10, "a2dp ready"}, sLogCase{"Part", 0, 4, "a2dp"},
                                           sLogCase{"LongerThanPacket", 0, 0xFFFF, "a2dp ready"},
                                           sLogCase{"Flagged", 1, 10, nullptr}),
                         [](const ::testing::TestParamInfo<sLogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bt_test
