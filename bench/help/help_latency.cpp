// Remote-keyboard datagram to the first spoken item of the help, each from idle: the
// description of Play in keyboard help, and the context help's opening in standby.
#include "tests/e2e/cVocamorProcess.h"

#include "bench/latency_stats.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = BenchClock;

constexpr int kPresses = 200;
constexpr uint16_t kPlay = 0x0001;
constexpr uint16_t kStop = 0x1000;
constexpr uint16_t kFunction = 0x8000;
constexpr uint16_t kContextHelp = 0x8000 | 0x0010;
// Function held alone this long opens and closes keyboard help.
constexpr auto kFunctionHold = std::chrono::milliseconds(5300);
// Time for an answer to be spoken out, so that the next key finds the program idle.
constexpr auto kSpeechTail = std::chrono::milliseconds(1500);
constexpr auto kBound = std::chrono::seconds(30);

// Taps the key word and returns the milliseconds to the transcript line holding `answer`;
// negative when none came.
double timeKey(cVocamorProcess& vocamor, uint16_t word, const std::string& answer)
{
  // A tap: keyboard help describes a key once it is released, as a quick press on the device.
  const Clock::time_point sent = Clock::now();
  vocamor.sendRemoteKeys(word);
  vocamor.sendRemoteKeys(0);
  const bool heard = vocamor.transcript.waitForLine(answer, kBound);
  const double ms = msSince(sent);
  return heard ? ms : -1;
}

bool startIdle(cVocamorProcess& vocamor)
{
  vocamor.setTimeScale(1);
  if (!vocamor.startInAdvancedControl({{"narrator_select", 0}})) return false;
  std::this_thread::sleep_for(kSpeechTail);
  return true;
}

void report(benchmark::State& state, const std::vector<double>& ms)
{
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  state.counters["max_ms"] = percentile(ms, 1.0);
}

}  // namespace

static void BM_KeyDescription(benchmark::State& state)
{
  cVocamorProcess vocamor;
  if (!startIdle(vocamor)) {
    state.SkipWithError("vocamor did not start");
    return;
  }
  vocamor.sendRemoteKeys(kFunction);
  std::this_thread::sleep_for(kFunctionHold);
  vocamor.sendRemoteKeys(0);
  // Keys count once the greeting has been spoken out: Play until it is described.
  bool described = false;
  for (int attempt = 0; attempt < 30 && !described; ++attempt) {
    vocamor.sendRemoteKeys(kPlay);
    described = vocamor.transcript.waitForLine("MSGID_BUTTON_PLAY", std::chrono::milliseconds(1000));
    vocamor.sendRemoteKeys(0);
  }
  if (!described) {
    state.SkipWithError("keyboard help did not start");
    return;
  }
  std::this_thread::sleep_for(kSpeechTail);
  std::vector<double> latencies;
  for (auto _ : state) {
    const double ms = timeKey(vocamor, kPlay, "MSGID_BUTTON_PLAY");
    if (ms < 0) {
      state.SkipWithError("no description of Play");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    latencies.push_back(ms);
    std::this_thread::sleep_for(kSpeechTail);
  }
  report(state, latencies);
}
BENCHMARK(BM_KeyDescription)->Unit(benchmark::kMillisecond)->Iterations(kPresses)->UseManualTime();

static void BM_ContextHelp(benchmark::State& state)
{
  cVocamorProcess vocamor;
  if (!startIdle(vocamor)) {
    state.SkipWithError("vocamor did not start");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    const double ms = timeKey(vocamor, kContextHelp, "MSGID_LOUD_HELP");
    if (ms < 0) {
      state.SkipWithError("no context help");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    latencies.push_back(ms);
    vocamor.sendRemoteKeys(kStop);
    vocamor.sendRemoteKeys(0);
    if (!vocamor.transcript.waitForLine("MSGID_LOUD_HELP_EXIT", kBound)) {
      state.SkipWithError("the reading did not end");
      return;
    }
    std::this_thread::sleep_for(kSpeechTail);
  }
  report(state, latencies);
}
BENCHMARK(BM_ContextHelp)->Unit(benchmark::kMillisecond)->Iterations(kPresses)->UseManualTime();
