// Download rate of GetWebFile (the silent form with its Stop check, file on the device root)
// against the curl tool writing the same 64 MiB from the same server to a host file. The
// server is plain HTTP on 127.0.0.1, so the numbers measure the client side.
#include "app/keyboard/kbd.h"
#include "bench/random_bytes.h"
#include "bench/rate_reporter.h"
#include "internet/webhelpers/web_helpers.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kBytes = 64u * 1024 * 1024;
constexpr const char* kTarget = "/Internal Card/download.bin";

cTempDeviceRoot* g_root = nullptr;
cFakeHttpServer* g_server = nullptr;

void report(benchmark::State& state)
{
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_GetWebFile(benchmark::State& state)
{
  const std::string url = g_server->url("/big.bin");
  for (auto _ : state) {
    long status = 0;
    const bool ok = GetWebFile(url, kTarget, status, false, true, 0);
    if (!ok || status != 200 || std::filesystem::file_size(g_root->hostPath(kTarget)) != kBytes) {
      state.SkipWithError("download failed");
      return;
    }
  }
  report(state);
}

void BM_CurlTool(benchmark::State& state)
{
  const std::string command = "curl -s -o '" + g_root->hostPath(kTarget) + "' '" + g_server->url("/big.bin") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0 || std::filesystem::file_size(g_root->hostPath(kTarget)) != kBytes) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  report(state);
}

BENCHMARK(BM_GetWebFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  kbd_init();
  cFakeHttpServer server;
  server.serve("/big.bin", benchRandomBytes(kBytes));
  g_server = &server;
  cRateReporter reporter(kBytes);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double webFileRate = reporter.rate("BM_GetWebFile");
  const double curlRate = reporter.rate("BM_CurlTool");
  if (webFileRate > 0 && curlRate > 0)
    std::printf("GetWebFile %.1f MiB/s, curl -o %.1f MiB/s, ratio %.2f (goal >= 0.90)\n", webFileRate / 1048576,
                curlRate / 1048576, webFileRate / curlRate);
  benchmark::Shutdown();
  return 0;
}
