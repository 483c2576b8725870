// The speech rate scale: sixteen percentages indexed by the rate settings rate_aloud and
// rate_synth (0..15). Index 5 is the normal rate; index 4 is what a rate reset stores.
#pragma once

constexpr int SPEECH_RATE_COUNT = 16;
constexpr int SPEECH_RATE_NORMAL = 5;
constexpr int SPEECH_RATE_RESET = 4;

// Per cent of the normal speaking rate for each index.
constexpr int g_speechSpeedPercent[SPEECH_RATE_COUNT] = {50,  64,  71,  80,  90,  100, 112, 124,
                                                         139, 155, 173, 193, 216, 241, 269, 300};

// The index clamped to 0..15.
constexpr int speech_rate_clamp(int index)
{
  return index < 0 ? 0 : (index >= SPEECH_RATE_COUNT ? SPEECH_RATE_COUNT - 1 : index);
}

// The percentage of an index, clamped first.
constexpr int speech_rate_percent(int index) { return g_speechSpeedPercent[speech_rate_clamp(index)]; }

// The rate setting of synthesised text ("rate_synth", default 5) or of prompts ("rate_aloud",
// default 7).
struct sRateSetting {
  const char* key;
  int defaultIndex;
};
constexpr sRateSetting speech_rate_setting(bool synth)
{
  return synth ? sRateSetting{"rate_synth", 5} : sRateSetting{"rate_aloud", 7};
}
