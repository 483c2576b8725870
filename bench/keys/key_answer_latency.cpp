// The running vocamor at the device's pace (clock scale 1) in standby, advanced control: a key
// to the transcript line of its spoken answer, as p50/p99/max (goal p99 < 20 ms over 200 keys,
// also while the card is busy). The keys are the standby keys whose answer follows a settings
// commit: JoystickUp and JoystickDown switch the mode (the mode is stored, then announced),
// Stop stores pending settings and announces the mode. Each key is pressed a moment drawn
// between 300 and 900 ms after the previous answer began (so answers are often cut short, as
// a reader skimming the modes does) and released 80 ms after its answer sounds.
//   ./bench/keys/bench_keys_answer_latency [--keys N] [--source board|remote|both]
//       [--load none|dd|io|all] [--log FILE]
// Board keys go through the simulated board (microcontroller link, boardctl, keyboard layer);
// remote keys are UDP datagrams of the remote keyboard. With --log the program logs at level 5
// and its log is written to FILE.<source>.<load> after each run. The load (bench/io_load.h) writes to the
// file system of the device root, where books2.db lives; the transcript the bench listens to is
// kept in /dev/shm, out of the load's way. Exit 0 when every key was answered.
#include "tests/e2e/cVocamorProcess.h"

#include "app/keyboard/kbd_codes.h"
#include "bench/io_load.h"
#include "bench/latency_stats.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr auto kAnswerBound = std::chrono::seconds(30);
constexpr auto kReleaseAfter = std::chrono::milliseconds(80);

struct sAnswerKey {
  const char* board;   // the simulator's key name
  uint16_t remoteWord; // the remote keyboard's key word
  const char* answer;  // what the transcript says first
};

// Up, Stop, Down, Stop from the talking-books mode: the player, the player again, the books,
// the books again; every answer is a different line from the one before it of its kind.
const sAnswerKey kCycle[] = {
    {"up", KBD_BIT_JOYSTICK_UP, "MSGID_MODE_PLAYER"},
    {"stop", KBD_BIT_STOP, "MSGID_MODE_PLAYER"},
    {"down", KBD_BIT_JOYSTICK_DOWN, "MSGID_MODE_BOOKS"},
    {"stop", KBD_BIT_STOP, "MSGID_MODE_BOOKS"},
};

struct sOptions {
  int keys = 200;
  std::vector<std::string> sources{"board", "remote"};
  std::vector<std::string> loads{"dd"};
  std::string logFile;  // where the program's log (level 5) goes after each run, for a look
};

std::string loadAverage()
{
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The transcript is how the bench hears the answer, not part of the device: it is kept in
// memory (a folder in /dev/shm), so that the disk load delays the program, never the bench's
// ear.
class cMemoryTranscript {
public:
  cMemoryTranscript()
  {
    char pattern[] = "/dev/shm/vocamor-transcript-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    m_folder = pattern;
    m_path = m_folder + "/transcript.txt";
    reader = std::make_unique<cTranscriptReader>(m_path);
  }
  ~cMemoryTranscript()
  {
    reader.reset();
    if (!m_path.empty()) unlink(m_path.c_str());
    if (!m_folder.empty()) rmdir(m_folder.c_str());
  }
  cMemoryTranscript(const cMemoryTranscript&) = delete;
  cMemoryTranscript& operator=(const cMemoryTranscript&) = delete;
  const std::string& path() const { return m_path; }

  std::unique_ptr<cTranscriptReader> reader;

private:
  std::string m_folder;
  std::string m_path;
};

bool pressKey(cVocamorProcess& vocamor, const std::string& source, const sAnswerKey& key)
{
  if (source == "board") return vocamor.control.command(std::string("press ") + key.board) == "OK";
  return vocamor.sendRemoteKeys(key.remoteWord);
}

bool releaseKey(cVocamorProcess& vocamor, const std::string& source)
{
  if (source == "board") return vocamor.control.command("release") == "OK";
  return vocamor.sendRemoteKeys(0);
}

// One run: a fresh program, the load, `keys` presses. False after a key without an answer.
bool measure(const sOptions& options, const std::string& source, const std::string& loadKind)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(1);
  if (!options.logFile.empty()) vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "5");
  cMemoryTranscript heard;
  if (!heard.reader) {
    std::fprintf(stderr, "no transcript folder in /dev/shm\n");
    return false;
  }
  vocamor.setEnvironment("VOCAMOR_TRANSCRIPT", heard.path());
  cTranscriptReader& transcript = *heard.reader;
  if (!vocamor.setSetting("control_mode", 0) || !vocamor.setSetting("play_mode", 0) || !vocamor.start() ||
      !transcript.waitForLine("MSGID_SIVRA_READY", kAnswerBound) ||
      !transcript.waitForLine("MSGID_MODE_BOOKS", kAnswerBound)) {
    std::fprintf(stderr, "vocamor did not start in the talking-books mode\n");
    return false;
  }
  cBenchIoLoad load;
  if (!load.start(loadKind, vocamor.root.hostPath("/Internal Card/RUNTIME"))) {
    std::fprintf(stderr, "the %s load did not start\n", loadKind.c_str());
    return false;
  }
  // The cycle's prologue goes on for a while after the announcement (the Bluetooth worker,
  // the disconnect report): a first Stop, not counted, waits until standby takes keys.
  if (!vocamor.tap("stop") || !transcript.waitForLine("MSGID_MODE_BOOKS", kAnswerBound)) {
    std::fprintf(stderr, "standby did not answer the first Stop\n");
    return false;
  }
  const std::string loadBefore = loadAverage();
  // The same moments in every run, so that runs compare.
  std::mt19937 moments(1);
  std::uniform_int_distribution<int> pauseMs(300, 900);
  std::vector<double> latencies;
  bool answered = true;
  for (int i = 0; i < options.keys; ++i) {
    const sAnswerKey& key = kCycle[i % std::size(kCycle)];
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(moments)));
    const BenchClock::time_point pressed = BenchClock::now();
    if (!pressKey(vocamor, source, key) || !transcript.waitForLine(key.answer, kAnswerBound)) {
      std::fprintf(stderr, "key %d (%s) was not answered with %s\n", i + 1, key.board, key.answer);
      answered = false;
      break;
    }
    latencies.push_back(msSince(pressed));
    std::this_thread::sleep_for(kReleaseAfter);
    if (!releaseKey(vocamor, source)) {
      std::fprintf(stderr, "key %d could not be released\n", i + 1);
      answered = false;
      break;
    }
  }
  load.stop();
  if (!options.logFile.empty()) {
    std::ofstream log(options.logFile + "." + source + "." + loadKind);
    log << vocamor.logText();
  }
  std::printf("%-7s %-5s %5zu %9.2f %9.2f %9.2f %9.2f   %s -> %s\n", source.c_str(), loadKind.c_str(),
              latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 0.99),
              percentile(latencies, 1.0), loadBefore.c_str(), loadAverage().c_str());
  std::vector<std::pair<double, int>> slowest;
  for (size_t i = 0; i < latencies.size(); ++i) slowest.emplace_back(latencies[i], static_cast<int>(i) + 1);
  std::sort(slowest.rbegin(), slowest.rend());
  std::printf("        slowest:");
  for (size_t i = 0; i < std::min<size_t>(5, slowest.size()); ++i)
    std::printf(" %.1f ms (key %d %s)", slowest[i].first, slowest[i].second,
                kCycle[(slowest[i].second - 1) % std::size(kCycle)].board);
  std::printf("\n");
  std::fflush(stdout);
  return answered;
}

std::vector<std::string> choices(const char* value, const std::vector<std::string>& all)
{
  if (std::strcmp(value, "both") == 0 || std::strcmp(value, "all") == 0) return all;
  return {value};
}

bool parse(int argc, char** argv, sOptions& options)
{
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--keys") == 0) {
      options.keys = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--source") == 0) {
      options.sources = choices(argv[i + 1], {"board", "remote"});
    } else if (std::strcmp(argv[i], "--load") == 0) {
      options.loads = choices(argv[i + 1], {"none", "dd", "io"});
    } else if (std::strcmp(argv[i], "--log") == 0) {
      options.logFile = argv[i + 1];
    } else {
      return false;
    }
  }
  if (argc % 2 == 0 || options.keys <= 0) return false;
  for (const std::string& source : options.sources) {
    if (source != "board" && source != "remote") return false;
  }
  for (const std::string& load : options.loads) {
    if (!cBenchIoLoad::known(load)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  sOptions options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--keys N] [--source board|remote|both] [--load none|dd|io|all] [--log FILE]\n", argv[0]);
    return 2;
  }
  std::printf("key to its spoken answer in standby (Up, Stop, Down, Stop), clock scale 1, %d keys a run, "
              "%u hardware threads; goal p99 < 20 ms\n",
              options.keys, std::thread::hardware_concurrency());
  std::printf("%-7s %-5s %5s %9s %9s %9s %9s   %s\n", "source", "load", "n", "p50 ms", "p90 ms", "p99 ms", "max ms",
              "load average before -> after");
  bool allAnswered = true;
  for (const std::string& load : options.loads) {
    for (const std::string& source : options.sources) allAnswered = measure(options, source, load) && allAnswered;
  }
  return allAnswered ? 0 : 1;
}
