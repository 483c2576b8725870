// From the connect wish (audioBtConnectTo) to the controller's state eStConnected, through the
// whole controller (worker thread, serial port, frames) against the simulated kind-320 board's
// Bluetooth module on "COM2:", at real time with the module's default delays:
// - module on: the module powered with its stack working and no link (after a disconnect
//   wish), so only the connect request and its completion are waited for;
// - from off: the module switched off (audioBtOff), so power-on, the module's start and its
//   working stack come first.
// The disconnect or switch-off between rounds is not timed. The module's delays are reported
// as counters (boot_ms, stack_ms, link_ms, and model_ms: the part of each round they make up),
// so that what is left over is the controller's own time.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/dllmain.h"
#include "connectivity/bluetooth/bt_board.h"
#include "connectivity/bluetooth/cBtConnCtrl2.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "testsupport/cTempDeviceRoot.h"

#include "bench/latency_stats.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <optional>
#include <thread>
#include <vector>

namespace {

const tBtAddress kHeadset{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
constexpr auto kBound = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(1);
// A few of the worker's 100 ms read passes.
constexpr auto kQuietAfterUnlink = std::chrono::milliseconds(300);

// The simulated kind-320 board is the one the controller calls the board with the module; the
// radio power and the speaker's mute go to boardctl as on the device.
class cSimBtBoard : public cBtBoard {
public:
  int boardKind() override { return kKindWithModule; }
  bool btPowerOn() override { return bt_PowerOn() != 0; }
  void btPowerOff() override { bt_PowerOff(); }
  void setMuteSpk(bool mute) override { audio_SetMuteSpk(mute ? 1 : 0); }
};

void quietSink(int, const char*) {}

// The library lets go of the board's drivers, so the next run's board is reached afresh.
void shutDown()
{
  user_deinit();
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

// Polls finely, so that the figure is not rounded up to a coarse step; false after the bound.
bool waitUntil(const std::function<bool()>& condition)
{
  const auto deadline = BenchClock::now() + kBound;
  while (!condition()) {
    if (BenchClock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

BtDeviceRecord headsetRecord()
{
  BtDeviceRecord record;
  std::copy(kHeadset.begin(), kHeadset.end(), record.bytes);
  return record;
}

// The board, the library and the controller for one benchmark; down again in reverse order.
class cBtBench {
public:
  cBtBench()
  {
    // Program time runs at the host's pace: the model's delays and the controller's waits
    // are the device's.
    clock_set_time_scale(1);
    if (!m_board.start() || m_board.bt() == nullptr || !user_init([](int, int) {}, &quietSink, 0)) return;
    m_libraryUp = true;
    m_board.bt()->addDevice({kHeadset, "Наушники"});
    // The defaults, set explicitly so that the reported delays are the ones in force.
    m_board.bt()->setTimings(cBtModuleModel::sTimings{});
    m_up = m_controller.StartWorker();
  }
  ~cBtBench()
  {
    m_controller.StopWorker();
    if (m_libraryUp) shutDown();
  }
  cBtBench(const cBtBench&) = delete;
  cBtBench& operator=(const cBtBench&) = delete;

  bool up() const { return m_up; }
  cBtConnCtrl2& controller() { return m_controller; }
  cBtModuleModel& module() { return *m_board.bt(); }

  bool linked()
  {
    return m_controller.state() == eStConnected && module().status().link == std::optional<tBtAddress>(kHeadset);
  }

  // No link, the module still on with its stack working.
  bool unlinked()
  {
    m_controller.audioBtScan(false);
    const bool done = waitUntil([&] {
      const cBtModuleModel::sStatus status = module().status();
      return !status.link && status.working && m_controller.state() == eStReady;
    });
    // The module's disconnection event may still be on the line; the worker reads it within
    // its next read passes, so that it does not land inside the timed connect.
    std::this_thread::sleep_for(kQuietAfterUnlink);
    return done;
  }

  // The module unpowered, as the user switching Bluetooth off leaves it.
  bool switchedOff()
  {
    m_controller.audioBtOff();
    return waitUntil([&] { return !module().status().powered; });
  }

private:
  cTempDeviceRoot m_root;
  cBoardSimulator m_board{320};
  cSimBtBoard m_btBoard;
  cBtConnCtrl2 m_controller{m_btBoard};
  bool m_libraryUp = false;
  bool m_up = false;
};

void connectBench(benchmark::State& state, bool fromOff)
{
  cBtBench bench;
  if (!bench.up()) {
    state.SkipWithError("the simulated board or the controller did not come up");
    return;
  }
  const cBtModuleModel::sTimings delays = bench.module().timings();
  const BtDeviceRecord headset = headsetRecord();
  std::vector<double> samples;
  for (auto _ : state) {
    const bool ready = fromOff ? bench.switchedOff() : bench.unlinked();
    if (!ready) {
      state.SkipWithError("the module was not brought to the round's start");
      break;
    }
    const BenchClock::time_point start = BenchClock::now();
    bench.controller().audioBtConnectTo(headset);
    if (!waitUntil([&] { return bench.controller().state() == eStConnected; })) {
      state.SkipWithError("no link");
      break;
    }
    const double ms = msSince(start);
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
    if (!bench.linked()) {
      state.SkipWithError("the module holds no link to the headset");
      break;
    }
  }
  state.counters["median_ms"] = percentile(samples, 0.5);
  state.counters["min_ms"] = percentile(samples, 0.0);
  state.counters["max_ms"] = percentile(samples, 1.0);
  state.counters["boot_ms"] = delays.bootMs;
  state.counters["stack_ms"] = delays.stackMs;
  state.counters["link_ms"] = delays.linkMs;
  state.counters["model_ms"] = delays.linkMs + (fromOff ? delays.bootMs + delays.stackMs : 0);
}

void BM_ConnectModuleOn(benchmark::State& state) { connectBench(state, false); }
BENCHMARK(BM_ConnectModuleOn)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConnectFromOff(benchmark::State& state) { connectBench(state, true); }
BENCHMARK(BM_ConnectFromOff)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
