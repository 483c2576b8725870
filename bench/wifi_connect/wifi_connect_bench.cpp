// The waits a user has when the program needs Wi-Fi, through the program's own Wi-Fi layers
// on the simulated board at real time with the module's default delays:
// - scan to list: the worker's provisioning scan (power cycle, scan, notification 770) until
//   the ordered scan list is built, and the whole "seek networks" menu item, whose scan wait
//   is fixed, until its list is ready; with 3 and 30 visible networks;
// - connect: WiFiConnectorWithTimeout::Connect with one stored network, from the module off
//   and with the module already on.
// The board, the worker and the speech channel are set up once, as the worker's tests do, with
// the device image's prompts; every thread started is stopped and joined before main returns.
#include "app/menus/MenuElement.h"
#include "connectivity/qvwifi/qvwifi_scan.h"
#include "connectivity/qvwifi/tests/bssid_hook.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_connect.h"
#include "sound/speech/cSoundChannelLockStatic.h"

#include "bench/latency_stats.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kScanReportBoundMs = 30000;
constexpr char kHomeSsid[] = "Home";
constexpr char kHomeKey[] = "home-key-42";
const char* wifiBenchImageMessages()
{
  return build_paths::buildPath("VOCAMOR_IMAGE_MSGDB").c_str();
}

// The worker's test fixture, brought up once for the whole run at the program's real pace.
class cWifiBench : public wifi_test::cWifiTest {
public:
  cWifiBench()
  {
    // The fixture speeds program time up for tests; the waits measured here are real ones.
    clock_set_time_scale(1);
    m_imagePrompts = takeImagePrompts();
    m_element.m_type = eMenuDynamic;
  }
  ~cWifiBench() override
  {
    cbOnExitSeekWiFis(0, nullptr, &m_element);
    if (m_up) TearDown();
  }

  bool up()
  {
    if (!m_imagePrompts) {
      std::fprintf(stderr, "the device image's message database could not be read: %s\n", wifiBenchImageMessages());
      return false;
    }
    SetUp();
    m_up = !HasFailure();
    return m_up;
  }

  // The visible world: the stored home network and `count - 1` others of varied signal.
  void showNetworks(int count)
  {
    std::vector<cEsp8266Model::sNetwork> networks{network(kHomeSsid, kHomeKey, 1, -55)};
    for (int i = 1; i < count; ++i) {
      char ssid[16];
      std::snprintf(ssid, sizeof ssid, "Net-%02d", i);
      networks.push_back(network(ssid, i % 3 == 0 ? "" : "other-key", static_cast<uint8_t>(i + 1), -35 - (i * 17) % 60));
    }
    m_board.wifi().setNetworks(std::move(networks));
  }

  // The home network stored as a join from the scan list leaves it: bound to its access point.
  bool storeHome()
  {
    PrefferedNet net;
    net.mac_address = "02:11:22:33:44:01";
    net.ssid = kHomeSsid;
    net.security = 6;
    net.encrypt = 3;
    net.bssid_needed = 1;
    net.key = kHomeKey;
    return settings().addPrefferedNet(net, true) && settings().flush();
  }

  MenuElement m_element;

private:
  void TestBody() override {}

  // The prompts are the device image's, so that what is spoken takes as long as on the device;
  // the fixture's one-word rows would make the spoken part of a wait look shorter.
  bool takeImagePrompts()
  {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(m_root.hostPath("/Internal Card/bin/msg2025.db").c_str(), &db) == SQLITE_OK;
    sqlite3_stmt* attach = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS image", -1, &attach, nullptr) == SQLITE_OK &&
         sqlite3_bind_text(attach, 1, wifiBenchImageMessages(), -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    ok = ok && sqlite3_exec(db, "INSERT OR REPLACE INTO narrator_ru SELECT * FROM image.narrator_ru", nullptr, nullptr,
                            nullptr) == SQLITE_OK && sqlite3_changes(db) > 0;
    sqlite3_close(db);
    return ok;
  }

  bool m_imagePrompts = false;

  cBssidParserInstalled m_bssidParser;
  bool m_up = false;
};

cWifiBench* g_bench = nullptr;

// With VOCAMOR_BENCH_TRACE set, every program log line also goes to stderr with the
// milliseconds since the run began, to show where a wait goes; the fixture still gets it.
// Installed before the board's threads start; the sink keeps its own state alive, since a
// logging thread may still hold a copy of it after it was replaced.
class cTraceSink {
public:
  cTraceSink()
  {
    if (std::getenv("VOCAMOR_BENCH_TRACE") == nullptr) return;
    m_previous = std::make_shared<SdlogSink>();
    *m_previous = sdlog_set_sink([previous = m_previous, start = BenchClock::now()](int level, const std::string& text) {
      std::fprintf(stderr, "%10.1f %s\n", msSince(start), text.c_str());
      if (*previous) (*previous)(level, text);
    });
  }
  ~cTraceSink()
  {
    if (m_previous) sdlog_set_sink(*m_previous);
  }
  cTraceSink(const cTraceSink&) = delete;
  cTraceSink& operator=(const cTraceSink&) = delete;

private:
  std::shared_ptr<SdlogSink> m_previous;
};

// Waits for the scan list of `count` networks after the provisioning power-on.
bool waitScanned(size_t count)
{
  const uint32_t start = GetTickCount();
  while (GetTickCount() - start < kScanReportBoundMs) {
    if (wifiLastCode() == _DATA_WIFI_SCANNED) {
      std::vector<WifiScanRecord> scanned;
      wifiGetScanned(scanned);
      if (scanned.size() == count) return true;
    }
    wifiWaitEvent(100);
  }
  return false;
}

// The module in normal mode, powered (its runtime answered) and not connected. A normal
// power-on sends no data notification, so there is nothing further to wait for.
bool moduleOnIdle()
{
  WiFiConnectorContextStack::getInstance().power_off("bench");
  return wifiModulePowerOn();
}

void setAverages(benchmark::State& state, const std::vector<std::pair<const char*, double>>& sums)
{
  for (const auto& [name, sum] : sums) state.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
}

// wifiScanStart (the menu item's scan request) until the known-first, weakest-first list.
void BM_ScanToList(benchmark::State& state)
{
  const auto count = static_cast<size_t>(state.range(0));
  g_bench->showNetworks(static_cast<int>(count));
  double powered = 0;
  double reported = 0;
  for (auto _ : state) {
    const BenchClock::time_point start = BenchClock::now();
    if (!wifiScanStart()) {
      state.SkipWithError("the provisioning power-on failed");
      break;
    }
    powered += msSince(start);
    if (!waitScanned(count)) {
      state.SkipWithError("no scan list of the shown networks");
      break;
    }
    reported += msSince(start);
    std::vector<PrefferedNet> stored;
    cSettingsRuntime::getInstance(true)->readPrefferedNets(stored);
    std::vector<WifiScanRecord> scanned;
    wifiGetScanned(scanned);
    const std::vector<WifiScanItem> items = wifiScanItemsFrom(scanned, stored);
    benchmark::DoNotOptimize(items.data());
    if (items.size() != count || !items.front().known) {
      state.SkipWithError("the list is not the one shown");
      break;
    }
  }
  setAverages(state, {{"powered_ms", powered}, {"reported_ms", reported}});
  wifiModulePowerOff();
}
BENCHMARK(BM_ScanToList)->Arg(3)->Arg(30)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The "seek networks" item's on-enter as the menu runs it, no key pressed: power cycle, the
// fixed scan wait with its spoken progress, the spoken count, until the list is ready.
void BM_SeekMenuToList(benchmark::State& state)
{
  const auto count = static_cast<size_t>(state.range(0));
  g_bench->showNetworks(static_cast<int>(count));
  for (auto _ : state) {
    const bool built = cbOnEnterSeekWiFis(0, nullptr, &g_bench->m_element);
    state.PauseTiming();
    size_t listed = 0;
    for (MenuElement** node = g_bench->m_element.m_children; node != nullptr && *node != nullptr; ++node) ++listed;
    cbOnExitSeekWiFis(0, nullptr, &g_bench->m_element);
    if (!built || listed != count) {
      state.SkipWithError("the list is not the one shown");
      break;
    }
    state.ResumeTiming();
  }
  wifiModulePowerOff();
}
BENCHMARK(BM_SeekMenuToList)->Arg(3)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The connect every mode makes, with the stored network visible among two others.
void connectBench(benchmark::State& state, bool moduleOn)
{
  g_bench->showNetworks(3);
  WiFiConnectorContextStack& stack = WiFiConnectorContextStack::getInstance();
  for (auto _ : state) {
    state.PauseTiming();
    if (moduleOn) {
      if (!moduleOnIdle()) {
        state.SkipWithError("the module did not power on");
        break;
      }
    } else {
      stack.power_off("bench");
    }
    stack.push("bench_connect");
    state.ResumeTiming();
    const int result = WiFiConnectorWithTimeout::Connect(eBreakStop, false, true);
    state.PauseTiming();
    stack.pop();
    if (result != eWifiConnected) {
      state.SkipWithError(("connect result " + std::to_string(result)).c_str());
      break;
    }
    state.ResumeTiming();
  }
  stack.power_off("bench");
}

void BM_ConnectFromOff(benchmark::State& state) { connectBench(state, false); }
BENCHMARK(BM_ConnectFromOff)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectModuleOn(benchmark::State& state) { connectBench(state, true); }
BENCHMARK(BM_ConnectModuleOn)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  {
    cWifiBench bench;
    cTraceSink trace;
    if (bench.up() && bench.storeHome() && wifiSetPrefferedListFromDb(false)) {
      g_bench = &bench;
      benchmark::RunSpecifiedBenchmarks();
      g_bench = nullptr;
    } else {
      std::fprintf(stderr, "the simulated board or the stored network did not come up\n");
      status = 1;
    }
    // The speech channel is a program-long singleton: its threads end here, not in static
    // destruction.
    cSoundChannelLockStatic::instance().shutdown();
  }
  benchmark::Shutdown();
  return status;
}
