// The module's serial port class over an in-memory line: opening once at 9600 8N1 with the
// default event mask, line settings and flow control read back, errors on a closed port, and
// bytes both ways without blocking.
#include "connectivity/bluetooth/CSerial2.h"
#include "platform/wince/cDeviceModel.h"
#include "platform/wince/cSerialPortModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// An in-memory line that keeps what the port transmits. One mutex guards m_sent on both sides, so
// a test may read it while another thread is transmitting.
class cCapturingLine : public cSerialPortModel {
public:
  std::vector<uint8_t> sent() const
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The copy is made while the lock is still held, so the caller gets a stable snapshot.
    return m_sent;
  }

protected:
  void transmit(const uint8_t* data, size_t size) override
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sent.insert(m_sent.end(), data, data + size);
  }

private:
  mutable std::mutex m_lock;
  std::vector<uint8_t> m_sent;
};

class BtSerialTest : public ::testing::Test {
protected:
  BtSerialTest()
  {
    // The factory holds its own share of the line, so the opened device and the test work on the
    // same object and neither depends on the other's lifetime.
    std::shared_ptr<cCapturingLine> line = m_line;
    wince_register_device(L"COM2:", [line] { return line; });
  }
  // The destructor body runs before the members go, so the name is withdrawn ahead of the port and
  // the line.
  ~BtSerialTest() override { wince_unregister_device(L"COM2:"); }

  std::shared_ptr<cCapturingLine> m_line = std::make_shared<cCapturingLine>();
  CSerial2 m_port;
};

TEST_F(BtSerialTest, OpensOnceWithTheDefaults)
{
  ASSERT_EQ(m_port.OpenPort(L"COM2:", 0, 0, false), 0);
  // The second open is refused and the first stays in force, as the settings read below show.
  // After ClosePort() the same object opens again.
  EXPECT_EQ(m_port.OpenPort(L"COM2:", 0, 0, false), CSerial2::kErrorAlreadyInitialized);
  EXPECT_EQ(m_port.GetBaudRate(), 9600);
  EXPECT_EQ(m_port.GetByteSize(), 8);
  EXPECT_EQ(m_port.GetParityMode(), NOPARITY);
  EXPECT_EQ(m_port.GetStopBitsMode(), ONESTOPBIT);
  EXPECT_EQ(m_port.GetHandshakeMode(), CSerial2::eHandshakeNone);
  EXPECT_EQ(m_port.GetEventMask(), 0xC1u);
  EXPECT_EQ(m_port.ClosePort(), 0);
  EXPECT_EQ(m_port.OpenPort(L"COM2:", 0, 0, false), 0);
}

TEST_F(BtSerialTest, AMissingDeviceKeepsTheSystemsError)
{
  // The system's code is returned unchanged and also kept for lastError(). The cast only matches
  // the signed return type.
  EXPECT_EQ(m_port.OpenPort(L"COM9:", 0, 0, false), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(m_port.lastError(), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(m_port.isOpen());
}

TEST_F(BtSerialTest, SetsTheLineAndReadsItBack)
{
  ASSERT_EQ(m_port.OpenPort(L"COM2:", 0, 0, false), 0);
  // Each value differs from its default of 9600, 8, none and one, so a setting that was not
  // applied would show.
  ASSERT_EQ(m_port.SetLine(115200, 7, EVENPARITY, TWOSTOPBITS), 0);
  EXPECT_EQ(m_port.GetBaudRate(), 115200);
  EXPECT_EQ(m_port.GetByteSize(), 7);
  EXPECT_EQ(m_port.GetParityMode(), EVENPARITY);
  EXPECT_EQ(m_port.GetStopBitsMode(), TWOSTOPBITS);
  ASSERT_EQ(m_port.SetEventCharacter('\n', true), 0);
  EXPECT_EQ(m_port.GetEventCharacter(), '\n');
  // Enabling the event character adds EV_RXFLAG to the mask and keeps the default bits.
  EXPECT_EQ(m_port.GetEventMask(), 0xC1u | EV_RXFLAG);
}

TEST_F(BtSerialTest, FlowControlAndReadModes)
{
  ASSERT_EQ(m_port.OpenPort(L"COM2:", 0, 0, false), 0);
  // Each mode is set over the one before it, so the flags of the old mode have to be cleared for
  // the read-back to match.
  for (int mode : {CSerial2::eHandshakeHardware, CSerial2::eHandshakeSoftware, CSerial2::eHandshakeNone}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(m_port.SetHandshake(mode), 0);
    EXPECT_EQ(m_port.GetHandshakeMode(), mode);
  }
  EXPECT_EQ(m_port.SetHandshake(3), CSerial2::kErrorInvalidArg);
  EXPECT_EQ(m_port.SetReadMode(2), CSerial2::kErrorInvalidArg);
  EXPECT_EQ(m_port.lastError(), CSerial2::kErrorInvalidArg);
  // A successful call resets the stored error to 0, so lastError() speaks only of the latest
  // operation.
  EXPECT_EQ(m_port.SetReadMode(CSerial2::eReadNonBlocking), 0);
  EXPECT_EQ(m_port.lastError(), 0);
}

TEST_F(BtSerialTest, AClosedPortRefusesEveryOperation)
{
  uint8_t byte = 0;
  // Starts at 7 so that the later check for 0 proves that a refused read still clears the count.
  DWORD count = 7;
  const std::vector<std::function<LONG()>> calls = {
      [&] { return m_port.ClosePort(); },
      [&] { return m_port.SetLine(115200, 8, NOPARITY, ONESTOPBIT); },
      [&] { return m_port.SetEventCharacter('x', true); },
      [&] { return m_port.SetEventMask(EV_RXCHAR); },
      [&] { return m_port.AwaitEvent(); },
      [&] { return m_port.SetHandshake(CSerial2::eHandshakeNone); },
      [&] { return m_port.SetReadMode(CSerial2::eReadBlocking); },
      [&] { return m_port.WriteText("AT"); },
      [&] { return m_port.ReadData(&byte, 1, &count); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i](), LONG(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(count, 0u);
  // Getters have no error return: on a closed port the baud rate and handshake give -1, and the
  // event mask and character give 0.
  EXPECT_EQ(m_port.GetBaudRate(), -1);
  EXPECT_EQ(m_port.GetHandshakeMode(), -1);
  EXPECT_EQ(m_port.GetEventMask(), 0u);
  EXPECT_EQ(m_port.GetEventCharacter(), 0);
  // The getters called in between leave the stored error as it was.
  EXPECT_EQ(m_port.lastError(), LONG(ERROR_INVALID_HANDLE));
}

TEST_F(BtSerialTest, MovesBytesWithoutBlocking)
{
  ASSERT_EQ(m_port.OpenPort(L"COM2:", 0, 0, false), 0);
  const uint8_t request[] = {0x02, 0x52, 0x33, 0, 0, 0x85, 0x03};
  // Both counts start at 99, a value no transfer here can produce, so a count left unwritten would
  // be noticed.
  DWORD written = 99;
  ASSERT_EQ(m_port.WriteData(request, sizeof request, &written), 0);
  EXPECT_EQ(written, sizeof request);
  EXPECT_EQ(m_line->sent(), std::vector<uint8_t>(request, request + sizeof request));

  uint8_t buffer[16] = {};
  DWORD read = 99;
  // With nothing received, the read succeeds at once with a count of 0 and does not wait.
  ASSERT_EQ(m_port.ReadData(buffer, sizeof buffer, &read), 0);
  EXPECT_EQ(read, 0u);
  m_line->receive("\x11QQ\x03", 4);
  ASSERT_EQ(m_port.ReadData(buffer, sizeof buffer, &read), 0);
  // Sixteen bytes were asked for and four had arrived. The count, not a terminator, bounds the
  // string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "\x11QQ\x03");
}

}  // namespace
