// What the audio capture back end ("VOCAMOR_AUDIO=capture:<path>") wrote, as the tests hear
// it: the longest steady tone of a frequency in the captured WAV files.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The capture files of `basePath` (the base and its "stem.N.wav" slots), read on from where the
// last look ended: they grow with every second the program plays, and reading them whole at
// each look would slow a test the more, the longer it runs.
class cCapturedTone {
public:
  explicit cCapturedTone(std::string basePath) : m_base(std::move(basePath)) {}

  // The longest run, in seconds, of a steady tone of `hz` (within 5 %) so far.
  double longest(int hz)
  {
    const std::filesystem::path base(m_base);
    const std::string stem = base.stem().string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base.parent_path(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".wav") readOn(entry.path().string(), hz);
    }
    return m_longest[hz];
  }

  // Waits, with a generous bound, until a tone of `hz` has lasted at least `seconds`.
  bool heard(int hz, double seconds, std::chrono::seconds bound = std::chrono::seconds(60))
  {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (longest(hz) < seconds) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

private:
  struct sFile {
    uint64_t offset = 44;
    double run = 0;
  };

  // 16-bit PCM after the capture's 44-byte header, in windows of 100 ms: a tone crosses zero
  // twice a period and is loud throughout.
  void readOn(const std::string& path, int hz)
  {
    std::ifstream file(path, std::ios::binary);
    uint8_t header[44] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
    const uint32_t channels = header[22] | header[23] << 8;
    const uint32_t rate = header[24] | header[25] << 8 | header[26] << 16 | static_cast<uint32_t>(header[27]) << 24;
    const uint32_t bits = header[34] | header[35] << 8;
    if (channels == 0 || rate < 10 || bits != 16) return;
    const size_t frames = rate / 10;
    std::vector<int16_t> window(frames * channels);
    const std::streamsize bytes = static_cast<std::streamsize>(window.size() * sizeof(int16_t));
    const double expected = 2.0 * hz / 10;
    sFile& state = m_files[{path, hz}];
    file.seekg(static_cast<std::streamoff>(state.offset));
    while (file.read(reinterpret_cast<char*>(window.data()), bytes)) {
      state.offset += static_cast<uint64_t>(bytes);
      int crossings = 0;
      double energy = 0;
      double previous = 0;
      for (size_t frame = 0; frame < frames; ++frame) {
        double sample = 0;
        for (uint32_t channel = 0; channel < channels; ++channel) sample += window[frame * channels + channel];
        sample /= channels;
        energy += sample * sample;
        if (frame > 0 && (previous < 0) != (sample < 0)) ++crossings;
        previous = sample;
      }
      const bool tone = std::sqrt(energy / frames) > 500 && std::abs(crossings - expected) <= expected * 0.05;
      state.run = tone ? state.run + 0.1 : 0;
      m_longest[hz] = std::max(m_longest[hz], state.run);
    }
  }

  std::string m_base;
  std::map<std::pair<std::string, int>, sFile> m_files;
  std::map<int, double> m_longest;
};

// The longest steady tone of `hz` in the whole capture of `basePath`.
inline double longestTone(const std::string& basePath, int hz)
{
  return cCapturedTone(basePath).longest(hz);
}
