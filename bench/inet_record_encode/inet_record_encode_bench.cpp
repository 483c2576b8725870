// Encodes a WAV of pink noise (16-bit stereo, 44100 Hz, made here with the ffmpeg tool) the
// way a recording of an internet station does: a decoding BASS stream of the WAV feeds the
// radio's user encoder, whose callback runs the buffered Shine encoder and writes the record
// file; and with `ffmpeg -threads 1 -c:a libshine -b:a 128k` on the same WAV. Reports both
// rates in seconds of audio per second and the ratio recording / ffmpeg (goal: at least 0.8).
// The callback's debug output goes to standard error; run with 2>/dev/null.
#include "app/win32any/file_io.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassenc.h"
#include "platform/devroot/devroot.h"
#include "radio/inetradio/cInetRadio.h"
#include "radio/mp3rec/shine_buffered.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool makeWav(const std::string& path, int seconds)
{
  const std::string command = "ffmpeg -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(seconds) +
                              ":c=pink:a=0.3 -ar 44100 -ac 2 -c:a pcm_s16le '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// Seconds the recording path takes from the first decoded block to the closed file; -1 on failure.
double encodeAsRecording(const std::string& wavDevicePath, const std::string& mp3DevicePath)
{
  cInetRadio& radio = cInetRadio::getInstance();
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, wavDevicePath.c_str(), 0, 0, BASS_STREAM_DECODE);
  if (stream == 0) return -1;
  if (f_open_a(&radio._recFile, mp3DevicePath.c_str(), 2 | IO_OPEN_WRITE, 0) != 1) return -1;
  const auto start = Clock::now();
  radio._stream = stream;
  radio._recState = eInetRecRecording;
  radio._init_encoder();
  if (radio._encoder == 0) return -1;
  std::vector<char> block(1 << 16);
  while (BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size())) != static_cast<DWORD>(-1)) {
  }
  // Waits for the encoder thread to take what is queued.
  BASS_Encode_Stop(radio._encoder);
  std::vector<uint8_t> rest;
  shine_buffered_flush(rest);
  DWORD written = 0;
  if (!rest.empty()) f_write(radio._recFile, rest.data(), static_cast<DWORD>(rest.size()), &written);
  f_close(radio._recFile);
  const double seconds = since(start);
  radio._recFile = nullptr;
  radio._encoder = 0;
  radio._recState = eInetRecNone;
  radio._stream = 0;
  BASS_StreamFree(stream);
  return seconds;
}

double encodeWithFfmpeg(const std::string& wavPath, const std::string& mp3Path)
{
  const auto start = Clock::now();
  const std::string command = "ffmpeg -v error -y -threads 1 -i '" + wavPath + "' -c:a libshine -b:a 128k '" +
                              mp3Path + "'";
  if (std::system(command.c_str()) != 0) return -1;
  return since(start);
}

}  // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "inet_record_encode_bench";
  std::filesystem::create_directories(folder / "Internal Card");
  devroot_set_root(folder.string());
  setenv("VOCAMOR_AUDIO", "null", 1);
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 1;

  const std::string wavPath = (folder / "Internal Card" / "input.wav").string();
  if (!std::filesystem::exists(wavPath) && !makeWav(wavPath, seconds)) {
    std::fprintf(stderr, "cannot make %s\n", wavPath.c_str());
    return 1;
  }
  const double recording = encodeAsRecording("/Internal Card/input.wav", "/Internal Card/recorded.mp3");
  const double ffmpeg = encodeWithFfmpeg(wavPath, (folder / "ffmpeg.mp3").string());
  BASS_Free();
  if (recording < 0 || ffmpeg < 0) {
    std::fprintf(stderr, "encoding failed (recording %.2f, ffmpeg %.2f)\n", recording, ffmpeg);
    return 1;
  }
  std::printf("%-22s %10s %12s\n", "", "seconds", "x realtime");
  std::printf("%-22s %10.2f %12.1f\n", "recording path", recording, seconds / recording);
  std::printf("%-22s %10.2f %12.1f\n", "ffmpeg -c:a libshine", ffmpeg, seconds / ffmpeg);
  std::printf("ratio (recording rate / ffmpeg rate): %.2f (goal >= 0.8)\n", ffmpeg / recording);
  std::filesystem::remove_all(folder);
  return 0;
}
