// What the time-to-first-sample benchmarks share: the capture file's growth, the rounds timed
// by hand on the host's clock (the median of the repetitions is the figure), and a main that
// sets the scene up once and takes it down before returning.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// The bytes of the capture file now; 0 while there is none.
inline long captureBytes(const std::string& path)
{
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

// The seconds from `begin` until `heard` holds, polled; none when `bound` passed first.
inline std::optional<double> secondsUntilHeard(std::chrono::steady_clock::time_point begin, std::chrono::seconds bound,
                                               const std::function<bool()>& heard)
{
  const auto deadline = begin + bound;
  bool done = false;
  while (!(done = heard()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  if (!done) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The round's time, or the round skipped when nothing was heard; false ends the rounds.
inline bool reportRound(benchmark::State& state, std::optional<double> seconds)
{
  if (!seconds) {
    state.SkipWithError("nothing was heard");
    return false;
  }
  state.SetIterationTime(*seconds);
  return true;
}

// One round per repetition, each timed by the benchmark itself.
inline void registerFirstSample(const char* name, void (*body)(benchmark::State&), int repetitions)
{
  benchmark::RegisterBenchmark(name, body)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(false)
      ->Unit(benchmark::kMillisecond);
}

// Runs the registered benchmarks with `bench` set up (its up() and down()) and published in
// `current` meanwhile.
template <class Bench>
int runFirstSampleBench(int argc, char** argv, Bench& bench, Bench*& current, const char* setupFailure)
{
  benchmark::Initialize(&argc, argv);
  if (!bench.up()) {
    std::fprintf(stderr, "%s\n", setupFailure);
    return 1;
  }
  current = &bench;
  benchmark::RunSpecifiedBenchmarks();
  current = nullptr;
  bench.down();
  benchmark::Shutdown();
  return 0;
}
