// Encodes a WAV of pink noise (made here with the ffmpeg tool; 600 s by default) through the
// recorder's frame path at each recording quality, microphone and line input, and through
// `ffmpeg -threads 1 -c:a libmp3lame` at the same rate, bit rate and two channels; reports the
// times, the real-time factors and the ratio recorder / ffmpeg (goal: at most 1.5).
// Usage: recorder_bench [seconds of audio, default 600]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/win32any/file_io.h"
#include "platform/audio/wav_file.h"
#include "platform/devroot/devroot.h"
#include "radio/mp3rec/ump_record_steps.h"

namespace {

using Clock = std::chrono::steady_clock;

struct sFormat {
  const char* name;
  bool mono;
  int bitrate;
  int rate;
};

// The recording qualities 0..2 of the microphone and of the line input.
constexpr sFormat kFormats[] = {
    {"microphone 0", true, 32, 22050}, {"microphone 1", true, 64, 48000},  {"microphone 2", true, 320, 48000},
    {"line input 0", false, 64, 48000}, {"line input 1", false, 128, 48000}, {"line input 2", false, 320, 48000},
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool makeWav(const std::string& path, int seconds, int rate, int channels)
{
  const std::string command = "ffmpeg -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(seconds) +
                              ":c=pink:a=0.3 -ar " + std::to_string(rate) + " -ac " + std::to_string(channels) +
                              " -c:a pcm_s16le '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// Seconds the recorder's path takes for the PCM; -1 on failure.
double encodeWithRecorder(const sFormat& format, const sWavData& wav, const std::string& devicePath)
{
  const auto start = Clock::now();
  UmpRecorderState state;
  if (!UMP_InitEncoder(state, format.mono, format.bitrate, format.rate)) return -1;
  if (UMP_OpenOutputFile(state, devicePath) != 1) return -1;
  UmpInputBuffer input;
  UmpTimingStats timing;
  const size_t frameBytes = static_cast<size_t>(state.samplesPerFrame) * 2 * static_cast<size_t>(state.sourceChannels);
  // The microphone's gain is the AGC, as by default.
  for (size_t offset = 0; offset + frameBytes <= wav.pcm.size(); offset += frameBytes) {
    std::memcpy(input.bytes.data(), wav.pcm.data() + offset, frameBytes);
    input.fill = frameBytes;
    ump_encode_frame(state, input, timing, 0);
  }
  const bool ok = ump_write_rest(state) && !state.error;
  f_close(state.file);
  return ok ? since(start) : -1;
}

double encodeWithFfmpeg(const sFormat& format, const std::string& wavPath, const std::string& mp3Path)
{
  const auto start = Clock::now();
  const std::string command = "ffmpeg -v error -y -threads 1 -i '" + wavPath + "' -c:a libmp3lame -b:a " +
                              std::to_string(format.bitrate) + "k -ar " + std::to_string(format.rate) +
                              " -ac 2 '" + mp3Path + "'";
  if (std::system(command.c_str()) != 0) return -1;
  return since(start);
}

}  // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "recorder_bench";
  std::filesystem::create_directories(folder / "Internal Card");
  devroot_set_root(folder.string());

  std::printf("%-14s %10s %10s %10s %10s %8s\n", "quality", "recorder s", "x realtime", "ffmpeg s", "x realtime",
              "ratio");
  for (const sFormat& format : kFormats) {
    const std::string wavPath = (folder / ("input_" + std::to_string(format.rate) + (format.mono ? "_1" : "_2") + ".wav")).string();
    if (!std::filesystem::exists(wavPath) && !makeWav(wavPath, seconds, format.rate, format.mono ? 1 : 2)) {
      std::fprintf(stderr, "cannot make %s\n", wavPath.c_str());
      return 1;
    }
    sWavData wav;
    if (!wav_read_file(wavPath, wav)) {
      std::fprintf(stderr, "cannot read %s\n", wavPath.c_str());
      return 1;
    }
    const double recorder = encodeWithRecorder(format, wav, "/Internal Card/recorded.mp3");
    const double ffmpeg = encodeWithFfmpeg(format, wavPath, (folder / "ffmpeg.mp3").string());
    if (recorder < 0 || ffmpeg < 0) {
      std::fprintf(stderr, "%s: encoding failed\n", format.name);
      return 1;
    }
    std::printf("%-14s %10.2f %10.1f %10.2f %10.1f %8.2f\n", format.name, recorder, seconds / recorder, ffmpeg,
                seconds / ffmpeg, recorder / ffmpeg);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
