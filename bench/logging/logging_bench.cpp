// Lines per second at level 4 from four threads: the program log (formatting, thread field,
// buffer and batched writes) against fwrite of lines of the same text to one stdio stream.
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

std::FILE* g_plainFile = nullptr;

void BM_SdlogDebug(benchmark::State& state)
{
  int i = 0;
  for (auto _ : state) sdlog_debug("bench: line %d of thread %d with some text", ++i, state.thread_index());
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainFwrite(benchmark::State& state)
{
  int i = 0;
  char line[160];
  for (auto _ : state) {
    const int length = std::snprintf(line, sizeof line, "%.2u:%.2u:%.2u.%3.3u  %8.8x    bench: line %d of thread %d with some text\n",
                                      12u, 34u, 56u, 789u, 0x1234u, ++i, state.thread_index());
    std::fwrite(line, 1, static_cast<size_t>(length), g_plainFile);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SdlogDebug)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PlainFwrite)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  MyLoggerBase::instance().startFile();
  sdlog_set_level(eLevelDebug);
  g_plainFile = std::fopen(root.hostPath("/Internal Card/RUNTIME/LOGS/plain.txt").c_str(), "a");
  benchmark::RunSpecifiedBenchmarks();
  std::fclose(g_plainFile);
  MyLoggerBase::instance().close();
  benchmark::Shutdown();
  return 0;
}
