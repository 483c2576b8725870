// Starting a downloaded one-hour episode at 30 minutes, as the two podcast episode nodes do it:
// the filter-chain player starts at the time on its finished download; the file-form player opens
// its complete temporary file (nothing left to fetch) and its stream is set to the time. Each
// round is timed on the host's clock from the start to the capture device's first sample; the
// median of the repetitions is the figure.
#include "app/win32any/plain_files.h"
#include "bench/first_sample.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay2.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr char kEpisode[] = "/episode.mp3";
constexpr uint32_t kStartMs = 30 * 60 * 1000;
constexpr char kTmpFile[] = "/Internal Card/RUNTIME/TMP/episode";

struct sBench {
  cTempDeviceRoot root;
  std::string capture;
  cFakeHttpServer server;
  std::string body;
  int rounds = 0;

  bool up()
  {
    const std::string cache = EPISODE_CACHE;
    if (!std::filesystem::exists(cache)) {
      // Made under another name first, so that an interrupted run leaves no half episode.
      if (!runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100:duration=3600", "-ac", "2", "-c:a", "libmp3lame",
                       "-b:a", "128k", "-f", "mp3", cache + ".part"}))
        return false;
      std::filesystem::rename(cache + ".part", cache);
    }
    std::ifstream in(cache, std::ios::binary);
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    server.serve(kEpisode, body, "audio/mpeg");
    root.makeDir("/Internal Card/RUNTIME/TMP");
    // The file-form player finds its download complete and fetches nothing.
    root.writeFile(kTmpFile, body);
    internal_card_free_bytes_override(64ull << 30);
    clock_set_time_scale(1);
    return BASS_Init(-1, 44100, 0, nullptr, nullptr);
  }

  void down()
  {
    BASS_Free();
    internal_card_free_bytes_override(std::nullopt);
  }

  // A capture file of its own for the round's device.
  void newCapture()
  {
    capture = root.root() + "/played" + std::to_string(++rounds) + ".wav";
    setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
  }

  // The capture file's header is 44 bytes; one more sample frame is the first sound.
  std::optional<double> firstSampleAfter(std::chrono::steady_clock::time_point begin) const
  {
    const std::string path = capture;
    return secondsUntilHeard(begin, std::chrono::seconds(300), [&path] { return captureBytes(path) > 48; });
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
  if (!player->OpenDownloader(1, "bench", g_bench->server.url(kEpisode), "audio/mpeg", "", nullptr,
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
    const auto begin = std::chrono::steady_clock::now();
    if (player->startAt(kStartMs) != 1 || !player->play()) {
      state.SkipWithError("the stream did not start");
      break;
    }
    const std::optional<double> took = g_bench->firstSampleAfter(begin);
    state.counters["play_ms"] = static_cast<double>(player->currenTimePos());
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
    if (!player.open(g_bench->server.url(kEpisode), tmp, "", nullptr, 0, static_cast<uint32_t>(g_bench->body.size()),
                     false, false, false)) {
      state.SkipWithError("the file-form player did not open");
      break;
    }
    const HSTREAM stream = player.stream();
    if (stream == 0 ||
        !BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, kStartMs / 1000.0), BASS_POS_BYTE) ||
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
