// Wall time of unpacking one package of about 50 MB in 1000 entries (20 folders of 50 files of
// 64 KB of six-bit data, which deflates to about three quarters) below a folder of the device:
// zip_extract_all in the program's calling order against `unzip -q` into the same place. The
// package is made at start in a temporary device root; removing the output is not timed.
#include "app/log/sdlog.h"
#include "app/zip/tests/zip_builder.h"
#include "app/zip/zip_access.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 20 folders of 50 files of 64 KiB make 1000 entries and 65,536,000 bytes once unpacked; report()
// multiplies the same constants, so the rate stays right when one of them changes.
constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 50;
constexpr size_t kEntryBytes = 64 * 1024;
// The narrow and wide forms name the same places and must change together: hostPath() takes the
// narrow ones, the zip calls the wide ones.
constexpr const char* kPackage = "/Internal Card/package.zip";
constexpr const wchar_t* kPackageW = L"/Internal Card/package.zip";
constexpr const char* kOut = "/Internal Card/Voices";
constexpr const wchar_t* kOutW = L"/Internal Card/Voices/";

cTempDeviceRoot* g_root = nullptr;

// Equal seeds give equal bytes, so each run packs the same data. The state wraps modulo 2^32, and
// bits 24 to 29 pick one of 64 characters from '0' to 'o': seed 0 starts at 1, steps to
// 1015568748, whose bits there hold 60, and yields 'l'.
std::string entryData(uint32_t seed)
{
  std::string data(kEntryBytes, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : data) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('0' + ((state >> 24) & 0x3F));
  }
  return data;
}

bool makePackage()
{
  std::vector<ziptest::Entry> entries;
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file) {
      // Runs on across the folders, so no two entries share a seed or a name: folder 3, file 7
      // gives part3/data157.bin.
      const int n = folder * kFilesPerFolder + file;
      entries.push_back(ziptest::item("Sapvox/voices/part" + std::to_string(folder) + "/data" + std::to_string(n) + ".bin",
                                      entryData(static_cast<uint32_t>(n))));
    }
  }
  return ziptest::writeZip(g_root->hostPath(kPackage), entries);
}

void clearOutput(benchmark::State& state)
{
  state.PauseTiming();
  // A missing folder is no error for remove_all, so the first pass needs no special case.
  fs::remove_all(g_root->hostPath(kOut));
  state.ResumeTiming();
}

void report(benchmark::State& state)
{
  state.counters["package_MB"] = static_cast<double>(fs::file_size(g_root->hostPath(kPackage))) / (1024 * 1024);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder * kEntryBytes);
}

void BM_ZipExtractAll(benchmark::State& state)
{
  for (auto _ : state) {
    clearOutput(state);
    ZipHandle* handle = ZipHandleOpen(kPackageW);
    // Without a handle the result comes from zip_last_result() and there is nothing to close.
    // Opening and closing are timed, as unzip has to do both too.
    const uint32_t result = handle != nullptr ? zip_extract_all(handle, kOutW, "bench_unzip") : zip_last_result();
    if (handle != nullptr) ZipHandleClose(handle);
    if (result != ZIP_OK) state.SkipWithError("zip_extract_all failed");
  }
  report(state);
}

void BM_UnzipQ(benchmark::State& state)
{
  // The quotes keep the space in "Internal Card" from splitting the paths; -o keeps unzip from
  // stopping to ask.
  const std::string command =
      "unzip -q -o '" + g_root->hostPath(kPackage) + "' -d '" + g_root->hostPath(kOut) + "'";
  for (auto _ : state) {
    clearOutput(state);
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  report(state);
}

BENCHMARK(BM_ZipExtractAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_UnzipQ)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  // makePackage() and the benchmarks reach the device root through this pointer, so it is set
  // before either runs.
  g_root = &root;
  sdlog_set_level(eLevelAlways);
  if (!makePackage()) {
    std::fprintf(stderr, "bench_unzip: the package could not be made\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  g_root = nullptr;
  benchmark::Shutdown();
  return 0;
}
