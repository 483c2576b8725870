// How a speech task sounds: the time-stretch speed, pitch and volume factors that the rate,
// pitch and relative-volume settings give, for synthesised text and recorded clips alike.
#pragma once

struct sonicStreamStruct;

// Factors handed to the time-stretch stream of one task.
struct sSpeechTuning {
  float speed;   // per cent of the speech speed table / 100
  float pitch;   // 1 + 0.1 x pitch setting (-4..10)
  float volume;  // 10^(0.05 x relative volume (-6..6)), about 0.5 .. 2.0
};

// The factors of a rate index, pitch setting and relative volume, each clamped to its range.
sSpeechTuning speech_tuning(int rateIndex, int pitchSetting, int relativeVolume);

// The factors the settings store gives for a sound profile: rate_synth and rel_synth_vol for
// the synthesiser profile (3), rate_aloud and rel_narr_vol for any other; pitch_synth for both.
sSpeechTuning speech_tuning_for_profile(int profile);

// A time-stretch stream of `sampleRate` and `channels` set to the factors (rate 1, no chord
// pitch, the fast quality); null when it cannot be made. The caller destroys it.
sonicStreamStruct* speech_sonic_create(int sampleRate, int channels, const sSpeechTuning& tuning);
