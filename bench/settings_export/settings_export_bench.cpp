// The settings export and import on a well-used device: 1000 internet stations, 20 preferred
// networks, 12 libraries, 60 found and 20 favourite FM stations with voice labels of 24 KiB,
// and every known setting stored. The export and the import are timed whole (labels copied,
// the file written and renamed, the lists replaced and books2.db compacted), and the import's
// reading of the file alone, to show what the XML costs beside the database.
// With --keep-export=PATH the last export is copied to PATH.
#include "app/bridge/cBoardCtl.h"
#include "app/menus/runtime_folders.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings_export/settings_export.h"
#include "app/settings_export/settings_file.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/dbInternetStations.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kStations = 1000;
constexpr int kNetworks = 20;
constexpr int kLibraries = 12;
constexpr int kFound = 60;
// Found and favourite stations share one run of numbers: 1 to 60 are found, 61 to 80 are
// favourites.
constexpr int kFav = 20;

// Borrowed pointer to the device root that lives on main's stack; main sets it before the fill and
// the benchmarks use it.
cTempDeviceRoot* g_root = nullptr;

// The four board functions below replace entries of the library's call table in main, so the
// answers about the board are fixed.
int boardInit(void (*)(int, int), void (*)(int, const char*), int) { return 1; }
int boardDeinit() { return 1; }
int boardGetver(char* buffer, int size)
{
  // The text takes 28 bytes with its terminator; a smaller buffer gets a cut but still terminated
  // string.
  std::snprintf(buffer, size_t(size), "320.0001.0042.ABCDEFGHIJKLM");
  return 1;
}
void boardHardware(short* board, short* firmware)
{
  *board = 320;
  *firmware = 17;
}

// The prompts the two actions end with, as short texts, so that speech costs next to nothing.
bool makeMessageDb()
{
  // The table is created without IF NOT EXISTS, so the database must not hold it yet. sqlite3_exec
  // stops at the first statement that fails, and its result is kept until the handle is closed.
  sqlite3* db = nullptr;
  if (sqlite3_open(g_root->hostPath("/Internal Card/bin/msg2025.db").c_str(), &db) != SQLITE_OK) return false;
  const int result = sqlite3_exec(db,
                                  "CREATE TABLE narrator_ru (msgid TEXT PRIMARY KEY, message TEXT, vorn_specific TEXT, "
                                  "alyona_specific TEXT, rhvoice_specific TEXT, vorn_blob BLOB, vorn_blob_invalid "
                                  "INTEGER, vorn_blob_md5 TEXT);"
                                  "INSERT INTO narrator_ru (msgid, message) VALUES ('MSGID_SUCCESSFULLY', 'a'), "
                                  "('MSGID_ERROR', 'a'), ('MSGID_FILEERR_EXT', 'a');",
                                  nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return result == SQLITE_OK;
}

// Fills the lists through the program's own storage classes and stops at the first failure, which
// makes main skip the benchmarks.
bool fillDevice()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  for (const KnownSetting& row : g_knownSettings) settings->setValue(row.key, std::to_string(row.defaultValue).c_str());
  // Set after the loop, so that this value stands even if the loop has stored a default under the
  // same key.
  settings->setValue("long_oper_method", "0");
  if (!settings->flush()) return false;
  for (int i = 0; i < kNetworks; ++i) {
    PrefferedNet net;
    net.ssid = "Network " + std::to_string(i);
    net.key = "passphrase-" + std::to_string(i * 7919);
    // The two remainders repeat together only after 28 networks, so each of the 20 has its own
    // pair: network 9 gets security 2 and encrypt 1.
    net.security = i % 7;
    net.encrypt = i % 4;
    net.last_connected = 1700000000 + i;
    if (!settings->addPrefferedNet(net, false)) return false;
  }
  dbInternetStations* stations = dbInternetStations::getInstance();
  for (int i = 0; i < kStations; ++i) {
    // Counting from 100000 gives every id the same length, from station-100000 to station-100999.
    const std::string id = "station-" + std::to_string(100000 + i);
    // The stations spread over 50 hosts, 20 on each, and the path keeps every address distinct:
    // station 57 is on radio7 under /live/57. The ampersand in the description below cannot stand
    // bare in XML text, so escaping is part of the work.
    const std::string base = "https://radio" + std::to_string(i % 50) + ".example.org/live/" + std::to_string(i);
    if (!stations->append_InternetStation(id, base + "/320.mp3", base + "/128.mp3", base + "/64.aac", "vocamor/301",
                                          "\xd0\xa0\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe " + std::to_string(i),
                                          "News, music & talk from city " + std::to_string(i), false, true))
      return false;
  }
  std::vector<InetLibraryRecord> libraries;
  for (int i = 0; i < kLibraries; ++i)
    libraries.push_back({"https://library" + std::to_string(i) + ".example.org/service", "1", "0",
                         "Library " + std::to_string(i), "reader" + std::to_string(i), "secret" + std::to_string(i)});
  if (!cDbStorageRtm::getInstance()->setLibraryList(libraries)) return false;
  cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
  // One repeated byte is enough, since only the size matters here: 80 labels of 24 KiB make 1920
  // KiB to copy.
  const std::string label(24 * 1024, '\x55');
  for (int i = 1; i <= kFound + kFav; ++i) {
    const bool favourite = i > kFound;
    // Frequencies rise by 10 with the number, from 8760 for station 1 to 9550 for station 80, so
    // no two rows share one.
    const std::string sql = std::string("INSERT INTO ") + (favourite ? "[fav_stations]" : "[found_stations]") +
                            " ([number], [freq]) VALUES (" + std::to_string(i) + ", " + std::to_string(8750 + 10 * i) +
                            ")";
    if (!wrapper->execute(sql, "bench_settings_export")) return false;
    // The label's file name is the station's number, and its folder matches the table the row went
    // into.
    g_root->writeFile(std::string("/Internal Card/RUNTIME/FMRADIO/LABELS/") + (favourite ? "FAV/" : "FOUND/") +
                          std::to_string(i) + ".MP3",
                      label);
  }
  return true;
}

void BM_Export(benchmark::State& state)
{
  for (auto _ : state) {
    if (CSettingsExport().save() != 1) {
      state.SkipWithError("the export failed");
      return;
    }
  }
  // Taken once after the loop, so it is the size of the last export.
  state.counters["file_KiB"] = static_cast<double>(fs::file_size(g_root->hostPath(SETTINGS_EXPORT_FILE))) / 1024;
}

void BM_Import(benchmark::State& state)
{
  // Needs an export file in place; main's own save provides it even when a filter leaves BM_Export
  // out.
  for (auto _ : state) {
    if (CSettingsExport().load() != 1) {
      state.SkipWithError("the import failed");
      return;
    }
  }
}

// The import's reading alone: parse, root check and every section turned into records.
void BM_ReadFile(benchmark::State& state)
{
  // Read once before the loop, so the timing covers no disk access.
  const std::string bytes = g_root->readFile(SETTINGS_EXPORT_FILE);
  size_t records = 0;
  for (auto _ : state) {
    // The document and the lists are new in every round, so building and freeing them is part of
    // the time.
    cSettingsDocument document;
    std::string error;
    if (document.parse(bytes.data(), bytes.size(), error) != eSettingsFileOk) {
      state.SkipWithError("the file did not parse");
      return;
    }
    std::vector<SettingsParamEntry> params;
    std::vector<PrefferedNet> nets;
    std::vector<InetStationRecord> stations;
    std::vector<InetLibraryRecord> libraries;
    std::vector<FmStationElement> found;
    std::vector<FmStationElement> fav;
    settings_read_params(document.root(), params);
    settings_read_networks(document.root(), nets);
    settings_read_stations(document.root(), stations);
    settings_read_libraries(document.root(), libraries);
    settings_read_fm(document.root(), false, found);
    settings_read_fm(document.root(), true, fav);
    // When everything comes back, the lists give 20 + 1000 + 12 + 60 + 20 = 1112 records, and the
    // settings are added to that.
    records = params.size() + nets.size() + stations.size() + libraries.size() + found.size() + fav.size();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
}

// Wall time is reported because time spent waiting for the disk would not show up as CPU time.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  // Initialize takes its own flags out of argv and leaves the others, so --keep-export is still
  // there for the loop.
  benchmark::Initialize(&argc, argv);
  std::string keepExport;
  for (int i = 1; i < argc; ++i) {
    // 14 is the length of the prefix. The last such option wins, and an empty path counts as none.
    if (std::strncmp(argv[i], "--keep-export=", 14) == 0) keepExport = argv[i] + 14;
  }
  setenv("VOCAMOR_AUDIO", "null", 1);
  // The null audio device plays at a pace the clock sets: the closing prompt takes no time.
  clock_set_time_scale(100);
  cTempDeviceRoot root;
  g_root = &root;
  BASS_Init(-1, 44100, 0, nullptr, nullptr);
  // Starts from the library's full table, so the calls not replaced below keep their usual
  // functions.
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = boardInit;
  calls.user_deinit = boardDeinit;
  calls.user_getver = boardGetver;
  calls.user_getHardware = boardHardware;
  cBoardCtl::setCalls(&calls);
  createRuntimeFolders();
  int status = 0;
  // Evaluated left to right: the prompts and the data must exist before the first save, and that
  // save leaves the file which the import and the reading need.
  if (!makeMessageDb() || !fillDevice() || CSettingsExport().save() != 1) {
    std::fprintf(stderr, "bench_settings_export: the device could not be filled\n");
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    if (!keepExport.empty()) fs::copy_file(root.hostPath(SETTINGS_EXPORT_FILE), keepExport, fs::copy_options::overwrite_existing);
  }
  benchmark::Shutdown();
  cBoardCtl::getInstance(false);
  // The table is a local of main, so the pointer to it is withdrawn before main returns.
  cBoardCtl::setCalls(nullptr);
  BASS_Free();
  return status;
}
