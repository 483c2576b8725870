// What a flush of many changed settings costs: the store writes each row on its own, the
// sqlite3 command is given the same rows inside one transaction (its process start included).
#include "app/settings/cSettingsRuntime.h"
#include "platform/devroot/devroot.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One temporary device root for the whole run, removed at exit.
class BenchRoot {
public:
  // The directory must exist and be set as device root before the store is first opened, so the
  // benchmarks call benchRoot before getInstance.
  BenchRoot()
  {
    std::string pattern = "/tmp/vocamor-bench-settings-XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so the pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    m_root = pattern;
    std::filesystem::create_directories(m_root + "/Internal Card/RUNTIME");
    devroot_set_root(m_root);
  }
  ~BenchRoot() { std::filesystem::remove_all(m_root); }

  std::string databasePath() const { return m_root + "/Internal Card/RUNTIME/books2.db"; }
  std::string path(const char* name) const { return m_root + "/" + name; }

private:
  std::string m_root;
};

// Created at the first call and shared by both benchmarks, which therefore work on the same
// books2.db.
BenchRoot& benchRoot()
{
  static BenchRoot root;
  return root;
}

std::string keyName(int i)
{
  return "bench_key_" + std::to_string(i);
}

// Only the flush is timed; changing the values happens while the clock is paused.
void BM_StoreFlushChanged(benchmark::State& state)
{
  benchRoot();
  cSettingsRuntime* store = cSettingsRuntime::getInstance(true);
  const int count = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    // Each round moves the values by 1000, so within one call a key never gets its previous value
    // again: key 5 gets 1005, then 2005. A flush thus has `count` changed rows to write.
    for (int i = 0; i < count; ++i) store->setInt(keyName(i).c_str(), round * 1000 + i, false);
    state.ResumeTiming();
    if (!store->flush()) state.SkipWithError("flush failed");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_Sqlite3CommandOneTransaction(benchmark::State& state)
{
  const BenchRoot& root = benchRoot();
  cSettingsRuntime::getInstance(true);  // the same books2.db with its schema
  const int count = static_cast<int>(state.range(0));
  const std::string script = root.path("rows.sql");
  const std::string command = "sqlite3 '" + root.databasePath() + "' < '" + script + "'";
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    {
      // The block closes the stream, so the script is completely on disk before the command reads
      // it; truncating drops the previous round's rows.
      std::ofstream out(script, std::ios::trunc);
      out << "BEGIN;\n";
      for (int i = 0; i < count; ++i) {
        out << "INSERT OR REPLACE INTO settings (param, val) VALUES ('" << keyName(i) << "','"
            << round * 1000 + i << "');\n";
      }
      out << "COMMIT;\n";
    }
    state.ResumeTiming();
    // Goes through the shell, which the input redirection needs, so the shell's start is timed as
    // well.
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  }
  // Counts rows rather than flushes: 10 iterations of 200 rows are 2000 items.
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_StoreFlushChanged)->Arg(44)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CommandOneTransaction)->Arg(44)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
