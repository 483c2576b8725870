/*
 * Turns a volume setting into a linear gain and applies it to the samples of a WAV image held as
 * 16-bit words. The image is first copied whole, then only the words between the 44-byte header
 * and the end of the data chunk are overwritten. The source image stays untouched, so it can be
 * scaled again at another gain.
 */
#include "sound/signals/signal_gain.h"

#include "sound/signals/signal_images.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kSignalVolumeLimit = 6;
constexpr DWORD kHeaderWords = kWavHeaderBytes / 2;

// The end of the sample words: the data chunk's, when the header names one, else the image's.
DWORD sampleWordsEnd(const std::uint16_t* wav, DWORD words)
{
  if (words < kHeaderWords) return words;
  const auto* bytes = reinterpret_cast<const unsigned char*>(wav);
  if (std::memcmp(bytes + 36, "data", 4) != 0) return words;
  // The size is little-endian. A data size of 15434 bytes gives 7717 words, so scaling stops at
  // word 7739 where a trailing chunk begins.
  const DWORD dataBytes = bytes[40] | (bytes[41] << 8) | (bytes[42] << 16) | (static_cast<DWORD>(bytes[43]) << 24);
  return kHeaderWords + std::min(dataBytes / 2, words - kHeaderWords);
}

}  // namespace

double beep_signal_gain(const std::string& relSignalsVol)
{
  const char* first = relSignalsVol.data();
  const char* last = first + relSignalsVol.size();
  while (first != last && (*first == ' ' || *first == '\t')) ++first;
  int decibels = 0;
  // Digits before other text still count, so "3x" is 3 dB, but a leading plus sign is not accepted
  // and gives 0.
  if (std::from_chars(first, last, decibels).ec != std::errc()) decibels = 0;
  decibels = std::clamp(decibels, -kSignalVolumeLimit, kSignalVolumeLimit);
  return 0.5 * std::pow(10.0, 0.05 * decibels);
}

std::unique_ptr<std::uint16_t[]> beep_scaled_copy(const std::uint16_t* wav, DWORD words, double gain)
{
  std::unique_ptr<std::uint16_t[]> copy(new (std::nothrow) std::uint16_t[words]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), wav, static_cast<size_t>(words) * 2);
  const DWORD end = sampleWordsEnd(wav, words);
  for (DWORD i = kHeaderWords; i < end; ++i) {
    const double scaled = static_cast<std::int16_t>(wav[i]) * gain;
    // The clamp must come before the cast, as converting an out-of-range double to an integer is
    // undefined.
    copy[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0)));
  }
  return copy;
}
