// A console reporter that keeps the rate of each benchmark (bytes per second of real time), so
// that a program can print the ratio against its peer tool at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class cRateReporter : public benchmark::ConsoleReporter {
public:
  // `bytes`: what one iteration of every benchmark moves.
  explicit cRateReporter(double bytes) : m_bytes(bytes) {}

  void ReportRuns(const std::vector<Run>& runs) override
  {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      m_rates[run.benchmark_name()] = m_bytes / (run.real_accumulated_time / double(run.iterations));
    }
  }

  // The rate of the first benchmark whose name begins with `prefix`; 0 when none ran.
  double rate(const std::string& prefix) const
  {
    for (const auto& [name, rate] : m_rates) {
      if (name.compare(0, prefix.size(), prefix) == 0) return rate;
    }
    return 0;
  }

private:
  double m_bytes;
  std::map<std::string, double> m_rates;
};
