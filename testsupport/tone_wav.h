// A WAV file of a sine tone, for what a test feeds the recording input.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

// `seconds` of a `hz` tone at 16-bit PCM, `channels` equal channels at `rate`, as WAV bytes.
inline std::string toneWav(uint32_t rate, uint16_t channels, uint32_t seconds, double hz = 440.0)
{
  const auto putLe = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  std::string pcm;
  for (uint32_t i = 0; i < seconds * rate; ++i) {
    const auto sample = static_cast<uint16_t>(static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * hz * i / rate))));
    for (uint16_t channel = 0; channel < channels; ++channel) putLe(pcm, sample, 2);
  }
  std::string wav = "RIFF";
  putLe(wav, static_cast<uint32_t>(36 + pcm.size()), 4);
  wav += "WAVEfmt ";
  putLe(wav, 16, 4);
  putLe(wav, 1, 2);
  putLe(wav, channels, 2);
  putLe(wav, rate, 4);
  putLe(wav, rate * 2 * channels, 4);
  putLe(wav, 2 * channels, 2);
  putLe(wav, 16, 2);
  wav += "data";
  putLe(wav, static_cast<uint32_t>(pcm.size()), 4);
  return wav + pcm;
}
