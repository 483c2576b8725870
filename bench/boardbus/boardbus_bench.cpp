// What a driver thread pays to log a line while the application's sink is slow, and what one
// bus-framed register read costs on the simulated board.
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/bus/i2c_transfer.h"
#include "boardctl/log/CLoggerQueue.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/bus/cI2CRegisterChip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

void slowSink(int, const char*)
{
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Formatting and queueing on the caller's thread; the queue bound drops what the sink cannot
// keep up with, so the caller never waits for it.
void BM_LogLineWithSlowSink(benchmark::State& state)
{
  log_level_set(LOG_LEVEL_DEBUG);
  GetLogger()->start(&slowSink);
  int i = 0;
  for (auto _ : state) log_message_default(LOG_LEVEL_INFO, LOG_PREFIX_I2C, "%s: transfer %d to 0x%02x", "bench", ++i, 0x36);
  GetLogger()->stop();
}
BENCHMARK(BM_LogLineWithSlowSink);

// A line above the level costs only the level check.
void BM_LogLineFilteredOut(benchmark::State& state)
{
  log_level_set(LOG_LEVEL_ERROR);
  for (auto _ : state) log_message_default(LOG_LEVEL_DEBUG, LOG_PREFIX_I2C, "%s: %d", "bench", 1);
}
BENCHMARK(BM_LogLineFilteredOut);

void BM_BusFramedRegisterRead(benchmark::State& state)
{
  log_level_set(LOG_LEVEL_NONE);
  cBoardBus board;
  board.i2c().attachChip(I2C_ADDRESS_MAX17055, std::make_shared<cI2CRegisterChip>());
  I2CBusLockInit();
  uint8_t value[2] = {};
  for (auto _ : state) {
    HANDLE i2c = i2c_bus_open(eI2CChipBattery, I2C_CLOCK_MAX17055, "bench", 1);
    benchmark::DoNotOptimize(cI2CTransfer::readRegisters(i2c, I2C_ADDRESS_MAX17055, 0x06, value, 2));
    i2c_bus_close(eI2CChipBattery, "bench", 2);
  }
  I2CBusLockDeinit();
}
BENCHMARK(BM_BusFramedRegisterRead);

} // namespace

BENCHMARK_MAIN();
