// Publication cost with the device's usual load: a handful of subscribers listing a few dozen
// codes each, the published code matching one of them, which then polls it off its queue.
#include "keyhub/btnhub.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_DispatchAndPoll(benchmark::State& state)
{
  const int subscriberCount = static_cast<int>(state.range(0));
  constexpr int kCodesEach = 32;
  std::vector<HANDLE> ids;
  for (int s = 0; s < subscriberCount; ++s) {
    std::vector<int> codes;
    for (int c = 1; c <= kCodesEach; ++c) codes.push_back(s * 1000 + c);
    codes.push_back(0);
    ids.push_back(btnhub_subscribe(codes.data(), nullptr, nullptr));
  }
  // The last code of the last subscriber: the walk visits every list before it matches.
  const int code = (subscriberCount - 1) * 1000 + kCodesEach;
  for (auto _ : state) {
    btnhub_dispatch_scancode(code);
    benchmark::DoNotOptimize(btnhub_poll(ids.back(), 1));
  }
  for (HANDLE id : ids) btnhub_unsubscribe(id);
}

BENCHMARK(BM_DispatchAndPoll)->Arg(1)->Arg(8)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
