// dash2hls: the MPEG-4 audio AudioSpecificConfig (ISO/IEC 14496-3), as far as an ADTS header
// needs it: object type, sampling frequency and channel configuration.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dash2hls {

struct AudioSpecificConfig {
  bool valid = false;
  uint8_t audioObjectType = 0;         // 2: AAC LC; for SBR/PS (5, 29) the underlying core type
  uint8_t samplingFrequencyIndex = 0;  // 15: the frequency is given explicitly
  uint32_t samplingFrequency = 0;      // Hz, from the table or the explicit value
  uint8_t channelConfiguration = 0;    // 0: given by a program config element
  bool sbr = false;                    // explicit SBR or PS signalling (object type 5 or 29)
  uint8_t extensionSamplingFrequencyIndex = 0;
  uint32_t extensionSamplingFrequency = 0;

  // The sampling frequency index an ADTS header can carry: the table index, or for an explicit
  // frequency the index of that exact table frequency; 15 when there is none.
  uint8_t adtsFrequencyIndex() const;
};

// Reads the config from the decoder-specific bytes; false (and nothing valid) when the bytes
// end early or the object type or index is one that cannot be read.
bool parseAudioSpecificConfig(const uint8_t* bytes, size_t length, AudioSpecificConfig& config);

// Hz of a table index, 0 for 13..15.
uint32_t samplingFrequencyOfIndex(uint8_t index);
// The table index of an exact frequency, 15 when it has none.
uint8_t samplingFrequencyIndexOf(uint32_t hz);

}  // namespace dash2hls
