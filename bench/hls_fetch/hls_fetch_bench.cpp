// The live reader fetching a frozen window of transport-stream segments (it takes all but the
// first) until their audio is delivered, against ffmpeg copying the same segments from a
// playlist of them that ends. Both move the same segment bytes per iteration.
#include "bench/rate_reporter.h"
#include "platform/clock/clock.h"
#include "streaming/hls/HlsLiveReader.h"
#include "testsupport/cFakeHlsServer.h"
#include "testsupport/run_program.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 12;

std::unique_ptr<cFakeHlsServer> g_server;
uint64_t g_segmentBytes = 0;  // the taken segments as served
uint64_t g_audioBytes = 0;    // their audio as delivered

void BM_HlsLiveReader(benchmark::State& state) {
  std::vector<char> block(65536);
  for (auto _ : state) {
    HlsLiveReader reader(g_server->playlistUrl(), "");
    if (!reader.startPlaylist()) {
      state.SkipWithError("no playlist request");
      return;
    }
    uint64_t delivered = 0;
    while (delivered < g_audioBytes) {
      DWORD got = reader.read(block.data(), static_cast<DWORD>(block.size()));
      if (got == 0 || got == static_cast<DWORD>(-1)) break;
      delivered += got;
    }
    if (delivered != g_audioBytes) {
      state.SkipWithError("delivered bytes differ");
      return;
    }
  }
}

void BM_FfmpegCopy(benchmark::State& state) {
  const std::string url = g_server->http().url("/vod.m3u8");
  for (auto _ : state) {
    if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", url, "-c", "copy", "-f", "null", "-"})) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
}

BENCHMARK(BM_HlsLiveReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  clock_set_time_scale(1);
  g_server = std::make_unique<cFakeHlsServer>(1);
  if (!g_server->start(cFakeHlsServer::eTs, 14, kWindow, 0)) {
    std::fprintf(stderr, "ffmpeg could not make the segments\n");
    return 1;
  }
  g_server->freeze(true);
  // The same segments the reader takes (all but the window's first), in a playlist that ends.
  std::string vod = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:1\n";
  for (int64_t sequence = 1; sequence < kWindow; ++sequence) {
    vod += "#EXTINF:1.0,\n" + g_server->http().url(g_server->segmentPath(sequence)) + "\n";
    g_segmentBytes += g_server->segmentBody(sequence).size();
  }
  vod += "#EXT-X-ENDLIST\n";
  g_server->http().serve("/vod.m3u8", vod, "application/vnd.apple.mpegurl");
  {
    // What the reader delivers, learnt from the same playlist and bodies fed from memory.
    HlsLiveReader reader(g_server->playlistUrl(), "", false);
    std::string window = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int64_t sequence = 0; sequence < kWindow; ++sequence) window += "s" + std::to_string(sequence) + "\n";
    reader.feedPlaylist(window);
    for (int64_t sequence = 1; sequence < kWindow; ++sequence)
      reader.feedSegment(sequence, g_server->segmentBody(sequence));
    std::vector<char> block(65536);
    for (size_t got; (got = reader.readReady(block.data(), block.size())) > 0;) g_audioBytes += got;
  }
  cRateReporter reporter{double(g_segmentBytes)};
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double readerRate = reporter.rate("BM_HlsLiveReader");
  const double ffmpegRate = reporter.rate("BM_FfmpegCopy");
  if (readerRate > 0 && ffmpegRate > 0)
    std::printf("HlsLiveReader %.2f MiB/s, ffmpeg -c copy -f null %.2f MiB/s, ratio %.2f (goal >= 0.80)\n",
                readerRate / 1048576, ffmpegRate / 1048576, readerRate / ffmpegRate);
  benchmark::Shutdown();
  g_server.reset();
  return 0;
}
