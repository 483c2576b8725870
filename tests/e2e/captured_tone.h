// What the audio capture back end ("VOCAMOR_AUDIO=capture:<path>") wrote, as the tests hear
// it: the longest steady tone of a frequency in the captured WAV files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The longest run, in seconds, of a steady tone of `hz` (within 5 %) in the WAV files the
// capture back end wrote for `basePath` (the base and its "stem.N.wav" slots).
inline double longestTone(const std::string& basePath, int hz)
{
  const std::filesystem::path base(basePath);
  const std::string stem = base.stem().string();
  double longest = 0;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(base.parent_path(), error)) {
    const std::string name = file.path().filename().string();
    if (name.rfind(stem, 0) != 0 || file.path().extension() != ".wav") continue;
    constexpr int kRate = 44100;
    const std::string command = "ffmpeg -v error -i '" + file.path().string() + "' -ac 1 -ar " +
                                std::to_string(kRate) + " -f s16le -acodec pcm_s16le -";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) continue;
    // Windows of 100 ms: a tone crosses zero twice a period and is loud throughout.
    constexpr size_t kWindow = kRate / 10;
    const double expected = 2.0 * hz / 10;
    std::vector<int16_t> window(kWindow);
    double run = 0;
    while (std::fread(window.data(), sizeof(int16_t), kWindow, pipe) == kWindow) {
      int crossings = 0;
      double energy = 0;
      for (size_t i = 0; i < kWindow; ++i) {
        energy += double(window[i]) * window[i];
        if (i > 0 && (window[i - 1] < 0) != (window[i] < 0)) ++crossings;
      }
      const bool tone = std::sqrt(energy / kWindow) > 500 && std::abs(crossings - expected) <= expected * 0.05;
      run = tone ? run + 0.1 : 0;
      longest = std::max(longest, run);
    }
    ::pclose(pipe);
  }
  return longest;
}
