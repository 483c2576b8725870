// Decodes a one-hour MP3 and a one-hour M4A (made here with the ffmpeg tool) through the audio
// library and through `ffmpeg -i F -f null -`, and reports the times and their ratio; then
// plays one stream in real time on the null device and reports the process's CPU share.
// Usage: bass_decode_bench [seconds of audio, default 3600] [seconds played, default 10]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/devroot/devroot.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool make(const std::string& path, int seconds, const std::string& encode) {
  std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
                        " -ac 2 -ar 44100 " + encode + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// Seconds the library takes to decode the whole file; the decoded bytes go to `bytes`.
double decodeWithLibrary(const std::string& devicePath, uint64_t& bytes) {
  auto start = Clock::now();
  HSTREAM stream = BASS_StreamCreateFile(FALSE, devicePath.c_str(), 0, 0, BASS_STREAM_DECODE);
  if (!stream) {
    std::fprintf(stderr, "cannot open %s: error %d\n", devicePath.c_str(), BASS_ErrorGetCode());
    return -1;
  }
  std::vector<char> block(65536);
  bytes = 0;
  for (;;) {
    DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
    if (got == static_cast<DWORD>(-1)) break;
    bytes += got;
  }
  BASS_StreamFree(stream);
  return since(start);
}

double decodeWithFfmpeg(const std::string& hostPath) {
  auto start = Clock::now();
  std::string command = "ffmpeg -v error -threads 1 -i '" + hostPath + "' -f null -";
  if (std::system(command.c_str()) != 0) return -1;
  return since(start);
}

} // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 3600;
  int playSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "bass_decode_bench";
  std::filesystem::create_directories(folder);
  devroot_set_root(folder.string());
  setenv("VOCAMOR_AUDIO", "null", 1);
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 1;

  struct sCase {
    const char* name;
    const char* file;
    const char* encode;
  } cases[] = {{"MP3 128 kbit/s", "hour.mp3", "-c:a libmp3lame -b:a 128k"},
               {"M4A AAC 96 kbit/s", "hour.m4a", "-c:a aac -b:a 96k"}};
  for (const sCase& c : cases) {
    std::string host = (folder / c.file).string();
    if (!std::filesystem::exists(host) && !make(host, seconds, c.encode)) return 1;
    uint64_t bytes = 0;
    double library = decodeWithLibrary(std::string("/") + c.file, bytes);
    double ffmpeg = decodeWithFfmpeg(host);
    std::printf("%-18s %5d s of audio: library %.2f s, ffmpeg %.2f s, ratio %.2f (%.1f s decoded)\n", c.name,
                seconds, library, ffmpeg, library / ffmpeg, bytes / (44100.0 * 4));
  }

  HSTREAM played = BASS_StreamCreateFile(FALSE, "/hour.mp3", 0, 0, 0);
  double cpuBefore = cpuSeconds();
  auto start = Clock::now();
  BASS_ChannelPlay(played, FALSE);
  Sleep(static_cast<uint32_t>(playSeconds * 1000));
  double wall = since(start);
  double cpu = cpuSeconds() - cpuBefore;
  std::printf("one MP3 stream played on the null device for %.1f s: CPU %.3f s, %.2f %% of one core\n", wall, cpu,
              100.0 * cpu / wall);
  BASS_Free();
  return 0;
}
