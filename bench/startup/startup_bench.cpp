#include "tests/e2e/cVocamorProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// Process start to the ready prompt's transcript line (a fresh device root each time).
static void BM_StartToFirstSpokenItem(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    auto vocamor = std::make_unique<cVocamorProcess>();
    state.ResumeTiming();
    const bool spoke =
        vocamor->start() && vocamor->transcript.waitForLine("MSGID_SIVRA_READY", std::chrono::seconds(60));
    state.PauseTiming();
    vocamor.reset();
    state.ResumeTiming();
    if (!spoke) {
      state.SkipWithError("vocamor did not speak");
      break;
    }
  }
}
BENCHMARK(BM_StartToFirstSpokenItem)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A key on the simulated board (Forward, which standby answers with the error signal) to the first line of its spoken answer.
static void BM_KeyToSpokenAnswer(benchmark::State& state)
{
  cVocamorProcess vocamor;
  if (!vocamor.start() || !vocamor.transcript.waitForLine("MSGID_SIVRA_READY", std::chrono::seconds(60))) {
    state.SkipWithError("vocamor did not speak");
    return;
  }
  for (auto _ : state) {
    vocamor.control.command("press forward");
    if (!vocamor.transcript.waitForLine("signal", std::chrono::seconds(30))) {
      state.SkipWithError("no answer");
      break;
    }
    state.PauseTiming();
    vocamor.control.command("release");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeyToSpokenAnswer)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// A remote-keyboard datagram (JoystickUp in advanced control) to the transcript line of the
// new mode's announcement.
static void BM_RemoteKeyToAnnouncement(benchmark::State& state)
{
  constexpr uint16_t kJoystickUp = 0x0008;
  cVocamorProcess vocamor;
  if (!vocamor.startInAdvancedControl()) {
    state.SkipWithError("vocamor did not speak");
    return;
  }
  for (auto _ : state) {
    vocamor.sendRemoteKeys(kJoystickUp);
    if (!vocamor.transcript.waitForLine("MSGID_MODE_", std::chrono::seconds(30))) {
      state.SkipWithError("no announcement");
      break;
    }
    state.PauseTiming();
    vocamor.sendRemoteKeys(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoteKeyToAnnouncement)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
