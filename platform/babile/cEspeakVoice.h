// espeak-ng's Russian voice, shared by every synthesiser instance in the process. espeak-ng
// keeps global state, so every call goes through here under one lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a word starts in a synthesised run.
struct sWordMark {
  int textPosition;  // characters from the run's start
  uint32_t sample;   // samples from the run's start
};

// What one instance asks of the voice.
struct sVoiceSettings {
  int speedPercent = 100;
  int volume = 100;
  int pitchPercent = 100;
};

class cEspeakVoice {
public:
  // Starts espeak-ng with the Russian voice once per process (retried after a failure);
  // BABILE_ERROR_NONE or a BABILE_SYNTH_ERROR_* code.
  static int initialise();

  // Synthesises a UTF-8 run with `settings`, appending its samples and word starts;
  // false when espeak-ng fails.
  static bool synthesise(const std::string& utf8, const sVoiceSettings& settings, std::vector<int16_t>& samples,
                         std::vector<sWordMark>& words);
};
