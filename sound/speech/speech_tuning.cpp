#include "sound/speech/speech_tuning.h"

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
  return sSpeechTuning{static_cast<float>(speech_rate_percent(rateIndex)) * 0.01f,
                       1.0f + 0.1f * static_cast<float>(pitch),
                       static_cast<float>(std::pow(10.0, 0.05 * volume))};
}

sSpeechTuning speech_tuning_for_profile(int profile)
{
  const bool synth = profile == eSoundProfileSynth;
  const int rate = synth ? setting("rate_synth", 5) : setting("rate_aloud", 7);
  const int volume = setting(synth ? "rel_synth_vol" : "rel_narr_vol", 0);
  return speech_tuning(rate, setting("pitch_synth", 0), volume);
}
