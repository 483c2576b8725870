// appendMessage opens the message database, runs one query and closes it for every id; this
// measures that cost per id for the synthesiser (text only) and the narrator (text and clip).
#include "sound/phrase/cComplexPhrase.h"
#include "sound/phrase/phrase_message_db.h"

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/phrase_msgdb_fixture.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kStandInRows = 941;

// Lays the message database into the device root: the built one when it exists.
std::vector<std::string> layDatabase(const cTempDeviceRoot& root)
{
  const std::string target = root.hostPath(MSGDB_DEVICE_PATH);
  const std::string built = build_paths::buildPath("VOCAMOR_IMAGE_DIR") + "/Internal Card/bin/msg2025.db";
  if (std::filesystem::exists(built)) {
    std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing);
  } else {
    cPhraseMsgDb db(target);
    for (int i = 0; i < kStandInRows; ++i)
      db.addText("MSGID_BENCH_" + std::to_string(i), "Сообщение номер " + std::to_string(i));
  }
  std::vector<std::string> ids;
  sqlite3* db = nullptr;
  sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT msgid FROM narrator_ru", -1, &statement, nullptr);
  while (statement && sqlite3_step(statement) == SQLITE_ROW)
    ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return ids;
}

void BM_AppendMessage(benchmark::State& state)
{
  cTempDeviceRoot root;
  const std::vector<std::string> ids = layDatabase(root);
  if (ids.empty()) {
    state.SkipWithError("no message ids");
    return;
  }
  phrase_set_narrator_select(static_cast<int>(state.range(0)));
  cComplexPhrase phrase(0);
  size_t next = 0;
  for (auto _ : state) {
    phrase.appendMessage(ids[next].c_str());
    next = (next + 1) % ids.size();
    if (next == 0)
      phrase.clear();
  }
  state.SetLabel(std::to_string(ids.size()) + " rows");
  state.counters["ids/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AppendMessage)->ArgName("narrator")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
