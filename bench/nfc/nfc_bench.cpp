// From a tag presented on the simulated kind-320 board to its message at the application's
// callback (event 1), at real time, for a short text tag and a tag read in four pieces; the
// removal that follows each round is not timed.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/dllmain.h"
#include "platform/board/nfc/ndef_encoder.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

struct sEvents {
  std::mutex lock;
  std::condition_variable changed;
  int last = -1;
  unsigned count = 0;
};

sEvents& events()
{
  static sEvents instance;
  return instance;
}

void onTag(int event, void*)
{
  std::lock_guard<std::mutex> guard(events().lock);
  events().last = event;
  ++events().count;
  events().changed.notify_all();
}

void quietSink(int, const char*) {}

// Waits for the next event after `seen` to be `wanted`; false after a generous bound.
bool waitForEvent(unsigned& seen, int wanted)
{
  std::unique_lock<std::mutex> guard(events().lock);
  const bool came = events().changed.wait_for(guard, std::chrono::seconds(10), [&] {
    return events().count > seen && events().last == wanted;
  });
  seen = events().count;
  return came;
}

// The library lets go of the board's drivers, so the next run's board is reached afresh.
void shutDown()
{
  user_deinit();
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

void BM_TagToMessage(benchmark::State& state)
{
  cTempDeviceRoot root;
  cBoardSimulator board(320);
  if (!board.start() || !user_init([](int, int) {}, &quietSink, 0)) {
    state.SkipWithError("the simulated board did not come up");
    shutDown();
    return;
  }
  if (!nfc_Start(&onTag)) {
    state.SkipWithError("the reader did not start");
    shutDown();
    return;
  }
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "Текст метки. ";
  const cNfcControllerModel::sTag tag{{0x04, 1, 2, 3, 4, 5, 6}, ndef_message({ndef_speak_record(text)})};
  unsigned seen = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    board.nfc()->presentTags({tag});
    if (!waitForEvent(seen, 1)) {
      state.SkipWithError("no message");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    board.nfc()->removeTags();
    if (!waitForEvent(seen, 2)) {
      state.SkipWithError("no removal");
      break;
    }
  }
  nfc_Stop();
  shutDown();
}
BENCHMARK(BM_TagToMessage)->Arg(20)->Arg(900)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
