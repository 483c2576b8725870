/*
 * Turns the stored rate, pitch and volume settings into factors and applies them to a new sonic
 * stream. The settings are read on each call, so a changed setting is heard from the next stream
 * on.
 */
#include "sound/speech/speech_tuning.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>

#include "app/settings/cSettingsRuntime.h"
#include "sound/speech/sound_types.h"
#include "sound/speech/speech_speed.h"

namespace {

// A setting or its default when the store is not available.
int setting(const char* key, int defaultValue)
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  return settings ? settings->getInt(key, defaultValue) : defaultValue;
}

}  // namespace

sSpeechTuning speech_tuning(int rateIndex, int pitchSetting, int relativeVolume)
{
  const int pitch = std::clamp(pitchSetting, -4, 10);
  const int volume = std::clamp(relativeVolume, -6, 6);
  // Rate index 7 is 124 per cent and gives speed 1.24, pitch setting 3 gives 1.3, and volume -6
  // gives 10^-0.3, about 0.501.
  return sSpeechTuning{static_cast<float>(speech_rate_percent(rateIndex)) * 0.01f,
                       1.0f + 0.1f * static_cast<float>(pitch),
                       static_cast<float>(std::pow(10.0, 0.05 * volume))};
}

sSpeechTuning speech_tuning_for_profile(int profile)
{
  const bool synth = profile == eSoundProfileSynth;
  const sRateSetting rateSetting = speech_rate_setting(synth);
  const int rate = setting(rateSetting.key, rateSetting.defaultIndex);
  const int volume = setting(synth ? "rel_synth_vol" : "rel_narr_vol", 0);
  return speech_tuning(rate, setting("pitch_synth", 0), volume);
}

sonicStreamStruct* speech_sonic_create(int sampleRate, int channels, const sSpeechTuning& tuning)
{
  sonicStreamStruct* stream = sonicCreateStream(sampleRate, channels);
  if (!stream)
    return nullptr;
  sonicSetSpeed(stream, tuning.speed);
  sonicSetPitch(stream, tuning.pitch);
  // Speed alters the tempo and keeps the pitch; sonic's rate would shift both, so it stays at 1.
  sonicSetRate(stream, 1.0f);
  sonicSetVolume(stream, tuning.volume);
  sonicSetChordPitch(stream, 0);
  sonicSetQuality(stream, 0);
  return stream;
}
