// The running vocamor at the device's pace (clock scale 1): a key pressed on the simulated
// board (JoystickRight or JoystickLeft) to the transcript line of the first word of the step
// it makes, as p50/p99 (goal p99 < 20 ms):
//   - the talking-books mode at the fragments level, a book of 60 fragments: "MSGID_FRAGMENT";
//   - for comparison, the DAISY mode at the phrases level, a book of 60 clips:
//     "MSGID_NEXT_PHRASE" or "MSGID_PREV_PHRASE".
// Each step is pressed while a fragment plays, at a moment drawn between 100 and 600 ms after
// it started, as a reader's presses fall at any moment of the player's key poll; the key is
// released once the word sounds. Transcript lines are timed by file notifications, so the
// figures resolve single milliseconds.
#include "tests/e2e/cVocamorProcess.h"

#include "bench/latency_stats.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cDaisyBookMaker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kFragments = 60;
constexpr int kSteps = 100;
// Long enough that no fragment ends while the steps run.
constexpr int kFragmentMs = 30000;
constexpr auto kBound = std::chrono::seconds(30);

struct sStepRoad {
  std::vector<std::pair<std::string, int>> settings;  // play_mode and the level of the steps
  std::string announcement;                           // of the mode at start
  std::function<void(const cTempDeviceRoot&)> writeBook;
  std::string firstWord;                              // what the step says first
  std::function<std::string(int)> playLine;           // the start of the line of fragment n playing
};

void measureSteps(benchmark::State& state, const sStepRoad& road)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(1);
  if (!vocamor.startInAdvancedControl(road.settings, road.announcement) ||
      vocamor.control.command("card insert") != "OK" || !vocamor.transcript.waitForLine("MSGID_SD_INSERTED", kBound)) {
    state.SkipWithError("vocamor did not start in its mode with the card in");
    return;
  }
  try {
    road.writeBook(vocamor.root);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  if (!vocamor.tap("play") || !vocamor.transcript.waitForLine(road.playLine(1), std::chrono::seconds(60))) {
    state.SkipWithError("the book did not play");
    return;
  }

  std::vector<double> latencies;
  // The same moments in every run, so that runs compare.
  std::mt19937 moments(1);
  std::uniform_int_distribution<int> afterStartMs(100, 600);
  int fragment = 1;
  int direction = 1;
  for (auto _ : state) {
    // Turn round at either end, so that every press is a step to another fragment.
    if (fragment + direction < 1 || fragment + direction > kFragments) direction = -direction;
    const char* key = direction > 0 ? "press right" : "press left";
    std::this_thread::sleep_for(std::chrono::milliseconds(afterStartMs(moments)));
    const BenchClock::time_point pressed = BenchClock::now();
    if (vocamor.control.command(key) != "OK" || !vocamor.transcript.waitForLine(road.firstWord, kBound)) {
      state.SkipWithError("no step heard");
      return;
    }
    const double ms = msSince(pressed);
    state.SetIterationTime(ms / 1000.0);
    latencies.push_back(ms);
    fragment += direction;
    if (vocamor.control.command("release") != "OK" || !vocamor.transcript.waitForLine(road.playLine(fragment), kBound)) {
      state.SkipWithError("the step did not land on the next fragment");
      return;
    }
  }
  state.counters["p50_ms"] = percentile(latencies, 0.50);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  state.counters["max_ms"] = percentile(latencies, 1.0);
  state.counters["steps"] = static_cast<double>(latencies.size());
}

std::string twoDigits(int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

static void BM_KeyToFirstWordOfFragmentStep(benchmark::State& state)
{
  sStepRoad road;
  road.settings = {{"play_mode", 0}, {"book_pass_by", 3}};
  road.announcement = "MSGID_MODE_BOOKS";
  road.writeBook = [](const cTempDeviceRoot& root) {
    cBookvaneMaker::Options options;
    options.fragments = kFragments;
    options.fragmentMs = kFragmentMs;
    cBookvaneMaker::write(root.hostPath("/External Card/Books"), options);
  };
  road.firstWord = "MSGID_FRAGMENT";
  road.playLine = [](int n) { return "/Books/Tale/" + twoDigits(n) + ".mp3 from "; };
  measureSteps(state, road);
}
BENCHMARK(BM_KeyToFirstWordOfFragmentStep)->Unit(benchmark::kMillisecond)->Iterations(kSteps)->UseManualTime();

static void BM_KeyToFirstWordOfDaisyPhraseStep(benchmark::State& state)
{
  sStepRoad road;
  road.settings = {{"play_mode", 4}, {"daisy_pass_by", 4}};
  road.announcement = "MSGID_MODE_DAISY";
  road.writeBook = [](const cTempDeviceRoot& root) {
    cDaisyBookMaker::Options options;
    options.clips = kFragments;
    options.clipMs = kFragmentMs;
    options.audioFiles = kFragments;
    cDaisyBookMaker::write(root.hostPath("/External Card/DAISY"), options);
  };
  road.firstWord = "_PHRASE";
  road.playLine = [](int n) { return "/DAISY/audio" + std::string(n < 100 ? "0" : "") + twoDigits(n) + ".mp3 from "; };
  measureSteps(state, road);
}
BENCHMARK(BM_KeyToFirstWordOfDaisyPhraseStep)->Unit(benchmark::kMillisecond)->Iterations(kSteps)->UseManualTime();
