// Starting a downloaded one-hour episode at 30 minutes, as the two podcast episode nodes do it:
// the filter-chain player starts at the time on its finished download; the file-form player opens
// its complete temporary file (nothing left to fetch) and its stream is set to the time. Each
// round is timed on the host's clock from the start to the capture device's first sample; the
// median of the repetitions is the figure.
#include "bench/hour_episode.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay.h"
#include "testsupport/build_paths.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr char kTmpFile[] = "/Internal Card/RUNTIME/TMP/episode";

struct sBench : sHourEpisodeBench {
  std::string body;

  bool up()
  {
    std::optional<std::string> bytes = episode(build_paths::buildPath("EPISODE_CACHE").c_str());
    if (!bytes) return false;
    body = std::move(*bytes);
    server.serve(kHourEpisode, body, "audio/mpeg");
    if (!audioUp()) return false;
    // The file-form player finds its download complete and fetches nothing.
    root.writeFile(kTmpFile, body);
    return true;
  }
};

sBench* g_bench = nullptr;
std::atomic<uint64_t> g_present{0};

void onProgress(uint64_t present, uint64_t, void*)
{
  g_present = present;
}

void BM_ChainPlayerAt30Minutes(benchmark::State& state)
{
  // One download for all rounds: the episode is on the device before the first start.
  g_present = 0;
  auto player = std::make_unique<DownloadAndPlay2>(nullptr);
  player->setCallbacks(nullptr, onProgress, nullptr);
  if (!player->OpenDownloader(1, "bench", g_bench->server.url(kHourEpisode), "audio/mpeg", "", nullptr,
                              static_cast<uint32_t>(g_bench->body.size()))) {
    state.SkipWithError("the chain did not open");
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (g_present < g_bench->body.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (g_present < g_bench->body.size()) {
    state.SkipWithError("the download did not finish");
    return;
  }
  for (auto _ : state) {
    g_bench->newCapture();
    std::optional<double> took;
    if (!g_bench->timeChainStart(state, *player, took)) break;
    player->stop();
    if (!reportRound(state, took)) break;
  }
}

void BM_FilePlayerAt30Minutes(benchmark::State& state)
{
  for (auto _ : state) {
    g_bench->newCapture();
    DownloadAndPlay player(nullptr);
    const auto begin = std::chrono::steady_clock::now();
    const std::wstring tmp(kTmpFile, kTmpFile + sizeof kTmpFile - 1);
    if (!player.open(g_bench->server.url(kHourEpisode), tmp, "", nullptr, 0, static_cast<uint32_t>(g_bench->body.size()),
                     false, false, false)) {
      state.SkipWithError("the file-form player did not open");
      break;
    }
    const HSTREAM stream = player.stream();
    if (stream == 0 ||
        !BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, kHourEpisodeStartMs / 1000.0), BASS_POS_BYTE) ||
        !player.play(false)) {
      state.SkipWithError("the stream did not start at 30 minutes");
      break;
    }
    const std::optional<double> took = g_bench->firstSampleAfter(begin);
    state.counters["play_ms"] = static_cast<double>(player.currentTimeMs());
    player._close();
    if (!reportRound(state, took)) break;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  registerFirstSample("BM_ChainPlayerAt30Minutes", BM_ChainPlayerAt30Minutes, 3);
  registerFirstSample("BM_FilePlayerAt30Minutes", BM_FilePlayerAt30Minutes, 3);
  sBench bench;
  return runFirstSampleBench(argc, argv, bench, g_bench, "the episode or the audio library could not be set up");
}
