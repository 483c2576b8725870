// The CPU cost of the signal path's own work: scaling the longest signal image to the user's
// level (done on every PlaySignal) and the interval rule of the progress reporter.
#include "sound/signals/signal_gain.h"
#include "sound/signals/signal_images.h"
#include "sound/signals/signals.h"
#include "sound/waits/SoundLoopThread.h"

#include <benchmark/benchmark.h>

static void ScaleLongestSignal(benchmark::State& state)
{
  const std::span<const std::uint16_t> image = signal_image(eSignalJumpCancel);
  for (auto _ : state) {
    auto copy = beep_scaled_copy(image.data(), static_cast<DWORD>(image.size()), 0.7);
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size() * 2));
}
BENCHMARK(ScaleLongestSignal);

static void GainFromSetting(benchmark::State& state)
{
  for (auto _ : state) benchmark::DoNotOptimize(beep_signal_gain("-3"));
}
BENCHMARK(GainFromSetting);

static void ProgressInterval(benchmark::State& state)
{
  std::uint32_t elapsed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sound_loop_interval(4, 7, elapsed));
    elapsed += 1000;
  }
}
BENCHMARK(ProgressInterval);

BENCHMARK_MAIN();
