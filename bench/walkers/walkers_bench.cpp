// Wall time of the tree walkers on a tree of 10 000 files of 1000 bytes in 100 folders, a few
// of them book information files, against the peer tools on the same host folders (their
// process start included): copyTree against cp -r, Delete against rm -r, the book scan
// against find -iname '*.lgk'.
#include "storage/win32any/cRecursiveBookFinder.h"
#include "storage/win32any/cRecursiveCopy.h"
#include "storage/win32any/cRecursiveDelete.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
// Has to divide kFolders evenly. 100 / 5 puts a book in folders 0, 20, 40, 60 and 80; with 3 the
// step would be 33 and folders 0, 33, 66 and 99 would give four books, failing the count in
// BM_BookScan.
constexpr int kBooks = 5;
constexpr const char* kTree = "/Internal Card/Tree";
constexpr const char* kCopy = "/Internal Card/Copy";

cTempDeviceRoot* g_root = nullptr;

std::string host(const char* devicePath)
{
  return g_root->hostPath(devicePath);
}

// For the shell that std::system starts: the device folder names contain spaces. The path itself
// must not contain a single quote.
std::string quoted(const std::string& path)
{
  return "'" + path + "'";
}

// Laid once and then only read: the copy and delete benchmarks write to kCopy. The book files end
// in upper-case .LGK, so both scans have to match without regard to case.
void layTree()
{
  const std::string bytes(1000, 'x');
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string name = std::string(kTree) + "/folder" + std::to_string(folder);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const bool book = file == 0 && folder % (kFolders / kBooks) == 0;
      g_root->writeFile(name + "/file" + std::to_string(file) + (book ? ".LGK" : ".mp3"), bytes);
    }
  }
}

void runPeer(benchmark::State& state, const std::string& command)
{
  if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
}

void BM_CopyTree(benchmark::State& state)
{
  for (auto _ : state) {
    cRecursiveCopy copier;
    if (!copier.copyTree(kTree, kCopy, false)) state.SkipWithError("copyTree failed");
    state.PauseTiming();
    // The next pass, and the benchmarks after this one, expect no folder at kCopy.
    fs::remove_all(host(kCopy));
    state.ResumeTiming();
  }
}

void BM_CpR(benchmark::State& state)
{
  for (auto _ : state) {
    runPeer(state, "cp -r " + quoted(host(kTree)) + " " + quoted(host(kCopy)));
    state.PauseTiming();
    // If the folder stayed, the next cp -r would put the tree inside it, as Copy/Tree, instead of
    // creating it.
    fs::remove_all(host(kCopy));
    state.ResumeTiming();
  }
}

void BM_Delete(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs a full tree to delete, made while the clock is stopped. Without an overwrite
    // option fs::copy throws on a file that already exists, so the pass before must have removed
    // its copy.
    fs::copy(host(kTree), host(kCopy), fs::copy_options::recursive);
    state.ResumeTiming();
    cRecursiveDelete deleter;
    if (!deleter.Delete(kCopy, true, 2)) state.SkipWithError("Delete failed");
  }
}

void BM_RmR(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy(host(kTree), host(kCopy), fs::copy_options::recursive);
    state.ResumeTiming();
    runPeer(state, "rm -r " + quoted(host(kCopy)));
  }
}

void BM_BookScan(benchmark::State& state)
{
  for (auto _ : state) {
    // A new list for each pass, so that its size is the count of one scan. It is declared before
    // the finder that holds its address and so outlives it.
    std::vector<MediaBookEntry> books;
    cRecursiveBookFinder finder(&books);
    if (!finder.run(kTree, 1, 2) || books.size() != kBooks) state.SkipWithError("book scan failed");
  }
}

void BM_FindIname(benchmark::State& state)
{
  // The pattern is quoted so that find, not the shell, expands it. find exits with 0 whether or
  // not a name matches, so this reports a failed run, not a wrong count.
  for (auto _ : state) runPeer(state, "find " + quoted(host(kTree)) + " -iname '*.lgk' > /dev/null");
}

// Real time is needed for the peers: their work is done in child processes, whose processor time
// is not part of this process's own.
BENCHMARK(BM_CopyTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RmR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BookScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  layTree();
  benchmark::RunSpecifiedBenchmarks();
  g_root = nullptr;
  benchmark::Shutdown();
  return 0;
}
