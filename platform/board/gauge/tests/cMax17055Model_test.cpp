/*
 * Drives the simulated gauge with the byte transfers a driver makes and checks the countdowns
 * after a reset and a model refresh, the registers that learning moves, and the injected faults.
 * readReg() goes over the bus and so uses up a step of a countdown, whereas gauge.reg() is const
 * and leaves the countdowns alone. Each test builds its own gauge, so no state passes between
 * them.
 */
#include "platform/board/gauge/cMax17055Model.h"

#include <gtest/gtest.h>

namespace {

// Reads a register as the driver does: the register pointer, then two bytes low first.
uint16_t readReg(cMax17055Model& gauge, uint8_t reg)
{
  // EXPECT rather than ASSERT, because a fatal ASSERT returns no value and would not compile in a
  // function returning uint16_t.
  uint8_t bytes[2] = {};
  EXPECT_TRUE(gauge.write(&reg, 1));
  EXPECT_TRUE(gauge.read(bytes, 2));
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void writeReg(cMax17055Model& gauge, uint8_t reg, uint16_t value)
{
  const uint8_t bytes[3] = {reg, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  EXPECT_TRUE(gauge.write(bytes, sizeof bytes));
}

}  // namespace

TEST(Max17055Model, ResetHoldsDataNotReadyForItsReadsAndRefreshClearsItself)
{
  cMax17055Model gauge;
  gauge.powerOnReset(2);
  EXPECT_EQ(readReg(gauge, cMax17055Model::kStatus) & cMax17055Model::kStatusPor, cMax17055Model::kStatusPor);
  // Two not-ready reads were asked for, so the third FStat read is the first with bit 0 clear; the
  // Status read above does not count.
  EXPECT_EQ(readReg(gauge, cMax17055Model::kFStat) & 1, 1);
  EXPECT_EQ(readReg(gauge, cMax17055Model::kFStat) & 1, 1);
  EXPECT_EQ(readReg(gauge, cMax17055Model::kFStat) & 1, 0);

  gauge.setRefreshReads(2);
  writeReg(gauge, cMax17055Model::kModelCFG, 0x8000);
  EXPECT_EQ(readReg(gauge, cMax17055Model::kModelCFG), 0x8000);
  EXPECT_EQ(readReg(gauge, cMax17055Model::kModelCFG), 0x8000);
  EXPECT_EQ(readReg(gauge, cMax17055Model::kModelCFG), 0x0000);
}

TEST(Max17055Model, LearningMovesTheLearnedRegistersAndResetForgetsThem)
{
  cMax17055Model gauge;
  const uint16_t capacity = gauge.reg(cMax17055Model::kFullCapNom);
  const uint16_t rcomp0 = gauge.reg(cMax17055Model::kRComp0);
  gauge.learn(50);
  // Cycles counts in hundredths of a cycle, so 50 cycles read as 5000.
  EXPECT_EQ(gauge.reg(cMax17055Model::kCycles), 5000);
  EXPECT_LT(gauge.reg(cMax17055Model::kFullCapNom), capacity);
  EXPECT_EQ(gauge.reg(cMax17055Model::kFullCapRep), gauge.reg(cMax17055Model::kFullCapNom));
  EXPECT_NE(gauge.reg(cMax17055Model::kRComp0), rcomp0);
  gauge.powerOnReset();
  EXPECT_EQ(gauge.reg(cMax17055Model::kCycles), 0);
  EXPECT_EQ(gauge.reg(cMax17055Model::kFullCapNom), capacity);
}

TEST(Max17055Model, FaultsAndStuckRegisters)
{
  cMax17055Model gauge;
  gauge.setStuck(cMax17055Model::kRComp0, true);
  writeReg(gauge, cMax17055Model::kRComp0, 0x1234);
  EXPECT_NE(readReg(gauge, cMax17055Model::kRComp0), 0x1234);
  // The one-byte pointer write inside readReg() is not logged, so the size stays 1.
  ASSERT_EQ(gauge.writes().size(), 1u);  // the write was taken, and logged

  gauge.readFaults().failNext(ERROR_GEN_FAILURE);
  uint8_t bytes[2];
  // The fault is used up by one call, so the same read succeeds right after.
  EXPECT_FALSE(gauge.read(bytes, 2));
  EXPECT_TRUE(gauge.read(bytes, 2));
  gauge.writeFaults().failNext(ERROR_GEN_FAILURE);
  const uint8_t reg = 0;
  EXPECT_FALSE(gauge.write(&reg, 1));
}
