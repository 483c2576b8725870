// What the latency benchmarks share: milliseconds since a start and percentiles of samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

using BenchClock = std::chrono::steady_clock;

// Milliseconds from `start` to now.
inline double msSince(BenchClock::time_point start)
{
  return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The sample at `fraction` (0..1) of the sorted values; 0 for none.
inline double percentile(std::vector<double> values, double fraction)
{
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}
