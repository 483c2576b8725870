// What a band scan costs from 64 MHz up to the band's top on the simulated board, by the
// number of stations on the air (the radio stores at most 120), and what one seek costs. The
// driver's status polls wait on the program's clock, run 50 times faster here as in the tests,
// so the times are those of a scaled clock, for comparing changes, not of the device.
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/fm/fmradio.h"
#include "boardctl/log/boardlog.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/fm/cSi4705Model.h"
#include "platform/clock/clock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kScanCapacity = 120;

// `count` strong stations spread evenly from 64.10 MHz up, on 100 kHz steps.
std::vector<cSi4705Model::sStation> spread(int count)
{
  std::vector<cSi4705Model::sStation> stations;
  const int span = (10790 - 6410) / 10;
  for (int i = 0; i < count; ++i)
    stations.push_back({static_cast<uint16_t>(6410 + 10 * (span * i / count)), 45, 18});
  return stations;
}

// The simulated bus with the tuner, brought up by the driver as the radio does.
class cTunerOnBus {
public:
  explicit cTunerOnBus(int stations)
  {
    clock_set_time_scale(50);
    log_level_set(LOG_LEVEL_NONE);
    m_tuner->setStations(spread(stations));
    m_board.i2c().attachChip(I2C_ADDRESS_SI4705, m_tuner);
    m_ready = gpio_handle_open() && I2CBusLockInit() && FMRadioInit();
  }
  ~cTunerOnBus()
  {
    FMRadioDeinit();
    I2CBusLockDeinit();
    gpio_handle_close();
  }
  bool ready() const { return m_ready; }

private:
  cBoardBus m_board;
  std::shared_ptr<cSi4705Model> m_tuner = std::make_shared<cSi4705Model>();
  bool m_ready = false;
};

void BM_BandScan(benchmark::State& state)
{
  cTunerOnBus tuner(static_cast<int>(state.range(0)));
  if (!tuner.ready()) {
    state.SkipWithError("the tuner did not come up");
    return;
  }
  uint16_t found[kScanCapacity] = {};
  int count = 0;
  for (auto _ : state) {
    count = FMRadioScan(found, kScanCapacity);
    benchmark::DoNotOptimize(found);
  }
  state.counters["stations"] = count;
}
BENCHMARK(BM_BandScan)->Arg(5)->Arg(40)->Arg(120)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_SeekUp(benchmark::State& state)
{
  cTunerOnBus tuner(20);
  if (!tuner.ready()) {
    state.SkipWithError("the tuner did not come up");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(FMRadioSeek(true));
}
BENCHMARK(BM_SeekUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
