// Writes the four alarm melodies into the folder given: 00001.MP3 .. 00004.MP3, each a few
// seconds of soft bell-like tones (a sine with two quiet overtones and a decaying envelope),
// mono MP3 at 44.1 kHz, encoded with Shine.
#include "resources/mp3clip/mono_mp3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBitrate = 64;
constexpr double kPi = 3.14159265358979323846;

// One note: semitones from A4 (440 Hz), start and length in seconds.
struct sNote {
  int semitone;
  double start;
  double length;
};

using Melody = std::vector<sNote>;

// Notes named by semitone from A4.
constexpr int C5 = 3, D5 = 5, E5 = 7, F5 = 8, G5 = 10, A5 = 12, B5 = 14, C6 = 15, D6 = 17, E6 = 19;

// An even sequence of notes, `step` seconds apart, each ringing `length` seconds.
Melody sequence(const std::vector<int>& notes, double step, double length, double offset = 0)
{
  Melody melody;
  for (size_t i = 0; i < notes.size(); ++i) melody.push_back({notes[i], offset + step * static_cast<double>(i), length});
  return melody;
}

Melody join(Melody a, const Melody& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<int16_t> render(const Melody& melody, double seconds)
{
  std::vector<double> mix(static_cast<size_t>(seconds * kRate), 0.0);
  for (const sNote& note : melody) {
    const double frequency = 440.0 * std::pow(2.0, note.semitone / 12.0);
    const size_t first = static_cast<size_t>(note.start * kRate);
    const size_t count = static_cast<size_t>(note.length * kRate);
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // A quick rise against clicks, then the bell's decay.
      const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.5 * t / note.length);
      const double phase = 2 * kPi * frequency * t;
      mix[first + i] += envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase));
    }
  }
  std::vector<int16_t> samples(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    const double value = std::max(-1.0, std::min(1.0, mix[i] * 0.35));
    samples[i] = static_cast<int16_t>(value * 32000);
  }
  return samples;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: alarm_melodies FOLDER\n");
    return 2;
  }
  const Melody melodies[] = {
      // Rising arpeggio, twice.
      join(sequence({C5, E5, G5, C6}, 0.25, 0.6), sequence({C5, E5, G5, C6}, 0.25, 0.6, 1.5)),
      // Falling chimes.
      sequence({E6, C6, A5, E5, D6, B5, G5, D5}, 0.4, 0.9),
      // A little tune.
      sequence({D5, F5, A5, F5, G5, B5, D6, A5}, 0.3, 0.5),
      // Ding-dong, three times.
      sequence({A5, E5, A5, E5, A5, E5}, 0.55, 1.0),
  };
  const double lengths[] = {3.0, 4.0, 3.0, 4.0};
  for (int i = 0; i < 4; ++i) {
    const std::vector<unsigned char> mp3 = encode_mono_mp3(render(melodies[i], lengths[i]), kRate, kBitrate);
    char name[16];
    std::snprintf(name, sizeof name, "/%.5d.MP3", i + 1);
    if (mp3.empty() || !writeFile(argv[1] + std::string(name), mp3)) {
      std::fprintf(stderr, "alarm_melodies: cannot make %s\n", name);
      return 1;
    }
  }
  return 0;
}
