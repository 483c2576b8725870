// startAt(30 min) as the podcast node runs it on a new episode: the chain opened over the fake
// web server, the download indexed by the seek-index filter until it reaches 30 minutes, the
// stream created there and played until the capture device holds its first sample. Each round
// is timed on the host's clock from startAt to that sample (the program's clock at its real
// pace), with a new object, so the download and the index start from nothing each time; the
// median of the repetitions is the figure.
#include "bench/hour_episode.h"
#include "testsupport/build_paths.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

struct sBench : sHourEpisodeBench {
  size_t size = 0;

  bool up()
  {
    std::optional<std::string> body = episode(build_paths::buildPath("START_AT_CACHE").c_str());
    if (!body) return false;
    size = body->size();
    server.serve(kHourEpisode, std::move(*body), "audio/mpeg");
    return audioUp();
  }
};

sBench* g_bench = nullptr;

void BM_StartAt30Minutes(benchmark::State& state)
{
  for (auto _ : state) {
    g_bench->newCapture();
    auto player = std::make_unique<DownloadAndPlay2>(nullptr);
    if (!player->OpenDownloader(1, "bench", g_bench->server.url(kHourEpisode), "audio/mpeg", "", nullptr,
                                static_cast<uint32_t>(g_bench->size))) {
      state.SkipWithError("the chain did not open");
      break;
    }
    std::optional<double> took;
    if (!g_bench->timeChainStart(state, *player, took)) break;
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
