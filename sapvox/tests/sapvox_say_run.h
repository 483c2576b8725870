// Running sapvox-say as its own process and checking what it leaves: the WAV file and the event
// lines it prints. Shared by the Sapvox end-to-end tests.
#pragma once

#include "testsupport/run_program.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace sapvoxsay {

struct sWav {
  uint16_t format = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;
};

inline uint32_t le(const std::string& bytes, size_t at, int size)
{
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The PCM of a WAV file, walking its chunks.
inline sWav readWav(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  sWav wav;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = std::min<size_t>(le(bytes, at + 4, 4), bytes.size() - at - 8);
    if (id == "fmt " && size >= 16) {
      wav.format = static_cast<uint16_t>(le(bytes, at + 8, 2));
      wav.channels = static_cast<uint16_t>(le(bytes, at + 10, 2));
      wav.rate = le(bytes, at + 12, 4);
      wav.bits = static_cast<uint16_t>(le(bytes, at + 22, 2));
    } else if (id == "data") {
      for (size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(static_cast<int16_t>(le(bytes, at + 8 + i, 2)));
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

struct sEventLine {
  std::string kind;
  uint64_t audio = 0;
  uint64_t pos = 0;
  uint64_t len = 0;
};

// The sentence and word lines of the program's output.
inline std::vector<sEventLine> eventLines(const std::string& output)
{
  std::vector<sEventLine> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    sEventLine event;
    char kind[16] = {};
    unsigned long long audio = 0, pos = 0, len = 0;
    if (sscanf(line.c_str(), "%15s audio=%llu pos=%llu len=%llu", kind, &audio, &pos, &len) == 4) {
      lines.push_back({kind, audio, pos, len});
    }
  }
  return lines;
}

// Runs the program `say` on the device root `root` with `arguments` (already quoted for the
// shell); its standard output and error, and its exit code (-1 when it did not exit).
inline std::string runSay(const std::string& say, const std::string& root, const std::string& arguments, int& exitCode)
{
  const std::string command = "VOCAMOR_ROOT='" + root + "' '" + say + "' " + arguments + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    exitCode = -1;
    return output;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The samples from the first to the last that is not near silence.
inline size_t spokenSamples(const std::vector<int16_t>& samples)
{
  const auto loud = [](int16_t sample) { return std::abs(int{sample}) > 300; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
  return first == samples.end() ? 0 : static_cast<size_t>(last.base() - first);
}

// What a run that spoke `text` must have left: a 22050 Hz mono 16-bit WAV that is not silent and
// about as long as espeak-ng speaks the text, the silence around the speech aside (espeak-ng's
// file goes to `scratchFolder`); in the output `sentences` sentence boundaries and the words at
// `wordPositions` in order, each event at an audio offset no lower than the one before and
// within the audio written.
inline void expectSpoken(const std::string& output, const std::string& wavPath, const std::string& text,
                         size_t sentences, const std::vector<uint64_t>& wordPositions, const std::string& scratchFolder)
{
  const sWav wav = readWav(wavPath);
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.rate, 22050u);
  EXPECT_EQ(wav.bits, 16);
  int peak = 0;
  for (int16_t sample : wav.samples) peak = std::max(peak, std::abs(int{sample}));
  EXPECT_GT(peak, 3000);

  const std::string referencePath = scratchFolder + "/espeak.wav";
  ASSERT_TRUE(runProgram({"espeak-ng", "-v", "ru", "-w", referencePath, text}));
  const sWav reference = readWav(referencePath);
  ASSERT_FALSE(reference.samples.empty());
  // Compared without the silence before and after the speech, which the two pad differently.
  const double seconds = static_cast<double>(spokenSamples(wav.samples)) / 22050;
  const double referenceSeconds = static_cast<double>(spokenSamples(reference.samples)) / reference.rate;
  EXPECT_GT(seconds, referenceSeconds * 0.75) << seconds << " s against " << referenceSeconds << " s";
  EXPECT_LT(seconds, referenceSeconds * 1.3) << seconds << " s against " << referenceSeconds << " s";

  const std::vector<sEventLine> events = eventLines(output);
  ASSERT_FALSE(events.empty()) << output;
  EXPECT_EQ(events.front().kind, "sentence");
  EXPECT_EQ(events.front().pos, 0u);
  size_t sentencesFound = 0;
  std::vector<uint64_t> wordsFound;
  uint64_t lastAudio = 0;
  for (const sEventLine& event : events) {
    EXPECT_GE(event.audio, lastAudio) << event.kind << " at " << event.pos;
    lastAudio = event.audio;
    if (event.kind == "sentence") ++sentencesFound;
    // A position of the synthesiser's own that starts no item comes with length 0.
    if (event.kind == "word" && event.len > 0) wordsFound.push_back(event.pos);
  }
  EXPECT_EQ(sentencesFound, sentences) << output;
  EXPECT_EQ(wordsFound, wordPositions) << output;
  EXPECT_GT(lastAudio, 0u);
  EXPECT_LE(lastAudio, wav.samples.size() * 2);
}

}  // namespace sapvoxsay
