#include "boardctl/MAX17055/CMAX17055.h"

#include "boardctl/bus/i2c_bus.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/gauge/cMax17055Model.h"
#include "platform/clock/clock.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Write = cMax17055Model::sWrite;

// The driver against the simulated gauge on the simulated bus.
class Max17055Driver : public testing::Test {
protected:
  void SetUp() override
  {
    // The driver's settle waits (350 and 500 ms) run scaled down.
    clock_set_time_scale(20);
    ASSERT_TRUE(I2CBusLockInit());
    m_bus.i2c().attachChip(I2C_ADDRESS_MAX17055, m_gauge);
    max17055().reset();
  }

  void TearDown() override { clock_set_time_scale(1); }

  // The registers written, in order, without the values.
  std::vector<uint8_t> writtenRegisters() const
  {
    std::vector<uint8_t> regs;
    for (const Write& write : m_gauge->writes()) regs.push_back(write.reg);
    return regs;
  }

  // The last value written to the register, or -1.
  int lastWritten(uint8_t reg) const
  {
    int value = -1;
    for (const Write& write : m_gauge->writes()) {
      if (write.reg == reg) value = write.value;
    }
    return value;
  }

  cTempDeviceRoot m_root;
  cBoardBus m_bus;
  std::shared_ptr<cMax17055Model> m_gauge = std::make_shared<cMax17055Model>();
};

}  // namespace

TEST_F(Max17055Driver, PowerOnResetIsConfiguredOnceAndThePorBitCleared)
{
  m_gauge->powerOnReset(3);
  m_gauge->setReg(cMax17055Model::kHibCFG, 0x870C);
  max17055().init();
  EXPECT_TRUE(max17055().initialised());

  const std::vector<Write> expected = {
      {0x18, 7000}, {0x45, 218}, {0x1E, 1600}, {0x3A, 0x9652}, {0x60, 0x90}, {0xBA, 0},
      {0x60, 0},    {0x46, 1374}, {0xDB, 0x8000}, {0xBA, 0x870C}, {0x00, 0x0000},
  };
  const std::vector<Write> writes = m_gauge->writes();
  ASSERT_EQ(writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(writes[i].reg, expected[i].reg) << i;
    EXPECT_EQ(writes[i].value, expected[i].value) << i;
  }
  EXPECT_EQ(m_gauge->reg(cMax17055Model::kStatus) & cMax17055Model::kStatusPor, 0);
  EXPECT_EQ(m_gauge->reg(cMax17055Model::kModelCFG) & cMax17055Model::kModelRefresh, 0);

  // The gauge now runs configured: a second start leaves it as it is.
  m_gauge->clearWrites();
  max17055().init();
  EXPECT_TRUE(m_gauge->writes().empty());
}

TEST_F(Max17055Driver, ForcedConfigurationAndAGaugeThatStopsAnswering)
{
  m_gauge->powerOnReset(0);
  m_gauge->setReg(cMax17055Model::kStatus, 0);
  EXPECT_TRUE(max17055().initOnPor(true));
  EXPECT_EQ(lastWritten(cMax17055Model::kDesignCap), 7000);

  // "Data not ready" for ever: the wait ends with a failure instead of hanging.
  m_gauge->powerOnReset(1000000);
  EXPECT_FALSE(max17055().initOnPor(false));

  // No answer to the status read: nothing is written.
  m_gauge->clearWrites();
  m_gauge->readFaults().failNext(ERROR_GEN_FAILURE);
  EXPECT_FALSE(max17055().initOnPor(true));
  EXPECT_TRUE(m_gauge->writes().empty());
}

TEST_F(Max17055Driver, BatteryStateIsScaledFromTheRegisters)
{
  BatteryState state{};
  std::memset(&state, 0x5A, sizeof state);
  EXPECT_FALSE(max17055().getBatteryState(&state));  // before init
  EXPECT_EQ(state.stateOfCharge, 0x5A5A5A5A);

  m_gauge->powerOnReset(0);
  max17055().init();
  m_gauge->setBattery(73.5, 3912.4, -250.0, -5.5);
  m_gauge->setFullyCharged(true);
  state.maskNotReady = 1;
  state.maskFull = 128;
  state.maskEmpty = 256;
  ASSERT_TRUE(max17055().getBatteryState(&state));
  EXPECT_EQ(state.stateOfCharge, 73);
  EXPECT_EQ(state.voltageSoc, 73u);
  EXPECT_EQ(state.cellVoltage, 3912u);
  EXPECT_EQ(state.designCapacity, 3500u);  // 7000 x 0.5
  EXPECT_EQ(state.current, -250);
  EXPECT_EQ(state.averageCurrent, -250);
  EXPECT_EQ(state.temperature, -5);  // truncated toward zero
  EXPECT_EQ(state.emptyVoltage, 0x9652u);
  EXPECT_EQ(state.fstat & 0x80, 0x80);
  EXPECT_EQ(state.maskFull, 128);  // the caller's masks stay

  // Data not ready: the record is read and the answer is false.
  m_gauge->setReg(cMax17055Model::kFStat, cMax17055Model::kFStatNotReady);
  EXPECT_FALSE(max17055().getBatteryState(&state));
  // A failed read is a failure, not a value of 65535.
  m_gauge->setReg(cMax17055Model::kFStat, 0);
  m_gauge->readFaults().failNext(ERROR_GEN_FAILURE, 1, 3);
  std::memset(&state, 0, sizeof state);
  EXPECT_FALSE(max17055().getBatteryState(&state));
  EXPECT_EQ(state.cycles, 0u);
}

TEST_F(Max17055Driver, LearnedParametersSurviveABatteryChange)
{
  m_gauge->powerOnReset(0);
  max17055().init();
  m_gauge->learn(40);
  char saved[MAX17055_LEARNED_TEXT_MAX + 1] = {};
  ASSERT_TRUE(max17055().retrieveBatteryLearnedParams(saved));
  const std::string expected = std::to_string(m_gauge->reg(0x38)) + "," + std::to_string(m_gauge->reg(0x39)) + "," +
                               std::to_string(m_gauge->reg(0x10)) + "," + std::to_string(m_gauge->reg(0x17)) + "," +
                               std::to_string(m_gauge->reg(0x23));
  EXPECT_EQ(saved, expected);

  // A new gauge state (battery swapped and refitted): the text puts the learning back.
  m_gauge->powerOnReset(0);
  ASSERT_TRUE(max17055().restoreBatteryLearnedParams(saved));
  char restored[MAX17055_LEARNED_TEXT_MAX + 1] = {};
  ASSERT_TRUE(max17055().retrieveBatteryLearnedParams(restored));
  EXPECT_STREQ(restored, saved);
  const unsigned fullCapNom = m_gauge->reg(0x23);
  EXPECT_EQ(lastWritten(0x46), 0x0C80);
  EXPECT_EQ(lastWritten(0x45), static_cast<int>(fullCapNom / 16));
  EXPECT_EQ(lastWritten(0x0F), static_cast<int>(m_gauge->reg(0x0D) * fullCapNom / 25600));
}

TEST_F(Max17055Driver, MalformedLearnedTextsWriteNothing)
{
  for (const char* text : {"1,2,3", "", "a,b,c,d,e", "1,2,3,4,70000", "1,2,3,4,-1"}) {
    m_gauge->clearWrites();
    EXPECT_FALSE(max17055().restoreBatteryLearnedParams(text)) << text;
    EXPECT_TRUE(m_gauge->writes().empty()) << text;
  }
  EXPECT_FALSE(max17055().restoreBatteryLearnedParams(nullptr));
}

TEST_F(Max17055Driver, FailedReadsAreNeitherSavedNorRestored)
{
  char buffer[MAX17055_LEARNED_TEXT_MAX + 1] = "stale";
  m_gauge->readFaults().failNext(ERROR_GEN_FAILURE, 1, 2);
  EXPECT_FALSE(max17055().retrieveBatteryLearnedParams(buffer));
  EXPECT_STREQ(buffer, "");

  // The computed register needs FullCapNom and MixSOC read back: without them it stops there.
  m_gauge->clearWrites();
  const unsigned stage1Reads = 3;  // the read-backs of the three verified writes
  m_gauge->readFaults().failNext(ERROR_GEN_FAILURE, 1, stage1Reads);
  EXPECT_FALSE(max17055().restoreBatteryLearnedParams("100,200,3000,40,3000"));
  EXPECT_EQ(writtenRegisters(), (std::vector<uint8_t>{0x38, 0x39, 0x23}));
}

TEST_F(Max17055Driver, QuickStartPulsesMiscCfgAndSetsTheCapacity)
{
  m_gauge->powerOnReset(0);
  m_gauge->setReg(cMax17055Model::kStatus, 0);
  ASSERT_TRUE(max17055().quickStartBattery(3100, false));
  const std::vector<Write> writes = m_gauge->writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0].reg, 0x2B);
  EXPECT_EQ(writes[0].value & 0x1400, 0x1400);
  EXPECT_EQ(writes[1].reg, 0x2B);
  EXPECT_EQ(writes[1].value & 0x1000, 0);
  EXPECT_EQ(lastWritten(0x10), 6200);
  EXPECT_EQ(lastWritten(0x18), -1);  // no reinit asked

  // MiscCFG that never takes the bit: the quick start fails instead of looping.
  m_gauge->setStuck(cMax17055Model::kMiscCFG, true);
  m_gauge->setReg(cMax17055Model::kMiscCFG, 0);
  EXPECT_FALSE(max17055().quickStartBattery(3100, false));
}

TEST_F(Max17055Driver, PowerWordFollowsTheGauge)
{
  m_gauge->powerOnReset(0);
  max17055().init();
  m_gauge->setBattery(42, 3711);
  DWORD word = PWR_USB | PWR_USB_KNOWN | PWR_BATTERY_CRITICAL;
  ASSERT_TRUE(FillPowerStatusFromGauge(word));
  EXPECT_EQ((word >> 8) & 0xFF, 42u * 2 + 1);
  EXPECT_EQ(word >> 16, 3711u);
  EXPECT_EQ(word & 0xFF, PWR_USB | PWR_USB_KNOWN);  // other flags kept, low and critical cleared

  m_gauge->setEmptyDetected(true);
  ASSERT_TRUE(FillPowerStatusFromGauge(word));
  EXPECT_EQ(word & (PWR_BATTERY_LOW | PWR_BATTERY_CRITICAL), PWR_BATTERY_LOW | PWR_BATTERY_CRITICAL);

  m_bus.i2c().setNack(I2C_ADDRESS_MAX17055, true);
  EXPECT_FALSE(FillPowerStatusFromGauge(word));
  EXPECT_EQ(word & PWR_CHARGE_VALID, 0u);
  EXPECT_EQ(word >> 16, 3711u);
}

TEST_F(Max17055Driver, TraceIsWrittenOnlyWhenTheOtkFolderExists)
{
  m_gauge->powerOnReset(0);
  max17055().init();
  LogBatteryStateCsv();
  EXPECT_FALSE(m_root.exists("/External Card/OTK/battery.csv"));

  m_root.makeDir("/External Card/OTK");
  m_gauge->setBattery(50, 3800, 120, 21);
  LogBatteryStateCsv();
  // The bus is held elsewhere: the failed take is traced.
  m_bus.i2c().faults().failNext(ERROR_GEN_FAILURE);
  char buffer[MAX17055_LEARNED_TEXT_MAX + 1];
  EXPECT_FALSE(max17055().retrieveBatteryLearnedParams(buffer));

  const std::string trace = m_root.readFile("/External Card/OTK/battery.csv");
  // The header: Windows-1251 text with the single percent sign of a formatted print.
  EXPECT_EQ(trace.rfind("\xC4\xE0\xF2\xE0;\xE2\xF0\xE5\xEC\xFF;vfsoc;% \xE7\xE0\xF0\xFF\xE4\xE0;", 0), 0u);
  EXPECT_NE(trace.find(";1;read;0x06;;0x3200;;;;;;;\n"), std::string::npos);
  EXPECT_NE(trace.find(";50;50;3.800;3500;"), std::string::npos);
  EXPECT_NE(trace.find(";120;120;21;0;"), std::string::npos);
  EXPECT_NE(trace.find(";;read;0x00;ERROR in CMAX17055::retrieveBatteryLearnedParams Cannot open I2C TID 0x"),
            std::string::npos);
}
