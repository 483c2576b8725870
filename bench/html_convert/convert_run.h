// What the document conversion benchmarks share: each measured program (the converter
// re-executed as a child, or its peer) runs as a fresh process through the launcher, which
// reports its wall time, its own peak resident memory and its processor time; and the figures of
// one document against its peer.
#pragma once

#include "bench/latency_stats.h"
#include "bench/launch/launched_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>


namespace convert_bench {

// One side of a comparison: its runs (wall and processor time) and its peak.
struct Side {
  std::vector<double> ms;
  std::vector<double> cpuMs;
  double peakMb = 0;

  void add(const sLaunchedRun& run)
  {
    ms.push_back(run.ms);
    cpuMs.push_back(run.cpuMs);
    peakMb = std::max(peakMb, run.peakMb);
  }
};

// Runs `arguments` once per benchmark iteration and keeps the figures in `side`.
inline void measure(benchmark::State& state, const std::vector<std::string>& arguments, Side& side,
                    const char* failure)
{
  for (auto _ : state) {
    const sLaunchedRun result = launched_run(arguments);
    if (!result.ok) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(result.ms / 1000);
    side.add(result);
  }
  state.counters["peak_rss_MB"] = side.peakMb;
}

struct Comparison {
  std::string name;
  double sourceMb = 0;
  Side ours;
  Side peer;
};

// Medians of the runs and the largest peaks, with the ratio of the peer's time to ours; a goal of
// 0 sets none for the time.
inline void printSummary(const char* peerName, const std::vector<Comparison>& comparisons, double goal)
{
  std::printf("\nmedians of the runs, peaks the largest:\n%-20s %9s %10s %10s %8s %11s %11s\n", "document", "size MB",
              "ours ms", "peer ms", "speedup", "ours peak", "peer peak");
  for (const Comparison& c : comparisons) {
    const double ours = percentile(c.ours.ms, 0.5);
    const double peer = percentile(c.peer.ms, 0.5);
    std::printf("%-20s %9.2f %10.1f %10.1f %8.1f %8.1f MB %8.1f MB\n", c.name.c_str(), c.sourceMb, ours, peer,
                ours > 0 ? peer / ours : 0, c.ours.peakMb, c.peer.peakMb);
  }
  if (goal > 0)
    std::printf("peer: %s; goal: speedup at least %.0f, our peak flat in the document's size\n", peerName, goal);
  else
    std::printf("peer: %s; goal: our peak flat in the document's size\n", peerName);
}

}  // namespace convert_bench
