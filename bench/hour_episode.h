// What the benchmarks that start a downloaded one-hour episode share: the episode made by ffmpeg
// once and kept in the build folder, served by the fake web server, the audio library set up on
// the program's clock at its real pace, and a capture file of its own for each round's device.
#pragma once

#include "app/win32any/plain_files.h"
#include "bench/first_sample.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay2.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

inline constexpr char kHourEpisode[] = "/episode.mp3";
inline constexpr uint32_t kHourEpisodeStartMs = 30 * 60 * 1000;

struct sHourEpisodeBench {
  cTempDeviceRoot root;
  std::string capture;
  cFakeHttpServer server;
  int rounds = 0;

  // The episode's bytes, made at `cache` first when it is not there yet; nullopt when ffmpeg failed.
  static std::optional<std::string> episode(const std::string& cache)
  {
    if (!std::filesystem::exists(cache)) {
      // Made under another name first, so that an interrupted run leaves no half episode.
      if (!runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100:duration=3600", "-ac", "2", "-c:a", "libmp3lame",
                       "-b:a", "128k", "-f", "mp3", cache + ".part"}))
        return std::nullopt;
      std::filesystem::rename(cache + ".part", cache);
    }
    std::ifstream in(cache, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  bool audioUp()
  {
    root.makeDir("/Internal Card/RUNTIME/TMP");
    // The space check must not stop to offer a cleaning on a host with a small disk.
    internal_card_free_bytes_override(64ull << 30);
    clock_set_time_scale(1);
    return BASS_Init(-1, 44100, 0, nullptr, nullptr);
  }

  void down()
  {
    BASS_Free();
    internal_card_free_bytes_override(std::nullopt);
  }

  void newCapture()
  {
    capture = root.root() + "/played" + std::to_string(++rounds) + ".wav";
    setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
  }

  // The capture file's header is 44 bytes; one more sample frame is the first sound.
  std::optional<double> firstSampleAfter(std::chrono::steady_clock::time_point begin) const
  {
    const std::string path = capture;
    return secondsUntilHeard(begin, std::chrono::seconds(300), [&path] { return captureBytes(path) > 48; });
  }

  // Times the chain player from startAt(30 min) to its first sample into `took` and counts where
  // it played; false, with the round skipped, when the stream did not start.
  bool timeChainStart(benchmark::State& state, DownloadAndPlay2& player, std::optional<double>& took) const
  {
    const auto begin = std::chrono::steady_clock::now();
    if (player.startAt(kHourEpisodeStartMs) != 1 || !player.play()) {
      state.SkipWithError("the stream did not start");
      return false;
    }
    took = firstSampleAfter(begin);
    state.counters["play_ms"] = static_cast<double>(player.currenTimePos());
    return true;
  }
};
