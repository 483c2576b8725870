/*
 * Synthesises WAV images as byte vectors: a header, computed samples, then a text chunk that fills
 * the image to its fixed size. The signals come from a recipe table and are repacked as 16-bit
 * words, while the click has its own formula and stays as bytes. Both sets are built on first
 * request into static storage that is not changed afterwards, so the returned spans stay valid
 * while the program runs. The signal images are found by their position in the recipe table, so
 * the two must keep the same order.
 */
#include "sound/signals/signal_images.h"

#include "platform/audio/wav_file.h"
#include "sound/signals/signals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

constexpr unsigned kRate = 22050;
constexpr double kPeak = 16000.0;

// One signal: its data length and a tone that glides from `fromHz` to `toHz`; `pulses` splits
// it into that many equal beeps with short gaps.
struct sToneRecipe {
  int signal;
  // Must be even, as each sample takes two bytes: 22050 bytes are 11025 samples, or half a second.
  unsigned dataBytes;
  double fromHz;
  double toHz;
  // At least 1, since putTone divides by it.
  int pulses;
};

// Search order and sizes of the signal table; the tones are ours.
constexpr std::array<sToneRecipe, 8> kRecipes{{
    {eSignalError, 22050, 330.0, 220.0, 1},
    {eSignalClick, 2206, 2000.0, 2000.0, 1},
    {eSignalJumpCancel, 26460, 880.0, 440.0, 1},
    {eSignalJumpRepeat, 26460, 660.0, 660.0, 2},
    {eSignalPrevious, 15434, 784.0, 523.25, 1},
    {eSignalNext, 15434, 523.25, 784.0, 1},
    {eSignalPlay, 17640, 523.25, 659.26, 2},
    {eSignalStop, 17640, 659.26, 523.25, 2},
}};

// Low byte first, the order WAV files use; put32 relies on the same rule and writes the low half
// first.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

void putTag(std::vector<std::uint8_t>& out, std::string_view tag)
{
  out.insert(out.end(), tag.begin(), tag.end());
}

// The canonical header, its RIFF size widened to cover the trailing chunk too.
void putHeader(std::vector<std::uint8_t>& out, std::uint32_t fileBytes, std::uint32_t dataBytes)
{
  const std::vector<std::uint8_t> header = wav_header(wav_pcm16_format(kRate, 1), dataBytes);
  const size_t at = out.size();
  out.insert(out.end(), header.begin(), header.end());
  // A RIFF size leaves out its own tag and size field: an image of 22156 bytes stores 22148. It
  // replaces bytes 4 to 7 of the header, which was made from the data length alone.
  const std::uint32_t riffBytes = fileBytes - 8;
  for (size_t i = 0; i < 4; ++i) out[at + 4 + i] = static_cast<std::uint8_t>(riffBytes >> (8 * i));
}

// A LIST/INFO chunk of exactly `bytes` bytes naming the software.
void putTrailer(std::vector<std::uint8_t>& out, std::uint32_t bytes)
{
  // The 20 bytes are the LIST tag and size, the INFO tag, and the ISFT tag and size. A trailer of
  // 62 bytes therefore holds 42 of text. The total must exceed 20, or the unsigned subtraction
  // wraps.
  const std::uint32_t textBytes = bytes - 20;
  putTag(out, "LIST");
  put32(out, bytes - 8);
  putTag(out, "INFOISFT");
  put32(out, textBytes);
  std::vector<std::uint8_t> text(textBytes, 0);
  constexpr std::string_view kName = "vocamor signal";
  // One byte is held back so that the text ends in a zero.
  std::copy_n(kName.begin(), std::min<size_t>(kName.size(), textBytes - 1), text.begin());
  out.insert(out.end(), text.begin(), text.end());
}

// Samples of a gliding tone in `pulses` beeps, each with 5 ms fades so it starts and ends quietly.
void putTone(std::vector<std::uint8_t>& out, const sToneRecipe& recipe)
{
  const unsigned samples = recipe.dataBytes / 2;
  const unsigned pulseLength = samples / static_cast<unsigned>(recipe.pulses);
  // The gap is the last quarter of each pulse. With 13230 samples in two pulses, each is 6615
  // long, of which 4962 sound and 1653 are silent.
  const unsigned gap = recipe.pulses > 1 ? pulseLength / 4 : 0;
  const unsigned fade = kRate / 200;
  double phase = 0.0;
  for (unsigned i = 0; i < samples; ++i) {
    const double progress = static_cast<double>(i) / samples;
    const double hz = recipe.fromHz + (recipe.toHz - recipe.fromHz) * progress;
    // The phase is summed step by step, because the frequency changes with every sample and the
    // wave must run on without jumps. The glide spans the whole signal, so a second pulse starts
    // at the middle frequency, not at fromHz.
    phase += 2.0 * std::numbers::pi * hz / kRate;
    const unsigned inPulse = i % pulseLength;
    const unsigned sounding = pulseLength - gap;
    double level = 0.0;
    if (inPulse < sounding) {
      // The distance to the nearer end of the beep, so one ramp serves for both fades and the
      // first and last sounding samples are zero.
      const unsigned edge = std::min(inPulse, sounding - 1 - inPulse);
      level = edge < fade ? static_cast<double>(edge) / fade : 1.0;
    }
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(kPeak * level * std::sin(phase)))));
  }
}

std::vector<std::uint16_t> toWords(const std::vector<std::uint8_t>& bytes)
{
  // An odd last byte would be dropped. On a little-endian machine the words lie in memory exactly
  // as the file's bytes do, which lets them be played as a WAV image.
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return words;
}

std::vector<std::uint16_t> makeSignal(const sToneRecipe& recipe)
{
  std::vector<std::uint8_t> bytes;
  // The header comes first and needs the total in advance, so the three parts appended below must
  // add up to it: 44 + 22050 + 62 = 22156 for the error signal.
  const std::uint32_t fileBytes = kWavHeaderBytes + recipe.dataBytes + kSignalTrailerBytes;
  putHeader(bytes, fileBytes, recipe.dataBytes);
  putTone(bytes, recipe);
  putTrailer(bytes, kSignalTrailerBytes);
  return toWords(bytes);
}

// A decaying burst of a high tone with a little grit: short enough to sound as a tick.
std::vector<std::uint8_t> makeClick()
{
  std::vector<std::uint8_t> bytes;
  putHeader(bytes, kClickImageBytes, kClickDataBytes);
  const unsigned samples = kClickDataBytes / 2;
  for (unsigned i = 0; i < samples; ++i) {
    // The level falls to about 37 percent every 60 samples, so by the last of the 557 it is close
    // to silence and needs no fade.
    const double decay = std::exp(-static_cast<double>(i) / 60.0);
    const double tone = std::sin(2.0 * std::numbers::pi * 3000.0 * i / kRate);
    // The three-sample pattern sums to zero, so it adds roughness with hardly any offset. Tone and
    // grit stay within 1.3, which keeps the peak under 26000 and inside 16 bits.
    const double grit = (i % 3 == 0) ? 0.3 : -0.15;
    put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(20000.0 * decay * (tone + grit)))));
  }
  putTrailer(bytes, kClickImageBytes - kWavHeaderBytes - kClickDataBytes);
  return bytes;
}

const std::vector<std::vector<std::uint16_t>>& signalImages()
{
  // All signals are built together, and the language makes this initialisation run once even when
  // threads ask at the same time.
  static const std::vector<std::vector<std::uint16_t>> images = [] {
    std::vector<std::vector<std::uint16_t>> made;
    for (const sToneRecipe& recipe : kRecipes) made.push_back(makeSignal(recipe));
    return made;
  }();
  return images;
}

}  // namespace

std::span<const std::uint16_t> signal_image(int signal)
{
  for (size_t i = 0; i < kRecipes.size(); ++i)
    if (kRecipes[i].signal == signal) return signalImages()[i];
  return {};
}

std::span<const std::uint8_t> key_click_image()
{
  static const std::vector<std::uint8_t> image = makeClick();
  return image;
}
