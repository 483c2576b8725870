// Writing a batch of changed settings into books2.db in one transaction: bound statements
// through the access layer on the program's open connection, and the same INSERTs as a
// script for the sqlite3 command (which also pays for its process and its open).
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string settingName(int i) {
  return "bench_setting_" + std::to_string(i);
}

void BM_LayerTransaction(benchmark::State& state) {
  // Declared before the wrapper, so the root is there when the database opens and is destroyed
  // only after the wrapper. Each call of the benchmark gets a root of its own.
  cTempDeviceRoot root;
  cCompexDbWrapper wrapper;
  // A failed open leaves the pointer null, and the benchmark is skipped before any statement is
  // made on it.
  Kompex::SQLiteDatabase* db = wrapper.initInstance() ? wrapper.getDatabase() : nullptr;
  if (!db) {
    state.SkipWithError("books2.db did not open");
    return;
  }
  const int rows = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    Kompex::SQLiteStatement statement(db);
    statement.BeginTransaction();
    for (int i = 0; i < rows; ++i) {
      // StepAndFinalize ends the statement, so it is prepared again for every row, and that cost
      // is part of the measured time.
      statement.Prepare("INSERT OR REPLACE INTO [settings] (param, val) VALUES (?, ?)");
      statement.BindText(1, settingName(i));
      // Adding the round changes each row's value from one iteration to the next: row 7 gets 7,
      // then 8.
      statement.BindText(2, std::to_string(round + i));
      statement.StepAndFinalize();
    }
    statement.CommitTransaction();
    ++round;
  }
  // The library multiplies the rows by the iterations and divides by the time: 200 rows in 50
  // iterations over 0.5 s give 20000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sqlite3Command(benchmark::State& state) {
  cTempDeviceRoot root;
  // This connection stays open while the command writes to the same database from its own process.
  cCompexDbWrapper wrapper;
  if (!wrapper.initInstance()) {
    state.SkipWithError("books2.db did not open");
    return;
  }
  const int rows = static_cast<int>(state.range(0));
  const std::string script = root.root() + "/settings.sql";
  {
    // Written once before the loop, so its cost is not timed and every iteration sends the same
    // rows. The block closes the stream before the command reads the file.
    std::ofstream out(script);
    out << "BEGIN;\n";
    for (int i = 0; i < rows; ++i)
      out << "INSERT OR REPLACE INTO [settings] (param, val) VALUES ('" << settingName(i)
          << "', '" << i << "');\n";
    out << "COMMIT;\n";
  }
  // The command knows nothing of device paths, so it is given the host's path of the database.
  const std::string command =
      "sqlite3 '" + root.hostPath(RUNTIME_DB_PATH) + "' < '" + script + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// Real time makes the two comparable, since the command's work is done in another process.
BENCHMARK(BM_LayerTransaction)->Arg(44)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3Command)->Arg(44)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
