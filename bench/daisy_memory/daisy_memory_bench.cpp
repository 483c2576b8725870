// The memory the running program needs for a DAISY book with many headings: vocamor starts in
// the DAISY mode on a temporary device root, a generated DAISY 2.02 book of N NCC headings
// (one clip each, in 100 audio files) goes on the card, and Play opens it until its first
// clip sounds (the player's "file ..." transcript line). The program's peak resident memory
// (VmHWM) and what it holds then (VmRSS) are read from /proc, (a) at the first opening, which
// converts the book and writes its navigation file, and (b) at an opening after a restart,
// which reads the navigation file back. Both are set against the navigation file's size and
// against the same runs with a book of 10 headings: the difference per heading is what one
// heading costs the program.
#include "tests/e2e/cVocamorProcess.h"
#include "testsupport/cDaisyBookMaker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBookFolder = "/External Card/DAISY/long";
constexpr auto kOpenBound = std::chrono::minutes(10);

struct sMemory {
  long peakKb = 0;  // VmHWM
  long heldKb = 0;  // VmRSS
};

struct sRun {
  sMemory converted;  // first opening
  sMemory reopened;   // after a restart
  uintmax_t navBytes = 0;
  double convertedSeconds = 0;
  bool ok = false;
};

// The vocamor child of this process; -1 when none runs.
pid_t vocamorPid()
{
  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  pid_t found = -1;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(vocamor)") == std::string::npos) continue;
    if (std::atoi(line.c_str() + close + 4) == ::getpid()) found = pid;
  }
  ::closedir(proc);
  return found;
}

sMemory memoryOf(pid_t pid)
{
  sMemory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) memory.peakKb = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) memory.heldKb = std::atol(line.c_str() + 6);
  }
  return memory;
}

// The size of the book's navigation file (".b2" under the book folder); 0 when none.
uintmax_t navFileBytes(const std::string& hostFolder)
{
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(hostFolder, error)) {
    if (entry.path().extension() == ".b2") return entry.file_size();
  }
  return 0;
}

// Plays the book until its first clip sounds; the program's memory then.
bool openToFirstSound(cVocamorProcess& vocamor, sMemory& memory)
{
  if (!vocamor.tap("play")) return false;
  if (vocamor.spoken("file " + kBookFolder + "/", kOpenBound).empty()) return false;
  const pid_t pid = vocamorPid();
  if (pid <= 0) return false;
  memory = memoryOf(pid);
  return true;
}

sRun measure(int headings)
{
  sRun run;
  cVocamorProcess vocamor;
  if (!vocamor.startInAdvancedControl({{"play_mode", 4}}, "MSGID_MODE_DAISY")) return run;
  cDaisyBookMaker::Options options;
  options.version = cDaisyBookMaker::eDaisy202;
  options.clips = headings;
  options.clipMs = 400;
  options.audioFiles = headings < 100 ? 1 : 100;
  options.smilFiles = headings < 100 ? 1 : 100;
  options.headings = cDaisyBookMaker::spreadHeadings(headings, 1, {1, 2, 3});
  cDaisyBookMaker::write(vocamor.root.hostPath(kBookFolder), options);
  if (!vocamor.insertCard()) return run;

  const auto started = std::chrono::steady_clock::now();
  if (!openToFirstSound(vocamor, run.converted)) return run;
  run.convertedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.navBytes = navFileBytes(vocamor.root.hostPath(kBookFolder));
  if (!vocamor.tap("stop") || vocamor.spoken("MSGID_STOP").empty()) return run;

  if (!vocamor.restartBySwitchOff() || !vocamor.insertCard()) return run;
  run.ok = openToFirstSound(vocamor, run.reopened);
  return run;
}

double mb(long kb) { return kb / 1024.0; }

}  // namespace

int main(int argc, char** argv)
{
  int headings = 100000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--headings") == 0) headings = std::atoi(argv[++i]);
  }
  const int few = 10;
  std::printf("measuring a book of %d headings ...\n", few);
  std::fflush(stdout);
  const sRun small = measure(few);
  std::printf("measuring a book of %d headings ...\n", headings);
  std::fflush(stdout);
  const sRun large = measure(headings);
  if (!small.ok || !large.ok) {
    std::fprintf(stderr, "a run failed (%d headings: %s, %d headings: %s)\n", few, small.ok ? "ok" : "failed",
                 headings, large.ok ? "ok" : "failed");
    return 1;
  }
  const double navMb = large.navBytes / (1024.0 * 1024.0);
  std::printf("\n%-28s %12s %12s %12s %12s\n", "", "peak MB", "held MB", "peak MB", "held MB");
  std::printf("%-28s %25s %25s\n", "", "first opening (converts)", "reopened after restart");
  const auto row = [](const char* name, const sRun& run) {
    std::printf("%-28s %12.1f %12.1f %12.1f %12.1f\n", name, mb(run.converted.peakKb), mb(run.converted.heldKb),
                mb(run.reopened.peakKb), mb(run.reopened.heldKb));
  };
  char name[64];
  std::snprintf(name, sizeof name, "%d headings", few);
  row(name, small);
  std::snprintf(name, sizeof name, "%d headings", headings);
  row(name, large);
  std::printf("\nnavigation file of %d headings: %.1f MB (%ju bytes); first opening %.1f s\n", headings, navMb,
              large.navBytes, large.convertedSeconds);
  const auto perHeading = [&](long largeKb, long smallKb) { return (largeKb - smallKb) * 1024.0 / (headings - few); };
  std::printf("bytes per heading over the %d-heading book: first opening peak %.0f, held %.0f; reopened peak %.0f, "
              "held %.0f (navigation file %.0f)\n",
              few, perHeading(large.converted.peakKb, small.converted.peakKb),
              perHeading(large.converted.heldKb, small.converted.heldKb),
              perHeading(large.reopened.peakKb, small.reopened.peakKb),
              perHeading(large.reopened.heldKb, small.reopened.heldKb), static_cast<double>(large.navBytes) / headings);
  std::printf("growth over the %d-heading book against the navigation file: reopened held %.2f x, peak %.2f x\n", few,
              (large.reopened.heldKb - small.reopened.heldKb) / 1024.0 / navMb,
              (large.reopened.peakKb - small.reopened.peakKb) / 1024.0 / navMb);
  return 0;
}
