/*
 * Tests the transport layer below the reader: power pins, packet reads announced by the IRQ pin,
 * write retries and waits that end when the owner stops. SetUp powers the controller and keeps the
 * bus open for the whole test. A reset command then serves as the source of data, since it makes
 * the controller queue two packets. Reads give no status but a byte count, where 0 means that
 * nothing was received.
 */
#include "boardctl/NfcLibrary/TML/tml_owner.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/Cnfc.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/nfc/cNfcControllerModel.h"
#include "platform/clock/clock.h"
#include "platform/nci/tml.h"
#include "testsupport/cerr_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The transport on a simulated bus with the controller powered up.
class NfcTransport : public testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(20);
    m_board.i2c().attachChip(I2C_ADDRESS_NFC, m_controller);
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_TRUE(I2CBusLockInit());
    ASSERT_TRUE(TmlPowerUp());
    m_bus = TmlBusOpen("test", 1);
    ASSERT_NE(m_bus, INVALID_HANDLE_VALUE);
  }

  void TearDown() override
  {
    // The reverse of SetUp: the bus is closed while its lock exists, and VEN is dropped while the
    // GPIO handle is open.
    TmlBusClose("test", 2);
    TmlPowerDown();
    I2CBusLockDeinit();
    gpio_handle_close();
    clock_set_time_scale(1);
  }

  // Writes CORE_RESET_CMD; the controller then has its response and notification ready.
  bool reset()
  {
    const uint8_t command[] = {0x20, 0x00, 0x01, 0x01};
    DWORD written = 0;
    // A write counts just when all 4 bytes went out.
    return TmlWrite(m_bus, command, sizeof command, &written) && written == sizeof command;
  }

  size_t countOf(const std::string& text, const std::string& what)
  {
    size_t n = 0;
    // Each search begins one character after the last hit, and find returns npos at the end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  cBoardBus m_board;
  const std::shared_ptr<cNfcControllerModel> m_controller = std::make_shared<cNfcControllerModel>(m_board.gpio());
  HANDLE m_bus = INVALID_HANDLE_VALUE;
};

} // namespace

TEST_F(NfcTransport, PowerUpDrivesTheControllerPins)
{
  EXPECT_EQ(m_board.gpio().level(cNfcControllerModel::kVenPin), 1);
  EXPECT_EQ(m_board.gpio().direction(cNfcControllerModel::kVenPin), cGpioModel::eDirectionOutput);
  EXPECT_EQ(m_board.gpio().direction(cNfcControllerModel::kIrqPin), cGpioModel::eDirectionInput);
  TmlPowerDown();
  EXPECT_EQ(m_board.gpio().level(cNfcControllerModel::kVenPin), 0);
}

TEST_F(NfcTransport, PacketIsReadHeaderFirstAndIrqFallsWhenAllIsRead)
{
  ASSERT_TRUE(reset());
  EXPECT_EQ(m_board.gpio().level(cNfcControllerModel::kIrqPin), 1);
  uint8_t buffer[16] = {};
  DWORD count = 0;
  TmlReadWaitIrq(m_bus, buffer, sizeof buffer, &count, 100);
  // The response is a 3-byte header and 1 byte of payload; the notification that follows has 2, so
  // 5 in all. IRQ may fall after the second, not before.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(buffer[0], 0x40);
  EXPECT_EQ(buffer[3], 0x00);
  TmlReadWaitIrq(m_bus, buffer, sizeof buffer, &count, 100);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(buffer[0], 0x60);
  EXPECT_EQ(m_board.gpio().level(cNfcControllerModel::kIrqPin), 0);

  // Nothing more: the wait runs out.
  TmlReadWaitIrq(m_bus, buffer, sizeof buffer, &count, 50);
  EXPECT_EQ(count, 0u);
}

TEST_F(NfcTransport, PacketLargerThanTheBufferGivesNothing)
{
  ASSERT_TRUE(reset());
  // Room for the header but not for the fourth byte. The count starts at 99, so the 0 has to come
  // from the call.
  uint8_t small[3] = {};
  DWORD count = 99;
  TmlReadWaitIrq(m_bus, small, sizeof small, &count, 100);
  EXPECT_EQ(count, 0u);
}

TEST_F(NfcTransport, WriteToASilentControllerIsTriedThreeTimes)
{
  m_board.i2c().setNack(I2C_ADDRESS_NFC, true);
  cCerrCapture debugOutput;
  const uint8_t command[] = {0x20, 0x00, 0x01, 0x01};
  DWORD written = 99;
  EXPECT_FALSE(TmlWrite(m_bus, command, sizeof command, &written));
  EXPECT_EQ(written, 0u);
  // Three failed attempts leave three pairs of lines, and the caller sees a single false with 0
  // bytes written.
  EXPECT_EQ(countOf(debugOutput.text(), "I2C_WRITE: NFC I2C write failed! err "), 3u);
  EXPECT_EQ(countOf(debugOutput.text(), "ERROR: "), 3u);

  uint8_t buffer[8];
  EXPECT_FALSE(TmlI2cRead(m_bus, buffer, sizeof buffer));
  EXPECT_NE(debugOutput.text().find("NFC I2C read failed!\r\n"), std::string::npos);
}

TEST_F(NfcTransport, WaitsGiveUpOnceTheOwnerStops)
{
  Cnfc owner;
  // A stop without a start is enough to mark the owner as stopping.
  owner.Stop();
  TmlSetOwner(&owner);
  ASSERT_TRUE(TmlPowerUp());
  // Even a packet waiting does not hold a stopping reader.
  ASSERT_TRUE(reset());
  uint8_t buffer[16] = {};
  DWORD count = 99;
  TmlReadWaitIrq(m_bus, buffer, sizeof buffer, &count, 0);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(TmlWaitIrq(0));
  EXPECT_FALSE(TmlWaitIrq(1000));
  // The owner is a local object, so the transport must let go of it before the test ends.
  TmlClearOwner(&owner);
  // The packet was not read and IRQ is still high: without an owner the same wait succeeds at
  // once.
  EXPECT_TRUE(TmlWaitIrq(0));
}
