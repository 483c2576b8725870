// Helpers of the audio library's tests: an initialised library on a temporary device root,
// fixtures made with the ffmpeg tool, PCM built in memory, and bounded waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "testsupport/cTempDeviceRoot.h"

namespace bass_test {

// Output of a shell command (standard output only).
inline std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, got);
  pclose(pipe);
  return out;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Makes a fixture from a sine tone with the ffmpeg tool; `encode` holds the output options.
inline std::string makeTone(const std::string& path, double seconds, int rate, int chans,
                            const std::string& encode) {
  std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" +
                        std::to_string(rate) + ":duration=" + std::to_string(seconds) + " -ac " +
                        std::to_string(chans) + " " + encode + " '" + path + "' 2>&1";
  std::string errors = run(command);
  EXPECT_EQ(errors, "") << command;
  return path;
}

// Sample frames the ffmpeg tool decodes from a file (16-bit, the file's own channels).
inline int64_t ffmpegFrames(const std::string& path, int chans) {
  std::string pcm = run("ffmpeg -v error -i '" + path + "' -f s16le -");
  return static_cast<int64_t>(pcm.size()) / (chans * 2);
}

// A 16-bit PCM WAV image; samples count up so that every position has its own value.
inline std::string makeWav(int rate, int chans, int frames, uint32_t declaredData = 0) {
  auto put32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  uint32_t data = static_cast<uint32_t>(frames * chans * 2);
  uint32_t declared = declaredData ? declaredData : data;
  std::string wav = "RIFF";
  put32(wav, 36 + declared);
  wav += "WAVEfmt ";
  put32(wav, 16);
  put16(wav, 1);
  put16(wav, static_cast<uint16_t>(chans));
  put32(wav, static_cast<uint32_t>(rate));
  put32(wav, static_cast<uint32_t>(rate * chans * 2));
  put16(wav, static_cast<uint16_t>(chans * 2));
  put16(wav, 16);
  wav += "data";
  put32(wav, declared);
  for (int i = 0; i < frames * chans; ++i) {
    auto sample = static_cast<int16_t>((i * 37) % 20000 - 10000);
    put16(wav, static_cast<uint16_t>(sample));
  }
  return wav;
}

// The PCM bytes of a WAV image made by makeWav.
inline std::string wavData(const std::string& wav) { return wav.substr(44); }

// Everything a decoding channel gives until its end.
inline std::string decodeAll(DWORD channel) {
  std::string pcm;
  std::vector<char> block(20000);
  for (;;) {
    DWORD got = BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size()));
    if (got == static_cast<DWORD>(-1)) break;
    pcm.append(block.data(), got);
  }
  return pcm;
}

// Frees a stream when the scope ends (before the sources it reads from go away); a stream
// that is already gone is ignored.
struct sFreeAtExit {
  DWORD handle;
  ~sFreeAtExit() { BASS_StreamFree(handle); }
};

// Waits until the condition holds, checking often, for at most `bound` (longer in a slow build);
// returns whether it held.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The data chunk of a WAV file (the capture device's output).
inline std::string wavFileData(const std::string& path) {
  std::string wav = readFile(path);
  size_t at = wav.find("data");
  if (at == std::string::npos || wav.size() < at + 8) return {};
  return wav.substr(at + 8);
}

// An initialised library on a temporary device root, with a host folder for fixtures.
class cBassTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    m_dir = m_root.makeDir("/Internal Card/fixtures");
  }
  void TearDown() override { BASS_Free(); }

  // Host path of a fixture file.
  std::string fixture(const std::string& name) const { return m_dir + "/" + name; }

  cTempDeviceRoot m_root;
  std::string m_dir;
};

} // namespace bass_test
