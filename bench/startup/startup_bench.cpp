// vocamor at the device's own pace (clock scale 1): start to the first spoken item beside
// espeak-ng speaking the same prompt from a cold start, the time to main(), the idle memory
// (resident, proportional and anonymous) with the shared objects mapped and the threads, and
// key to spoken answer as p50/p99. Transcript lines are timed by file
// notifications, so the figures resolve single milliseconds.
#include "tests/e2e/cVocamorProcess.h"

#include "bench/latency_stats.h"
#include "testsupport/build_paths.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = BenchClock;

// The main cycle's wait before the ready prompt, which the device requires.
constexpr double kSettleMs = 1000;
constexpr int kStarts = 10;
constexpr int kRemoteKeys = 60;
constexpr int kBoardKeys = 20;
// Time for the answer to a key to be spoken out, so that the next key finds standby idle.
constexpr auto kSpeechTail = std::chrono::milliseconds(1200);
// From the ready prompt's first word to well past its last.
constexpr auto kReadyPromptEnded = std::chrono::milliseconds(4000);
// Long enough for a run's work beside the start (the Wi-Fi module's power-up) to end.
constexpr auto kFirstRunTail = std::chrono::milliseconds(5000);

std::string buildDir()
{
  const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  return dir ? dir : ".";
}

double realtimeMs()
{
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Starts vocamor with the main() stamp preloaded; the CLOCK_REALTIME milliseconds just before
// the process was made, or none when it did not start.
std::optional<double> startStamped(cVocamorProcess& vocamor, const std::string& stampPath)
{
  ::setenv("LD_PRELOAD", build_paths::buildPath("MAIN_STAMP_LIBRARY").c_str(), 1);
  ::setenv("VOCAMOR_BENCH_MAIN_STAMP", stampPath.c_str(), 1);
  const double spawn = realtimeMs();
  const bool started = vocamor.start();
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("VOCAMOR_BENCH_MAIN_STAMP");
  if (!started) return std::nullopt;
  return spawn;
}

// The CLOCK_REALTIME milliseconds at which main() was entered, as the preloaded stamp wrote it.
std::optional<double> mainStampMs(const std::string& stampPath)
{
  std::ifstream in(stampPath);
  double seconds = 0;
  if (!(in >> seconds)) return std::nullopt;
  return seconds * 1000.0;
}

// The child of this process that runs vocamor; 0 when there is none.
pid_t vocamorChild()
{
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos || text.find("(vocamor)") == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
      return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

// A "Name:   value kB" line of a /proc file in MB (or as the plain count when it has no unit);
// 0 when it cannot be read.
double procField(pid_t pid, const char* file, const std::string& field)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) != 0) continue;
    const double value = std::strtod(line.c_str() + field.size(), nullptr);
    return line.find(" kB") != std::string::npos ? value / 1024.0 : value;
  }
  return 0;
}

// The shared objects a process has mapped, each counted once.
double mappedObjects(pid_t pid)
{
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> objects;
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) objects.insert(line.substr(path));
  }
  return static_cast<double>(objects.size());
}

// What the program holds while it stands idle.
struct sIdleFigures {
  std::vector<double> resident, proportional, anonymous, objects, threads;
  void take(pid_t pid)
  {
    resident.push_back(procField(pid, "status", "VmRSS:"));
    proportional.push_back(procField(pid, "smaps_rollup", "Pss:"));
    anonymous.push_back(procField(pid, "smaps_rollup", "Anonymous:"));
    objects.push_back(mappedObjects(pid));
    threads.push_back(procField(pid, "status", "Threads:"));
  }
};

// The ready prompt's text as the message database of the build's image holds it.
std::string readyPromptText()
{
  const std::string path = buildDir() + "/image/Internal Card/bin/msg2025.db";
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT message FROM narrator_ru WHERE msgid = 'MSGID_SIVRA_READY'", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

// Wall time of `espeak-ng -v ru --stdout TEXT > /dev/null`, a process of its own each time;
// none when it did not run to a successful end.
std::optional<double> espeakWholeMs(const std::string& text)
{
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execlp("espeak-ng", "espeak-ng", "-v", "ru", "--stdout", text.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = msSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms;
}

void setLatencyCounters(benchmark::State& state, const std::vector<double>& ms)
{
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  state.counters["max_ms"] = percentile(ms, 1.0);
  state.counters["keys"] = static_cast<double>(ms.size());
}

// The five slowest keys with their place in the run (from 1), for a look at what they waited for.
void printSlowestKeys(const std::vector<double>& ms)
{
  std::vector<size_t> order(ms.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&ms](size_t a, size_t b) { return ms[a] > ms[b]; });
  std::fprintf(stderr, "slowest keys:");
  for (size_t i = 0; i < order.size() && i < 5; ++i) std::fprintf(stderr, " %.1f ms (key %zu)", ms[order[i]], order[i] + 1);
  std::fprintf(stderr, "\n");
}

// One start of vocamor (its device root as the caller left it) up to the ready prompt, with
// the time to main(), the idle figures and espeak-ng speaking that prompt from a cold
// start afterwards; false when vocamor did not speak.
struct sStartFigures {
  std::vector<double> starts, toReady, toMain, espeak;
  sIdleFigures idle;
};

bool measureOneStart(cVocamorProcess& vocamor, const std::string& prompt, sStartFigures& figures,
                     benchmark::State& state, std::chrono::milliseconds tail = kSpeechTail)
{
  const std::string stampPath = vocamor.root.root() + "/main_stamp";
  const Clock::time_point spawn = Clock::now();
  const std::optional<double> spawnRealtime = startStamped(vocamor, stampPath);
  // The first spoken item is the ready prompt on most starts; a first boot reports the new
  // battery first.
  const std::string first = spawnRealtime ? vocamor.nextSpoken(std::chrono::seconds(60)) : std::string();
  const double startMs = msSince(spawn);
  const bool spoke = first.rfind("MSGID_SIVRA_READY", 0) == 0 ||
                     (!first.empty() && vocamor.transcript.waitForLine("MSGID_SIVRA_READY", std::chrono::seconds(60)));
  if (!spoke) return false;
  const double readyMs = msSince(spawn);
  state.SetIterationTime(startMs / 1000.0);
  figures.starts.push_back(startMs);
  figures.toReady.push_back(readyMs);
  if (const std::optional<double> mainMs = mainStampMs(stampPath)) figures.toMain.push_back(*mainMs - *spawnRealtime);
  // Idle: the ready prompt has been spoken out and standby waits for keys.
  std::this_thread::sleep_for(kSpeechTail);
  figures.idle.take(vocamorChild());
  // A run cut off while it still asks the Wi-Fi module leaves the next start without the
  // module's last answer.
  if (tail > kSpeechTail) std::this_thread::sleep_for(tail - kSpeechTail);
  vocamor.powerLoss();
  if (const std::optional<double> ms = espeakWholeMs(prompt)) figures.espeak.push_back(*ms);
  return true;
}

void setStartCounters(benchmark::State& state, const sStartFigures& figures)
{
  const double start = percentile(figures.starts, 0.5);
  const double espeakMs = percentile(figures.espeak, 0.5);
  state.counters["start_p50_ms"] = start;
  state.counters["start_max_ms"] = percentile(figures.starts, 1.0);
  state.counters["ready_p50_ms"] = percentile(figures.toReady, 0.5);
  state.counters["beyond_settle_ms"] = start - kSettleMs;
  state.counters["espeak_ru_whole_ms"] = espeakMs;
  state.counters["beyond_per_espeak"] = espeakMs > 0 ? (start - kSettleMs) / espeakMs : 0;
  state.counters["to_main_p50_ms"] = percentile(figures.toMain, 0.5);
  state.counters["to_main_max_ms"] = percentile(figures.toMain, 1.0);
  state.counters["idle_rss_MB"] = percentile(figures.idle.resident, 0.5);
  state.counters["idle_pss_MB"] = percentile(figures.idle.proportional, 0.5);
  state.counters["idle_anon_MB"] = percentile(figures.idle.anonymous, 0.5);
  state.counters["idle_objects"] = percentile(figures.idle.objects, 0.5);
  state.counters["idle_threads"] = percentile(figures.idle.threads, 0.5);
}

}  // namespace

// Process start to the first spoken item on a fresh device root each time (the first boot,
// which reports a new battery), beside espeak-ng speaking the ready prompt whole from a cold
// start; with the time to main() and the memory, objects and threads once the program stands
// idle.
static void BM_StartToFirstSpokenItem(benchmark::State& state)
{
  const std::string prompt = readyPromptText();
  if (prompt.empty()) {
    state.SkipWithError("no ready prompt in the image's message database");
    return;
  }
  sStartFigures figures;
  for (auto _ : state) {
    auto vocamor = std::make_unique<cVocamorProcess>();
    vocamor->setTimeScale(1);
    // A device's first start also finds a battery whose learned data was never stored.
    if (!vocamor->runSql("DELETE FROM [settings] WHERE param = 'battery_learn_params';")) {
      state.SkipWithError("the device root's settings could not be changed");
      return;
    }
    if (!measureOneStart(*vocamor, prompt, figures, state)) {
      state.SkipWithError("vocamor did not speak");
      return;
    }
  }
  setStartCounters(state, figures);
}
BENCHMARK(BM_StartToFirstSpokenItem)->Unit(benchmark::kMillisecond)->Iterations(kStarts)->UseManualTime();

// The same on a device root that has started before (books2.db, the registry and the logs of
// an earlier run in place), as a device starts every day.
static void BM_WarmStartToFirstSpokenItem(benchmark::State& state)
{
  const std::string prompt = readyPromptText();
  if (prompt.empty()) {
    state.SkipWithError("no ready prompt in the image's message database");
    return;
  }
  cVocamorProcess vocamor;
  vocamor.setTimeScale(1);
  if (!vocamor.start() || !vocamor.transcript.waitForLine("MSGID_SIVRA_READY", std::chrono::seconds(60))) {
    state.SkipWithError("vocamor did not speak");
    return;
  }
  // Its first run ends in standby once what it does beside the start is over.
  std::this_thread::sleep_for(kFirstRunTail);
  vocamor.powerLoss();
  sStartFigures figures;
  for (auto _ : state) {
    if (!measureOneStart(vocamor, prompt, figures, state, kFirstRunTail)) {
      state.SkipWithError("vocamor did not speak");
      return;
    }
  }
  setStartCounters(state, figures);
}
BENCHMARK(BM_WarmStartToFirstSpokenItem)->Unit(benchmark::kMillisecond)->Iterations(kStarts)->UseManualTime();

// A remote-keyboard datagram (JoystickUp in advanced control) to the transcript line of the
// new mode's announcement, each key from idle standby.
static void BM_RemoteKeyToAnnouncement(benchmark::State& state)
{
  constexpr uint16_t kJoystickUp = 0x0008;
  cVocamorProcess vocamor;
  vocamor.setTimeScale(1);
  if (!vocamor.startInAdvancedControl()) {
    state.SkipWithError("vocamor did not speak");
    return;
  }
  std::this_thread::sleep_for(kSpeechTail);
  std::vector<double> latencies;
  for (auto _ : state) {
    const Clock::time_point sent = Clock::now();
    vocamor.sendRemoteKeys(kJoystickUp);
    if (!vocamor.transcript.waitForLine("MSGID_MODE_", std::chrono::seconds(30))) {
      state.SkipWithError("no announcement");
      return;
    }
    const double ms = msSince(sent);
    state.SetIterationTime(ms / 1000.0);
    latencies.push_back(ms);
    vocamor.sendRemoteKeys(0);
    std::this_thread::sleep_for(kSpeechTail);
  }
  setLatencyCounters(state, latencies);
}
BENCHMARK(BM_RemoteKeyToAnnouncement)->Unit(benchmark::kMillisecond)->Iterations(kRemoteKeys)->UseManualTime();

// A key on the simulated board (Forward, which standby answers with the error signal) to the
// transcript line of that signal. The slowest keys are named on stderr; with
// VOCAMOR_BENCH_KEY_LOG=FILE the program logs at level 5 and its log is written to FILE.
static void BM_KeyToSpokenAnswer(benchmark::State& state)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(1);
  const char* keyLog = std::getenv("VOCAMOR_BENCH_KEY_LOG");
  if (keyLog != nullptr) vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "5");
  if (!vocamor.start() || !vocamor.transcript.waitForLine("MSGID_SIVRA_READY", std::chrono::seconds(60))) {
    state.SkipWithError("vocamor did not speak");
    return;
  }
  // The ready prompt cannot be broken: a key pressed while it is still spoken is answered once
  // it has ended. The first key, not counted, comes when the prompt has surely ended and tells
  // whether the first answer of a run costs more than the others.
  std::this_thread::sleep_for(kReadyPromptEnded);
  const Clock::time_point firstPressed = Clock::now();
  vocamor.control.command("press forward");
  if (!vocamor.transcript.waitForLine("signal", std::chrono::seconds(30))) {
    state.SkipWithError("no answer");
    return;
  }
  state.counters["first_key_ms"] = msSince(firstPressed);
  vocamor.control.command("release");
  std::this_thread::sleep_for(kSpeechTail);
  std::vector<double> latencies;
  for (auto _ : state) {
    const Clock::time_point pressed = Clock::now();
    vocamor.control.command("press forward");
    if (!vocamor.transcript.waitForLine("signal", std::chrono::seconds(30))) {
      state.SkipWithError("no answer");
      return;
    }
    const double ms = msSince(pressed);
    state.SetIterationTime(ms / 1000.0);
    latencies.push_back(ms);
    vocamor.control.command("release");
    std::this_thread::sleep_for(kSpeechTail);
  }
  setLatencyCounters(state, latencies);
  printSlowestKeys(latencies);
  if (keyLog != nullptr) std::ofstream(keyLog) << vocamor.logText();
}
BENCHMARK(BM_KeyToSpokenAnswer)->Unit(benchmark::kMillisecond)->Iterations(kBoardKeys)->UseManualTime();
