/*
 * Supplies the header fields ADTS needs and packs them. One function walks from a sample
 * description's first entry to its esds box and fills the config only when the checks pass; the
 * other writes that config and a frame length into seven bytes.
 */
#include "streaming/bassfc/adts_header.h"

#include "platform/dash2hls/box_contents.h"

#include <cstring>

namespace {

uint32_t word(const uint8_t* p)
{
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The AudioSampleEntry fields before the child boxes; QuickTime sound descriptions of
// versions 1 and 2 (some muxers write them into M4A files) carry 16 or 36 more bytes.
constexpr size_t kAudioEntryFixed = 28;
constexpr size_t kSoundVersionAt = 8;

bool configFromEsdsBody(const uint8_t* body, size_t length, sAdtsConfig& config)
{
  dash2hls::EsdsContents esds;
  if (length < esds.FixedSize() || !esds.Parse(body, length)) return false;
  const dash2hls::AudioSpecificConfig& asc = esds.audioConfig;
  if (!asc.valid || !esds.hasDecoderConfig) return false;
  uint8_t frequencyIndex = asc.adtsFrequencyIndex();
  if (asc.audioObjectType < 1 || asc.audioObjectType > 4) return false;
  if (frequencyIndex > 12) return false;
  if (asc.channelConfiguration < 1 || asc.channelConfiguration > 7) return false;
  // Object types 1 to 4 become 0 to 3, which is all the header's two bits can hold.
  config.profile = uint8_t(asc.audioObjectType - 1);
  config.frequencyIndex = frequencyIndex;
  config.channels = asc.channelConfiguration;
  return true;
}

}  // namespace

void writeAdtsHeader(uint8_t* out, uint32_t frameLength, const sAdtsConfig& config)
{
  out[0] = 0xFF;
  out[1] = 0xF1;
  out[2] = uint8_t(((config.profile & 3) << 6) | ((config.frequencyIndex & 0xF) << 2) | ((config.channels >> 2) & 1));
  // The 13-bit length is split into 2, 8 and 3 bits over bytes 3 to 5: for 307 they hold 0, 38 and
  // 3, making byte 5 0x7F. Higher bits are dropped, so callers must keep to kAdtsMaxFrameLength.
  out[3] = uint8_t(((config.channels & 3) << 6) | ((frameLength >> 11) & 3));
  out[4] = uint8_t((frameLength >> 3) & 0xFF);
  out[5] = uint8_t(((frameLength & 7) << 5) | 0x1F);
  out[6] = 0xFC;
}

bool adtsConfigFromSampleDescription(const uint8_t* payload, size_t length, sAdtsConfig& config)
{
  // Entry count, then the first entry: size, format, then its body.
  if (!payload || length < 16 || word(payload) == 0) return false;
  const uint8_t* entry = payload + 4;
  size_t entrySize = word(entry);
  // The minimum of 36 bytes keeps the version bytes read below inside the entry.
  if (entrySize < 8 + kAudioEntryFixed || entrySize > length - 4) return false;
  if (memcmp(entry + 4, "mp4a", 4) != 0 && memcmp(entry + 4, "enca", 4) != 0) return false;
  const uint8_t* body = entry + 8;
  size_t bodySize = entrySize - 8;
  uint16_t soundVersion = uint16_t((body[kSoundVersionAt] << 8) | body[kSoundVersionAt + 1]);
  // Child boxes start at 28, 44 or 64; a start past the entry's end skips the loop and gives
  // false.
  size_t at = kAudioEntryFixed + (soundVersion == 1 ? 16 : soundVersion == 2 ? 36 : 0);
  while (at + 8 <= bodySize) {
    size_t boxSize = word(body + at);
    // A size of 0 would keep the walk on the same box for ever.
    if (boxSize < 8 || boxSize > bodySize - at) return false;
    if (memcmp(body + at + 4, "esds", 4) == 0) return configFromEsdsBody(body + at + 8, boxSize - 8, config);
    at += boxSize;
  }
  return false;
}
