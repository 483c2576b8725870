// The simulated Bluetooth module seen from the host's end of "COM2:": requests are written
// to the port and every frame the module sends is read back and checked byte for byte.
#include "platform/board/bt/cBtModuleModel.h"

#include "platform/clock/clock.h"
#include "platform/wince/comm.h"
#include "platform/wince/wince.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

constexpr DWORD kReadBoundMs = 5000;
const tBtAddress kHeadset{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
const tBtAddress kSpeaker{0xFC, 0x58, 0xFA, 0x01, 0x02, 0x03};

// The requests as the host writes them.
const std::string kScanRequest = "\x02\x52\x80\x00\x00\xD2\x03"s;
const std::string kDisconnectRequest = "\x02\x52\x33\x00\x00\x85\x03"s;
// The module's answers to a connect and a disconnect: accepted.
const std::string kConnectAnswer = "\x02\x41\x32\x01\x00\x74\x00\x03"s;
const std::string kDisconnectAnswer = "\x02\x41\x33\x01\x00\x75\x00\x03"s;
const std::string kScanStart = "\x02\x91\x01\x00\x00\x92\x03"s;
const std::string kScanEnd = "\x02\x91\x03\x00\x00\x94\x03"s;

std::string connectRequest(const tBtAddress& address)
{
  return "\x02\x52\x32\x06\x00\x8A"s + std::string(address.begin(), address.end()) + "\x03";
}

std::string textFrame(const std::string& base64)
{
  return "\x11"s + base64 + "\x03";
}

// Base64 read back on the host's side, written here apart from the module's encoder.
std::vector<uint8_t> decodeBase64(const std::string& text)
{
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// A scan result's record laid out field by field: address, page scan mode R1, class of
// device, clock offset 0, RSSI, then the name field.
std::string expectedRecord(const tBtAddress& address, int8_t rssi, const std::string& name)
{
  std::string record(142, '\0');
  std::copy(address.begin(), address.end(), record.begin());
  record[6] = 1;
  record.replace(7, 4, "\x04\x04\x24\x00"s);
  record[13] = static_cast<char>(rssi);
  record.replace(14, std::min<size_t>(name.size(), 128), name.substr(0, 128));
  return record;
}

std::string scanResult(const tBtAddress& address, int8_t rssi, const std::string& name)
{
  return "\x02\x91\x02\x8E\x00\x21"s + expectedRecord(address, rssi, name) + "\x03";
}

class BtModule : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_module.start());
    m_module.setTimings({5, 5, 5, 5, 5});
  }

  void TearDown() override { closePort(); }

  void openPort()
  {
    m_port = CreateFile(L"COM2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(m_port, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS bounded{0, 0, kReadBoundMs, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(m_port, &bounded));
  }

  void closePort()
  {
    if (m_port != INVALID_HANDLE_VALUE) CloseHandle(m_port);
    m_port = INVALID_HANDLE_VALUE;
  }

  // Raises the supply and then the enable line, as the host powers the module, opens the
  // port and reads the module's start up to its working stack.
  void powerUp()
  {
    m_gpio.setLevel(cBtModuleModel::kSupplyPin, 1);
    m_gpio.setLevel(cBtModuleModel::kEnablePin, 1);
    openPort();
    EXPECT_EQ(readFrame().substr(0, 1), "\x11");  // the start's log line
    ++m_sequence;
    EXPECT_EQ(readFrame(), "\x02\x41\x66\x00\x00\xA7\x03"s);
    expectEvent(0x60, {1});
    expectEvent(0x60, {2});
    EXPECT_EQ(readFrame(), "\x02\x41\x88\x00\x00\xC9\x03"s);
    EXPECT_TRUE(m_module.status().working);
  }

  void send(const std::string& bytes)
  {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }

  std::string readBytes(size_t size)
  {
    std::string got(size, '\0');
    DWORD read = 0;
    if (!ReadFile(m_port, got.data(), static_cast<DWORD>(size), &read, nullptr)) return {};
    got.resize(read);
    return got;
  }

  // One whole frame of either kind, as the module sent it; what came when it stops short.
  std::string readFrame()
  {
    std::string frame = readBytes(1);
    if (frame == "\x02") {
      frame += readBytes(5);
      if (frame.size() < 6) return frame;
      return frame + readBytes(static_cast<uint8_t>(frame[3]) + (static_cast<uint8_t>(frame[4]) << 8) + 1);
    }
    while (!frame.empty() && frame.back() != '\x03' && frame.size() < 100) {
      const std::string next = readBytes(1);
      if (next.empty()) break;
      frame += next;
    }
    return frame;
  }

  // The packet of the next text frame; every text frame takes the next sequence number.
  std::vector<uint8_t> readPacket()
  {
    const std::string frame = readFrame();
    EXPECT_GE(frame.size(), 2u);
    if (frame.size() < 2) return {};
    EXPECT_EQ(frame.front(), '\x11');
    EXPECT_EQ(frame.back(), '\x03');
    std::vector<uint8_t> packet = decodeBase64(frame.substr(1, frame.size() - 2));
    EXPECT_GE(packet.size(), 11u);
    if (packet.size() >= 4) {
      EXPECT_EQ(packet[3], m_sequence);
    }
    ++m_sequence;
    return packet;
  }

  // The next frame is a stack event with exactly these parameters.
  void expectEvent(uint8_t code, const std::vector<uint8_t>& parameters)
  {
    const auto size = static_cast<uint8_t>(parameters.size() + 2);
    std::vector<uint8_t> expected{0, 0, 0, m_sequence, 4, 0, 0, 0, 0, size, 0, code, static_cast<uint8_t>(size - 2)};
    expected.insert(expected.end(), parameters.begin(), parameters.end());
    EXPECT_EQ(readPacket(), expected) << "event 0x" << std::hex << int{code};
  }

  // The next frame is this log line.
  void expectLog(const std::string& text)
  {
    std::vector<uint8_t> expected{0, 0, 0, m_sequence, 0xFF, 0, 0, static_cast<uint8_t>(text.size()), 0, 0, 0};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(readPacket(), expected);
  }

  // Nothing was sent before this point: a log line sent now is the next frame.
  void expectNothingBefore(const std::string& marker)
  {
    ASSERT_TRUE(m_module.sendLog(marker));
    expectLog(marker);
  }

  std::vector<uint8_t> connectionComplete(uint8_t status, const tBtAddress& address)
  {
    return {status, 0x80, 0x00, address[5], address[4], address[3], address[2], address[1], address[0], 0x01, 0x00};
  }

  cGpioModel m_gpio;
  cBtModuleModel m_module{m_gpio};
  HANDLE m_port = INVALID_HANDLE_VALUE;
  uint8_t m_sequence = 0;
};

}  // namespace

TEST_F(BtModule, StartsOnlyWithSupplyAndEnableAndReportsItsStackAsEncoded)
{
  m_gpio.setLevel(cBtModuleModel::kEnablePin, 1);
  EXPECT_FALSE(m_module.status().powered);
  m_gpio.setLevel(cBtModuleModel::kSupplyPin, 1);
  EXPECT_TRUE(m_module.status().powered);
  openPort();
  EXPECT_EQ(readFrame(), textFrame("AAAAAP8AABEAAABidCBtb2R1bGUgc3RhcnRlZA=="));
  EXPECT_EQ(readFrame(), "\x02\x41\x66\x00\x00\xA7\x03"s);
  EXPECT_EQ(readFrame(), textFrame("AAAAAQQAAAAAAwBgAQE="));  // stack initialising
  EXPECT_EQ(readFrame(), textFrame("AAAAAgQAAAAAAwBgAQI="));  // stack working
  EXPECT_EQ(readFrame(), "\x02\x41\x88\x00\x00\xC9\x03"s);
  EXPECT_TRUE(m_module.status().working);

  m_gpio.setLevel(cBtModuleModel::kEnablePin, 0);
  EXPECT_FALSE(m_module.status().powered);
  EXPECT_FALSE(m_module.status().working);
  EXPECT_FALSE(m_module.sendKey(0x44));
  EXPECT_FALSE(m_module.sendLog("in reset"));
}

TEST_F(BtModule, ScanReportsStartEveryDeviceAndEnd)
{
  m_module.addDevice({kHeadset, "WH-1000XM3", -45});
  m_module.addDevice({kSpeaker, "Колонка", -80});
  powerUp();
  // In two pieces, as a host's writes may arrive.
  send(kScanRequest.substr(0, 3));
  send(kScanRequest.substr(3));
  EXPECT_EQ(readFrame(), kScanStart);
  EXPECT_EQ(readFrame(), scanResult(kHeadset, -45, "WH-1000XM3"));
  EXPECT_EQ(readFrame(), scanResult(kSpeaker, -80, "Колонка"));
  EXPECT_EQ(readFrame(), kScanEnd);
  ASSERT_TRUE(m_module.waitForRequests(1, kReadBoundMs));
  ASSERT_EQ(m_module.requests().size(), 1u);
  EXPECT_EQ(m_module.requests()[0].opcode, 0x80);
  EXPECT_TRUE(m_module.requests()[0].payload.empty());

  // With no device around the scan still ends.
  m_module.clearDevices();
  send(kScanRequest);
  EXPECT_EQ(readFrame(), kScanStart);
  EXPECT_EQ(readFrame(), kScanEnd);
  EXPECT_EQ(m_module.status().scans, 2u);
}

TEST_F(BtModule, DeviceNamesFillTheRecordAtMost)
{
  const struct {
    size_t length;
    bool terminated;
  } rows[] = {{0, true}, {127, true}, {128, false}, {248, false}};
  powerUp();
  for (const auto& row : rows) {
    const std::string name(row.length, 'N');
    m_module.clearDevices();
    m_module.addDevice({kHeadset, name, -60});
    send(kScanRequest);
    EXPECT_EQ(readFrame(), kScanStart);
    const std::string result = readFrame();
    EXPECT_EQ(result.size(), 149u);
    EXPECT_EQ(result, scanResult(kHeadset, -60, name)) << row.length;
    EXPECT_EQ(result.substr(6 + 14, 128).find('\0') != std::string::npos, row.terminated) << row.length;
    EXPECT_EQ(readFrame(), kScanEnd);
  }
}

TEST_F(BtModule, ConnectIsAnsweredAndCompletedAsScripted)
{
  m_module.addDevice({kHeadset, "Headset", -50});
  powerUp();
  const struct {
    const char* name;
    tBtAddress address;
    int scripted;  // the outcome scripted before, or 0 for the default
    int status;    // the completion's status; -1 none
  } rows[] = {
      {"known device", kHeadset, 0, 0x00},
      {"unknown device", kSpeaker, 0, 0x04},
      {"scripted failure", kHeadset, 0x05, 0x05},
      {"failure cleared again", kHeadset, 0, 0x00},
      {"never completes", kHeadset, cBtModuleModel::kNoCompletion, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_module.setConnectOutcome(row.address, row.scripted);
    send(connectRequest(row.address));
    EXPECT_EQ(readFrame(), kConnectAnswer);
    if (row.status < 0) {
      expectNothingBefore("no completion");
      EXPECT_FALSE(m_module.status().link);
      continue;
    }
    expectEvent(0x03, connectionComplete(static_cast<uint8_t>(row.status), row.address));
    if (row.status != 0) {
      EXPECT_FALSE(m_module.status().link);
      continue;
    }
    expectEvent(0x61, {1});
    EXPECT_EQ(m_module.status().link, row.address);
    send(kDisconnectRequest);
    EXPECT_EQ(readFrame(), kDisconnectAnswer);
    expectEvent(0x05, {0x00, 0x80, 0x00, 0x16});
    expectEvent(0x61, {0});
    EXPECT_FALSE(m_module.status().link);
  }
  // The module records a request once its answer is out: the last one may still be on its way.
  ASSERT_TRUE(m_module.waitForRequests(7, kReadBoundMs));
  EXPECT_EQ(m_module.status().connects, 5u);
  EXPECT_EQ(m_module.status().disconnects, 2u);
  ASSERT_EQ(m_module.requests().size(), 7u);
  EXPECT_EQ(m_module.requests()[0].opcode, 0x32);
  EXPECT_EQ(m_module.requests()[0].payload, std::vector<uint8_t>(kHeadset.begin(), kHeadset.end()));
}

TEST_F(BtModule, APageToADeviceOutOfReachFailsOnlyWhenThePageTimeHasRunOut)
{
  constexpr uint32_t kPageMs = 400;
  m_module.setTimings({5, 5, 5, 5, kPageMs});
  m_module.addDevice({kHeadset, "Headset", -50});
  powerUp();
  const DWORD sent = GetTickCount();
  send(connectRequest(kSpeaker));
  EXPECT_EQ(readFrame(), kConnectAnswer);
  // A device in reach, asked for later, links while the page to the other one still runs.
  send(connectRequest(kHeadset));
  EXPECT_EQ(readFrame(), kConnectAnswer);
  expectEvent(0x03, connectionComplete(0x00, kHeadset));
  expectEvent(0x61, {1});
  expectEvent(0x03, connectionComplete(0x04, kSpeaker));
  EXPECT_GE(GetTickCount() - sent, kPageMs);
}

TEST_F(BtModule, OneLinkAtATimeAndDisconnectWithoutLinkIsOnlyAnswered)
{
  m_module.addDevice({kHeadset, "Headset", -50});
  m_module.addDevice({kSpeaker, "Speaker", -50});
  powerUp();
  send(kDisconnectRequest);
  EXPECT_EQ(readFrame(), kDisconnectAnswer);
  expectNothingBefore("not linked");

  send(connectRequest(kHeadset));
  EXPECT_EQ(readFrame(), kConnectAnswer);
  expectEvent(0x03, connectionComplete(0x00, kHeadset));
  expectEvent(0x61, {1});
  send(connectRequest(kSpeaker));
  EXPECT_EQ(readFrame(), kConnectAnswer);
  expectEvent(0x03, connectionComplete(0x0B, kSpeaker));
  EXPECT_EQ(m_module.status().link, kHeadset);

  // A connect whose address is not six bytes is refused in its answer.
  send("\x02\x52\x32\x01\x00\x85\x01\x03"s);
  EXPECT_EQ(readFrame(), "\x02\x41\x32\x01\x00\x74\x12\x03"s);
  expectNothingBefore("refused");

  // The headset switched off: the link ends from its side.
  EXPECT_TRUE(m_module.removeDevice(kHeadset));
  expectEvent(0x05, {0x00, 0x80, 0x00, 0x13});
  expectEvent(0x61, {0});
  EXPECT_FALSE(m_module.status().link);
  EXPECT_FALSE(m_module.removeDevice(kHeadset));
}

TEST_F(BtModule, RemoteKeysCarryTheOperationIdAsFourthParameter)
{
  EXPECT_FALSE(m_module.sendKey(0x44));
  powerUp();
  for (uint8_t id : {0x41, 0x42, 0x44, 0x45, 0x46, 0x4B, 0x4C}) {
    ASSERT_TRUE(m_module.sendKey(id));
    expectEvent(0xEC, {0x1C, 0x41, 0x00, id, 0x00, 0x00});
  }
  EXPECT_EQ(m_module.status().keys, 7u);
  // The play key's whole frame, with sequence number 10 after the start's three text frames
  // and the seven keys.
  ASSERT_TRUE(m_module.sendKey(0x44));
  EXPECT_EQ(readFrame(), textFrame("AAAACgQAAAAACADsBhxBAEQAAA=="));
}

TEST_F(BtModule, LogLinesAreSplitToFitAPacket)
{
  powerUp();
  ASSERT_TRUE(m_module.sendLog("marker"));
  EXPECT_EQ(readFrame(), textFrame("AAAAA/8AAAYAAABtYXJrZXI="));
  ++m_sequence;
  const std::string full(53, 'a');
  ASSERT_TRUE(m_module.sendLog(full));
  expectLog(full);
  ASSERT_TRUE(m_module.sendLog(full + "bc"));
  expectLog(full);
  expectLog("bc");
}

TEST_F(BtModule, SilenceDropsEverythingTheModuleWouldSend)
{
  m_module.addDevice({kHeadset, "Headset", -50});
  powerUp();
  m_module.setSilent(true);
  EXPECT_TRUE(m_module.status().silent);
  EXPECT_TRUE(m_module.sendKey(0x44));
  EXPECT_TRUE(m_module.sendLog("unheard"));
  // The completions would come long after the test.
  m_module.setTimings({5, 5, 3600000, 3600000, 3600000});
  send(connectRequest(kHeadset));
  send(kScanRequest);
  ASSERT_TRUE(m_module.waitForRequests(2, kReadBoundMs));
  EXPECT_EQ(m_module.status().connects, 1u);
  EXPECT_EQ(m_module.status().scans, 1u);
  m_module.setSilent(false);
  m_sequence += 2;  // the key and the log line took their numbers
  expectNothingBefore("heard again");
}

TEST_F(BtModule, AResetDropsTheLinkAndWhatWaitedOnTheLine)
{
  m_module.addDevice({kHeadset, "Headset", -50});
  powerUp();
  send(connectRequest(kHeadset));
  EXPECT_EQ(readFrame(), kConnectAnswer);
  expectEvent(0x03, connectionComplete(0x00, kHeadset));
  expectEvent(0x61, {1});

  // The host closes the port before it drives the line low; what the module sends then
  // waits on the line.
  closePort();
  ASSERT_TRUE(m_module.sendLog("left on the line"));
  ++m_sequence;
  m_gpio.setLevel(cBtModuleModel::kEnablePin, 0);
  EXPECT_FALSE(m_module.status().link);
  // The start is what comes first after the reset.
  powerUp();
  EXPECT_FALSE(m_module.status().link);
}

TEST_F(BtModule, MalformedRequestsAreDroppedAndTheNextFrameIsHeard)
{
  powerUp();
  const std::string dropped[] = {
      "\x02\x52\x80\x00\x00\xD3\x03"s,      // wrong checksum
      "\x02\x53\x80\x00\x00\xD3\x03"s,      // not a request
      "\x02\x52\x80\x00\x00\xD2\x04"s,      // no ETX where the frame ends
      "\x02\x52\x80\x54\x01\x27\x00\x03"s,  // 340 payload bytes announced
  };
  for (const std::string& frame : dropped) send("noise" + frame);
  send(kDisconnectRequest);
  EXPECT_EQ(readFrame(), kDisconnectAnswer);
  EXPECT_EQ(m_module.status().badRequests, 4u);
  ASSERT_TRUE(m_module.waitForRequests(1, kReadBoundMs));
  ASSERT_EQ(m_module.requests().size(), 1u);

  // STX and ETX inside the payload are address bytes like any other.
  const tBtAddress framing{0x02, 0x03, 0x02, 0x11, 0x03, 0x03};
  send(connectRequest(framing));
  EXPECT_EQ(readFrame(), kConnectAnswer);
  expectEvent(0x03, connectionComplete(0x04, framing));
  ASSERT_TRUE(m_module.waitForRequests(2, kReadBoundMs));
  ASSERT_EQ(m_module.requests().size(), 2u);
  EXPECT_EQ(m_module.requests()[1].payload, std::vector<uint8_t>(framing.begin(), framing.end()));
}
