// Latency of the speech channel: from StartSynthTask with a three-word text until the first
// sample has reached the wave-output device, seen as growth of the capture file.
#include "platform/audio/wav_file.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

uintmax_t file_size(const std::string& path)
{
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

void BM_FirstSampleOfThreeWords(benchmark::State& state)
{
  cTempDeviceRoot root;
  const std::string capture = root.root() + "/speech.wav";
  setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
  cSoundChannelLockStatic& channel = cSoundChannelLockStatic::instance();
  for (auto _ : state) {
    const uintmax_t before = file_size(capture);
    const auto start = std::chrono::steady_clock::now();
    if (channel.StartSynthTask("Книга открыта полностью.") != 0) {
      state.SkipWithError("task not started");
      break;
    }
    while (file_size(capture) <= std::max<uintmax_t>(before, 44))
      std::this_thread::yield();
    const auto first = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    channel.WaitFinish();
  }
}
BENCHMARK(BM_FirstSampleOfThreeWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
