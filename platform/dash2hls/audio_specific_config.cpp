/*
 * Decodes the bit-packed audio config and maps between frequencies and their table indexes.
 * parseAudioSpecificConfig draws the fields in stream order from one BitReader, whose failure flag
 * is checked once at the end. The caller's config is filled only when the whole parse succeeded.
 */
#include "platform/dash2hls/audio_specific_config.h"

namespace dash2hls {

namespace {

constexpr uint32_t kFrequencies[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};

class BitReader {
public:
  BitReader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_bits(length * 8) {}

  uint32_t bits(unsigned count)
  {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      // Running out of bits sets a flag that stays set, so callers can read on and ask ok() once.
      if (m_position >= m_bits) {
        m_failed = true;
        return 0;
      }
      const uint8_t byte = m_bytes[m_position / 8];
      value = (value << 1) | ((byte >> (7 - m_position % 8)) & 1u);
      ++m_position;
    }
    return value;
  }
  bool ok() const { return !m_failed; }

private:
  const uint8_t* m_bytes;
  size_t m_bits;
  size_t m_position = 0;
  bool m_failed = false;
};

uint8_t readObjectType(BitReader& reader)
{
  uint32_t type = reader.bits(5);
  // 31 is an escape: six more bits follow, giving types 32 to 95.
  if (type == 31) type = 32 + reader.bits(6);
  return uint8_t(type);
}

// An index with its frequency; index 15 carries the frequency in 24 bits.
void readFrequency(BitReader& reader, uint8_t& index, uint32_t& hz)
{
  index = uint8_t(reader.bits(4));
  hz = index == 15 ? reader.bits(24) : samplingFrequencyOfIndex(index);
}

}  // namespace

uint32_t samplingFrequencyOfIndex(uint8_t index)
{
  return index < 13 ? kFrequencies[index] : 0;
}

uint8_t samplingFrequencyIndexOf(uint32_t hz)
{
  for (uint8_t i = 0; i < 13; ++i) {
    if (kFrequencies[i] == hz) return i;
  }
  return 15;
}

uint8_t AudioSpecificConfig::adtsFrequencyIndex() const
{
  // An explicit 44100 Hz under index 15 becomes table index 4; 44000 Hz has no entry and stays 15.
  if (samplingFrequencyIndex < 13) return samplingFrequencyIndex;
  return samplingFrequencyIndexOf(samplingFrequency);
}

bool parseAudioSpecificConfig(const uint8_t* bytes, size_t length, AudioSpecificConfig& config)
{
  config = AudioSpecificConfig();
  if (bytes == nullptr || length == 0) return false;
  BitReader reader(bytes, length);
  AudioSpecificConfig parsed;
  // The bytes 0x12 0x10 split into 00010, 0100 and 0010: type 2, index 4 (44100 Hz), 2 channels.
  parsed.audioObjectType = readObjectType(reader);
  readFrequency(reader, parsed.samplingFrequencyIndex, parsed.samplingFrequency);
  parsed.channelConfiguration = uint8_t(reader.bits(4));
  // Explicit SBR / PS: the extension frequency, then the object type of the core.
  if (parsed.audioObjectType == 5 || parsed.audioObjectType == 29) {
    parsed.sbr = true;
    readFrequency(reader, parsed.extensionSamplingFrequencyIndex, parsed.extensionSamplingFrequency);
    parsed.audioObjectType = readObjectType(reader);
  }
  // Indexes 13 and 14 end here, since their frequency is 0.
  if (!reader.ok() || parsed.audioObjectType == 0 || parsed.samplingFrequency == 0) return false;
  parsed.valid = true;
  config = parsed;
  return true;
}

}  // namespace dash2hls
