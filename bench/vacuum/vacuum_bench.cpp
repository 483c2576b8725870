// VACUUM of a books2.db of about 50 MB whose rows were half deleted, as after months of use:
// the compaction worker's VACUUM on one fresh copy against the same file compacted by the
// sqlite3 command on another. Every iteration compacts a fresh copy; copying is not timed.
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/upkeep/CDbAutoCleaner.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

cTempDeviceRoot* g_root = nullptr;
std::string g_master;
double g_masterMb = 0;

// Rows in the tables that grow with use: internet books with their book files and fragments,
// talking-book positions and bookmarks, stations and playlists.
const char* const kFill[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
    "INSERT INTO [inet_fav_books] (guid, name, author, booktype, lgk_content, content_id) "
    "SELECT lower(hex(randomblob(16))), 'Книга ' || i, 'Автор ' || i, 1, "
    "hex(randomblob(1500)), 'content-' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149999) "
    "INSERT INTO [inet_fav_book_fragments] (id, book_id, link, link_md5, no, filesize, duration) "
    "SELECT i + 1, i % 4000 + 1, 'https://books.example.org/content/' || hex(randomblob(24)) "
    "|| '/part' || i || '.mp3', lower(hex(randomblob(16))), i / 4000, 1000000 + i, 60000 FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
    "INSERT INTO [books] (guid, fragment, offset) "
    "SELECT printf('%032x', i), i % 50, i * 1000 FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
    "INSERT INTO [book_bookmarks] (id, guid, fragment, offset) "
    "SELECT i, printf('%032x', i % 20000 + 1), i % 50, i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
    "INSERT INTO [inet_stations6] (station_id, high, medium, low, title, descr, user_agent) "
    "SELECT 's' || i, 'https://radio.example.org/' || i || '/high', "
    "'https://radio.example.org/' || i || '/medium', 'https://radio.example.org/' || i || "
    "'/low', 'Станция ' || i, hex(randomblob(200)), 'vocamor' FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
    "INSERT INTO [m3u_lists] (guid, type, name, raw_content) "
    "SELECT lower(hex(randomblob(16))), 'm3u', 'Список ' || i, hex(randomblob(4000)) FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
    "INSERT INTO [m3u_records] (playlist_id, type, name, duration, author, url) "
    "SELECT i % 100 + 1, 'audio', 'Запись ' || i, i, 'Автор', "
    "'https://media.example.org/' || hex(randomblob(20)) FROM n",
};

// Every other row goes, so that pages are left half full and VACUUM has to repack them.
const char* const kDeleteHalf[] = {
    "DELETE FROM [inet_fav_book_fragments] WHERE book_id % 2 = 0",
    "DELETE FROM [inet_fav_books] WHERE id % 2 = 0",
    "DELETE FROM [book_bookmarks] WHERE id % 2 = 0",
    "DELETE FROM [books] WHERE rowid % 2 = 0",
    "DELETE FROM [inet_stations6] WHERE no % 2 = 0",
    "DELETE FROM [m3u_records] WHERE id % 2 = 0",
    "DELETE FROM [m3u_lists] WHERE id % 2 = 0",
};

// Builds the master file through the program's own wrapper (its schema and journal mode) and
// moves it out of the device's RUNTIME folder.
bool makeMaster() {
  {
    cCompexDbWrapper wrapper;
    if (!wrapper.initInstance())
      return false;
    for (const char* sql : kFill) {
      if (!wrapper.execute(sql, "bench_vacuum"))
        return false;
    }
    for (const char* sql : kDeleteHalf) {
      if (!wrapper.execute(sql, "bench_vacuum"))
        return false;
    }
  }
  g_master = g_root->root() + "/master.db";
  fs::rename(g_root->hostPath(RUNTIME_DB_PATH), g_master);
  g_masterMb = static_cast<double>(fs::file_size(g_master)) / (1024 * 1024);
  return true;
}

void freshCopy(const std::string& hostPath) {
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    fs::remove(hostPath + suffix);
  fs::copy_file(g_master, hostPath, fs::copy_options::overwrite_existing);
}

void report(benchmark::State& state, const std::string& hostPath) {
  state.counters["before_MB"] = g_masterMb;
  state.counters["after_MB"] = static_cast<double>(fs::file_size(hostPath)) / (1024 * 1024);
}

void BM_WorkerVacuum(benchmark::State& state) {
  const std::string target = g_root->hostPath(RUNTIME_DB_PATH);
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(target);
    CDbAutoCleaner cleaner;
    state.ResumeTiming();
    if (cleaner.worker() != 0) {
      state.SkipWithError("the worker's VACUUM failed");
      return;
    }
  }
  report(state, target);
}

void BM_Sqlite3Command(benchmark::State& state) {
  const std::string target = g_root->root() + "/cli.db";
  const std::string command = "sqlite3 '" + target + "' VACUUM";
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
  report(state, target);
}

// As on the device: the program's own connection stays open (idle) during the compaction, so
// closing the worker's connection does not fold the write-ahead log back; its checkpoint does.
void BM_WorkerVacuumBesideOpenConnection(benchmark::State& state) {
  const std::string target = g_root->hostPath(RUNTIME_DB_PATH);
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(target);
    sqlite3* program = nullptr;
    sqlite3_open(target.c_str(), &program);
    sqlite3_exec(program, "SELECT count(*) FROM [settings]", nullptr, nullptr, nullptr);
    CDbAutoCleaner cleaner;
    state.ResumeTiming();
    const DWORD result = cleaner.worker();
    state.PauseTiming();
    sqlite3_close(program);
    state.ResumeTiming();
    if (result != 0) {
      state.SkipWithError("the worker's VACUUM failed");
      return;
    }
  }
  report(state, target);
}

BENCHMARK(BM_WorkerVacuum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Sqlite3Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_WorkerVacuumBesideOpenConnection)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  if (!makeMaster()) {
    std::fprintf(stderr, "bench_vacuum: the test database could not be made\n");
    return 1;
  }
  std::printf("books2.db copy: %.1f MB\n", g_masterMb);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
