/*
 * Maps a parsed audio configuration onto the narrow fields of an ADTS header.
 */
#include "streaming/Youtube/adts_asc.h"

#include "platform/dash2hls/audio_specific_config.h"

sAdtsConfig adtsConfigFromAsc(const dash2hls::AudioSpecificConfig& asc) {
  sAdtsConfig config;
  // Object type 2 gives profile 1, and type 5 keeps this default of 1.
  config.profile = 1;
  // The 2-bit profile field holds object types 1..4 only.
  if (asc.audioObjectType >= 1 && asc.audioObjectType <= 4)
    config.profile = static_cast<uint8_t>(asc.audioObjectType - 1);
  config.frequencyIndex = asc.adtsFrequencyIndex() & 0x0F;
  config.channels = asc.channelConfiguration & 0x07;
  return config;
}
