// What the application waits for when it needs the network: the module's power-on to its
// runtime firmware (pins, driver, runtime wait, mode) and a join until the address arrives,
// both on the simulated board at real time with its default delays; and the cost of
// converting and ordering a scan list of 100 networks.
#include "boardctl/WiFiEx/wifi_scanlist.h"
#include "boardctl/boardctl/boardctl.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/board/wifi/esp_driver.h"
#include "platform/iphlp/iphlpapi.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
int g_connected = 0;

void callback(int operation, int data)
{
  if (operation != _OPERATION_WIFI || data != _DATA_WIFI_CONNECTED) return;
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_connected;
  g_changed.notify_all();
}

void quietSink(int, const char*) {}

// One board for the whole run: the simulator's device names are process-wide.
struct sBoard {
  cTempDeviceRoot root;
  cBoardSimulator board{320};
  bool ready = false;

  sBoard()
  {
    board.wifi().setNetworks({{"BenchNet", {2, 0, 0, 0, 0, 1}, -50, 3, "bench-key-1"}});
    ready = board.start() && user_init(&callback, &quietSink, LOG_LEVEL_ERROR) == 1;
  }
  ~sBoard() { user_deinit(); }
};

sBoard& board()
{
  static sBoard instance;
  return instance;
}

void BM_PowerOnToRuntimeReady(benchmark::State& state)
{
  if (!board().ready) {
    state.SkipWithError("board did not come up");
    return;
  }
  for (auto _ : state) {
    if (wifi_PowerOn() <= 0) state.SkipWithError("power-on failed");
    state.PauseTiming();
    wifi_PowerOff();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PowerOnToRuntimeReady)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConnectToAddress(benchmark::State& state)
{
  if (!board().ready) {
    state.SkipWithError("board did not come up");
    return;
  }
  WifiNetConfig config{};
  config.ssidLength = 8;
  std::memcpy(config.ssid, "BenchNet", 8);
  std::strcpy(config.key, "bench-key-1");
  for (auto _ : state) {
    state.PauseTiming();
    wifi_PowerOff();
    wifi_PowerOn();
    int before = 0;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      before = g_connected;
    }
    state.ResumeTiming();
    wifi_ConnectAsync(&config, 1);
    std::unique_lock<std::mutex> lock(g_lock);
    if (!g_changed.wait_for(lock, std::chrono::seconds(30), [&] { return g_connected > before; })) {
      state.SkipWithError("no address");
    }
  }
  wifi_PowerOff();
}
BENCHMARK(BM_ConnectToAddress)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConvertScanList100(benchmark::State& state)
{
  std::vector<uint8_t> bytes(4 + 100 * sizeof(EspScanItem));
  const uint32_t count = 100;
  std::memcpy(bytes.data(), &count, 4);
  for (uint32_t i = 0; i < count; ++i) {
    EspScanItem item{};
    std::snprintf(reinterpret_cast<char*>(item.ssid), sizeof item.ssid, "Network-%03u", i);
    item.ssidLength = 11;
    item.rssi = static_cast<int8_t>(-30 - static_cast<int>((i * 37) % 60));
    item.authMode = static_cast<uint8_t>(i % 6);
    std::memcpy(bytes.data() + 4 + i * sizeof item, &item, sizeof item);
  }
  std::vector<WifiScanRecord> records;
  for (auto _ : state) {
    wifi_convert_driver_scanlist(bytes.data(), bytes.size(), records);
    wifi_sort_scanlist(records);
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_ConvertScanList100);

}  // namespace

BENCHMARK_MAIN();
