// The simulated I2C master: what it refuses in a transfer block, how it routes reads, the
// register chip's pointer, and the exclusive open.
#include "platform/board/bus/cI2CBusModel.h"

#include "platform/board/bus/cI2CRegisterChip.h"
#include "platform/board/bus/i2c_driver.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts each test with an open bus in master mode and a 16-register chip at 0x36, which is
// written to with address byte 0x6C.
struct BusModelFixture : ::testing::Test {
  void SetUp() override
  {
    ASSERT_EQ(bus.open(0, 0), ERROR_SUCCESS);
    DWORD returned = 0;
    ASSERT_EQ(bus.ioControl(I2C_IOCTL_SET_MASTER_MODE, nullptr, 0, nullptr, 0, returned), ERROR_SUCCESS);
    bus.attachChip(0x36, chip);
  }

  // The size can be given separately so that a test can claim a wrong length for a complete block.
  DWORD run(I2C_TRANSFER_BLOCK block, DWORD size = sizeof(I2C_TRANSFER_BLOCK))
  {
    DWORD returned = 0;
    return bus.ioControl(I2C_IOCTL_TRANSFER, &block, size, nullptr, 0, returned);
  }

  cI2CBusModel bus;
  std::shared_ptr<cI2CRegisterChip> chip = std::make_shared<cI2CRegisterChip>(16);
};

TEST_F(BusModelFixture, MalformedBlocksAreRefused)
{
  uint8_t bytes[2] = {0x6C, 0x00};
  int32_t result = 0;
  I2C_PACKET good{I2C_RW_WRITE, {}, bytes, 2, 0, &result};
  I2C_PACKET unknownOp = good;
  unknownOp.byRw = 3;
  I2C_PACKET emptyWrite = good;
  emptyWrite.wLen = 0;
  I2C_PACKET nullBuffer = good;
  nullBuffer.pbyBuf = nullptr;
  // Each case spoils one thing about a good transfer. The count of 65 is the first above the limit
  // of 64, and it is refused before the packet list is walked, so pointing at a single packet is
  // enough.
  const struct {
    const char* name;
    I2C_TRANSFER_BLOCK block;
    DWORD size;
  } cases[] = {
      {"no packets", {&good, 0}, sizeof(I2C_TRANSFER_BLOCK)},
      {"negative count", {&good, -1}, sizeof(I2C_TRANSFER_BLOCK)},
      {"too many", {&good, 65}, sizeof(I2C_TRANSFER_BLOCK)},
      {"null packets", {nullptr, 1}, sizeof(I2C_TRANSFER_BLOCK)},
      {"short block", {&good, 1}, 4},
      {"unknown operation", {&unknownOp, 1}, sizeof(I2C_TRANSFER_BLOCK)},
      {"write without address", {&emptyWrite, 1}, sizeof(I2C_TRANSFER_BLOCK)},
      {"null buffer", {&nullBuffer, 1}, sizeof(I2C_TRANSFER_BLOCK)},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.block, c.size), ERROR_INVALID_PARAMETER) << c.name;
  // Refusal comes before any packet runs, so nothing was logged.
  EXPECT_TRUE(bus.packets().empty());
  // The unspoiled packet goes through, which shows that the refusals came from the defects and not
  // from the setup.
  EXPECT_EQ(run({&good, 1}), ERROR_SUCCESS);
}

// No address byte with bit 0 set precedes the read, so it has no target and fails; the valid write
// behind it must not run.
TEST_F(BusModelFixture, ReadWithoutAddressingFailsAndStopsTheTransfer)
{
  uint8_t buffer[2] = {};
  uint8_t write[2] = {0x6C, 0x01};
  // 7 is a marker: the model would store -1 or the length 2 here, so a 7 left in place shows that
  // the packet was never reached.
  int32_t results[2] = {7, 7};
  I2C_PACKET packets[2] = {{I2C_RW_READ, {}, buffer, 2, 0, &results[0]},
                           {I2C_RW_WRITE, {}, write, 2, 0, &results[1]}};
  EXPECT_EQ(run({packets, 2}), ERROR_GEN_FAILURE);
  EXPECT_EQ(results[0], -1);
  EXPECT_EQ(results[1], 7);
  ASSERT_EQ(bus.packets().size(), 1u);
  EXPECT_FALSE(bus.packets()[0].acked);
}

TEST_F(BusModelFixture, TransfersNeedMasterModeAfterEachOpen)
{
  // Reopening drops the master mode that SetUp() had set.
  bus.close();
  ASSERT_EQ(bus.open(0, 0), ERROR_SUCCESS);
  uint8_t write[1] = {0x6C};
  int32_t result = 0;
  I2C_PACKET packet{I2C_RW_WRITE, {}, write, 1, 0, &result};
  EXPECT_EQ(run({&packet, 1}), ERROR_NOT_READY);
  // The bus is still open from the call above, so a second open is refused.
  EXPECT_EQ(bus.open(0, 0), ERROR_SHARING_VIOLATION);
}

// On four registers, the write points at register 3, stores 0xA there, wraps and stores 0xB in
// register 0. Reading three bytes from register 2 then crosses the same wrap: 2, 3, 0.
TEST(I2CRegisterChip, PointerAdvancesAndWraps)
{
  cI2CRegisterChip chip(4);
  const uint8_t write[] = {3, 0xA, 0xB};
  ASSERT_TRUE(chip.write(write, sizeof write));
  EXPECT_EQ(chip.reg(3), 0xA);
  EXPECT_EQ(chip.reg(0), 0xB);
  const uint8_t point[] = {2};
  ASSERT_TRUE(chip.write(point, 1));
  uint8_t read[3] = {};
  ASSERT_TRUE(chip.read(read, 3));
  EXPECT_EQ(read[0], 0);
  EXPECT_EQ(read[1], 0xA);
  EXPECT_EQ(read[2], 0xB);
}

} // namespace
