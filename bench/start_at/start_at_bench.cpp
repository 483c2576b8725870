// startAt(30 min) as the podcast node runs it on a new episode: the chain opened over the fake
// web server, the download indexed by the seek-index filter until it reaches 30 minutes, the
// stream created there and played until the capture device holds its first sample. Each round
// is timed on the host's clock from startAt to that sample (the program's clock at its real
// pace), with a new object, so the download and the index start from nothing each time; the
// median of the repetitions is the figure.
#include "app/win32any/plain_files.h"
#include "bench/first_sample.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay2.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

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

struct sBench {
  cTempDeviceRoot root;
  std::string capture;
  cFakeHttpServer server;
  size_t size = 0;
  int rounds = 0;

  bool up()
  {
    const std::string cache = START_AT_CACHE;
    if (!std::filesystem::exists(cache)) {
      // Made under another name first, so that an interrupted run leaves no half episode.
      if (!runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100:duration=3600", "-ac", "2", "-c:a", "libmp3lame",
                       "-b:a", "128k", "-f", "mp3", cache + ".part"}))
        return false;
      std::filesystem::rename(cache + ".part", cache);
    }
    std::ifstream in(cache, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size = body.size();
    server.serve(kEpisode, std::move(body), "audio/mpeg");
    root.makeDir("/Internal Card/RUNTIME/TMP");
    // The space check must not stop to offer a cleaning on a host with a small disk.
    internal_card_free_bytes_override(64ull << 30);
    clock_set_time_scale(1);
    return BASS_Init(-1, 44100, 0, nullptr, nullptr);
  }

  void down()
  {
    BASS_Free();
    internal_card_free_bytes_override(std::nullopt);
  }

  long captured() const { return captureBytes(capture); }
};

sBench* g_bench = nullptr;

void BM_StartAt30Minutes(benchmark::State& state)
{
  for (auto _ : state) {
    // A capture file of its own for each round's device.
    g_bench->capture = g_bench->root.root() + "/played" + std::to_string(++g_bench->rounds) + ".wav";
    setenv("VOCAMOR_AUDIO", ("capture:" + g_bench->capture).c_str(), 1);
    auto player = std::make_unique<DownloadAndPlay2>(nullptr);
    if (!player->OpenDownloader(1, "bench", g_bench->server.url(kEpisode), "audio/mpeg", "", nullptr,
                                static_cast<uint32_t>(g_bench->size))) {
      state.SkipWithError("the chain did not open");
      break;
    }
    const auto begin = std::chrono::steady_clock::now();
    if (player->startAt(kStartMs) != 1 || !player->play()) {
      state.SkipWithError("the stream did not start");
      break;
    }
    // The capture file's header is 44 bytes; one more sample frame is the first sound.
    const std::optional<double> took =
        secondsUntilHeard(begin, std::chrono::seconds(300), [] { return g_bench->captured() > 48; });
    state.counters["play_ms"] = static_cast<double>(player->currenTimePos());
    player.reset();
    if (!reportRound(state, took)) break;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  registerFirstSample("BM_StartAt30Minutes", BM_StartAt30Minutes, 3);
  sBench bench;
  return runFirstSampleBench(argc, argv, bench, g_bench, "the episode or the audio library could not be set up");
}
