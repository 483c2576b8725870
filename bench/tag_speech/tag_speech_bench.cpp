// From a text tag presented to the running program (the simulator's "nfc text ..." on its
// control socket) to the transcript line of the tag's first word, which the program writes as
// the word starts to sound. The real vocamor runs on the simulated kind-320 board at clock
// scale 1 with the null audio device, in standby under advanced control. Each round's text
// begins with a word of its own, so that no earlier line can answer it; the tag's removal and
// the end of the reading that follow are not timed.
#include "tests/e2e/cVocamorProcess.h"

#include "bench/latency_stats.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::array kFirstWords{"Книга",  "Тетрадь", "Словарь", "Журнал",     "Альбом",
                                 "Атлас",  "Сборник", "Учебник", "Справочник", "Повесть"};
constexpr char kRestOfText[] = " стоит на верхней полке у окна.";
constexpr auto kBound = std::chrono::seconds(30);
// The transcript counts as quiet once it has not grown for this long.
constexpr auto kQuietFor = std::chrono::milliseconds(1500);
constexpr auto kQuietStep = std::chrono::milliseconds(100);

// Waits until the program has stopped speaking, so that the next tag finds it idle.
bool waitQuiet(const cVocamorProcess& vocamor)
{
  const auto deadline = BenchClock::now() + kBound;
  size_t lines = vocamor.transcript.allLines().size();
  auto lastGrowth = BenchClock::now();
  while (BenchClock::now() - lastGrowth < kQuietFor) {
    if (BenchClock::now() >= deadline) return false;
    std::this_thread::sleep_for(kQuietStep);
    const size_t now = vocamor.transcript.allLines().size();
    if (now != lines) {
      lines = now;
      lastGrowth = BenchClock::now();
    }
  }
  return true;
}

bool isOk(const std::string& answer) { return answer.rfind("OK", 0) == 0; }

void BM_TagToFirstWord(benchmark::State& state)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(1);
  if (!vocamor.startInAdvancedControl() || !waitQuiet(vocamor)) {
    state.SkipWithError("vocamor did not start");
    return;
  }
  std::vector<double> samples;
  size_t round = 0;
  for (auto _ : state) {
    const std::string first = kFirstWords[round++ % kFirstWords.size()];
    const BenchClock::time_point presented = BenchClock::now();
    if (!isOk(vocamor.control.command("nfc text " + first + kRestOfText))) {
      state.SkipWithError("the simulator refused the tag");
      break;
    }
    if (!vocamor.transcript.waitForLine("text " + first, kBound)) {
      state.SkipWithError("the tag's text was not spoken");
      break;
    }
    const double ms = msSince(presented);
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
    if (!isOk(vocamor.control.command("nfc remove")) || !waitQuiet(vocamor)) {
      state.SkipWithError("the tag was not taken away or the program kept speaking");
      break;
    }
  }
  state.counters["median_ms"] = percentile(samples, 0.5);
  state.counters["min_ms"] = percentile(samples, 0.0);
  state.counters["max_ms"] = percentile(samples, 1.0);
}
BENCHMARK(BM_TagToFirstWord)->Iterations(kFirstWords.size())->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  // The build this program belongs to holds vocamor and the device image, unless told otherwise.
  ::setenv("VOCAMOR_TEST_BINARY_DIR", build_paths::buildPath("VOCAMOR_BINARY_DIR").c_str(), 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
