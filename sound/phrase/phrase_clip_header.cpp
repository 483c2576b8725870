/*
 * Finds where the MPEG audio of a clip begins: a frame sync passes at offset 0, otherwise the
 * ten-byte ID3 header is checked field by field and its tag is skipped.
 */
#include "sound/phrase/phrase_clip_header.h"

namespace {

constexpr size_t kId3HeaderSize = 10;
constexpr uint8_t kId3ExtendedHeader = 0x40;

}  // namespace

const char* phrase_clip_audio_offset(const uint8_t* data, size_t length, size_t* audioOffset)
{
  *audioOffset = 0;
  if (length >= 2 && data[0] == 0xFF && data[1] >= 0xE0)
    return nullptr;
  if (length < kId3HeaderSize || data[0] != 'I' || data[1] != 'D' || data[2] != '3' ||
      data[3] != 4 || data[4] != 0)
    return "MSGID_NO_ID3V2_TAG";
  size_t tagSize = 0;
  for (size_t i = 6; i < kId3HeaderSize; ++i) {
    if (data[i] >= 0x80)
      return "MSGID_NO_ID3V2_TAG";
    // Each byte carries seven bits: 0, 0, 1, 3 gives (1 << 7) | 3 = 131.
    tagSize = (tagSize << 7) | data[i];
  }
  const uint8_t flags = data[5];
  if ((flags & ~kId3ExtendedHeader) != 0)
    return "MSGID_BAD_ID3V2_FLAGS";
  if (flags == kId3ExtendedHeader)
    return "MSGID_ID3V2_EXTENDED_NOT_IMPLEMENTED";
  if (length < kId3HeaderSize + tagSize)
    return "UNEXPECTED_END_OF_DATA";
  *audioOffset = kId3HeaderSize + tagSize;
  return nullptr;
}
