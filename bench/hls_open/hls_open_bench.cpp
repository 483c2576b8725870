// Open to first sample of a live HLS station: the stream created (the first playlist fetched,
// its segments downloaded and demultiplexed, the format probed) and decoded until a sample
// that is not silence. Each round is timed on the host's clock; the median of the repetitions
// is the figure. The server and BASS are set up once and end before main returns.
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "streaming/hls/HlsLiveReader.h"
#include "testsupport/cFakeHlsServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Samples quieter than this count as silence.
constexpr int kSilence = 64;

std::unique_ptr<cFakeHlsServer> g_server;

void BM_HlsOpenToFirstSample(benchmark::State& state) {
  std::vector<int16_t> block(4096);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int error = 0;
    HSTREAM stream = BASS_StreamCreateHLS(g_server->playlistUrl().c_str(), BASS_STREAM_DECODE, "", &error);
    if (stream == 0) {
      state.SkipWithError("the stream could not be created");
      return;
    }
    bool heard = false;
    while (!heard) {
      DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size() * 2));
      if (got == static_cast<DWORD>(-1)) break;
      for (DWORD at = 0; at < got / 2 && !heard; ++at) heard = std::abs(block[at]) > kSilence;
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    BASS_StreamFree(stream);
    if (!heard) {
      state.SkipWithError("no sound");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}

BENCHMARK(BM_HlsOpenToFirstSample)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  setenv("VOCAMOR_AUDIO", "null", 1);
  clock_set_time_scale(1);
  g_server = std::make_unique<cFakeHlsServer>(1);
  if (!g_server->start(cFakeHlsServer::eTs, 14, 4, 0) || !BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "the fake HLS station or BASS could not be set up\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BASS_Free();
  g_server.reset();
  return 0;
}
