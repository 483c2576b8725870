// Download rate of the cache (a fresh open of a 64 MiB URL until its pieces thread has stored
// every piece and saved the info file) against the curl tool writing the same bytes from the
// same server to a host file. The server is plain HTTP on 127.0.0.1, so the numbers measure
// the client side.
#include "app/keyboard/kbd.h"
#include "bench/random_bytes.h"
#include "bench/rate_reporter.h"
#include "streaming/bassfc/FileCache.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr size_t kBytes = 64u * 1024 * 1024;

cTempDeviceRoot* g_root = nullptr;
cFakeHttpServer* g_server = nullptr;

void report(benchmark::State& state)
{
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// Arg 0: the open asks the server for the size (HEAD); arg 1: the size is given, as the book
// reader and the background download give it.
void BM_FileCache(benchmark::State& state)
{
  const int64_t sizeHint = state.range(0) ? int64_t(kBytes) : 0;
  const std::string url = g_server->url("/big.bin");
  for (auto _ : state) {
    state.PauseTiming();
    g_root->remove(FileCache::dataPathOfUrl(url));
    g_root->remove(FileCache::infoPathOfUrl(url));
    state.ResumeTiming();
    FileCache cache(url, 0);
    if (!cache.open(url, false, 0, sizeHint, false)) {
      state.SkipWithError("open failed");
      return;
    }
    while (cache.isThreadRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (cache.getBytesLoaded() != kBytes) {
      state.SkipWithError("download incomplete");
      return;
    }
  }
  report(state);
}

void BM_CurlTool(benchmark::State& state)
{
  const std::string target = g_root->hostPath("/Internal Card/download.bin");
  const std::string command = "curl -s -o '" + target + "' '" + g_server->url("/big.bin") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0 || std::filesystem::file_size(target) != kBytes) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  report(state);
}

// The same with a Range header, as the cache asks: what the server's range answer costs.
void BM_CurlToolRange(benchmark::State& state)
{
  const std::string target = g_root->hostPath("/Internal Card/download.bin");
  const std::string command = "curl -s -r 0-" + std::to_string(kBytes - 1) + " -o '" + target + "' '" +
                              g_server->url("/big.bin") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0 || std::filesystem::file_size(target) != kBytes) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  report(state);
}

BENCHMARK(BM_FileCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CurlToolRange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  root.makeDir("/Internal Card/RUNTIME/CACHE3");
  kbd_init();
  cFakeHttpServer server;
  server.serve("/big.bin", benchRandomBytes(kBytes));
  g_server = &server;
  cRateReporter reporter(kBytes);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cacheRate = reporter.rate("BM_FileCache/0");
  const double knownSizeRate = reporter.rate("BM_FileCache/1");
  const double curlRate = reporter.rate("BM_CurlTool/");
  const double curlRangeRate = reporter.rate("BM_CurlToolRange/");
  if (cacheRate > 0 && curlRate > 0)
    std::printf("FileCache %.1f MiB/s, curl -o %.1f MiB/s, ratio %.2f (goal >= 0.90)\n", cacheRate / 1048576,
                curlRate / 1048576, cacheRate / curlRate);
  if (knownSizeRate > 0 && curlRate > 0)
    std::printf("FileCache with the size given %.1f MiB/s, ratio %.2f to curl -o\n", knownSizeRate / 1048576,
                knownSizeRate / curlRate);
  if (knownSizeRate > 0 && curlRangeRate > 0)
    std::printf("curl -r -o (the same range request) %.1f MiB/s, ratio %.2f\n", curlRangeRate / 1048576,
                knownSizeRate / curlRangeRate);
  benchmark::Shutdown();
  return 0;
}
