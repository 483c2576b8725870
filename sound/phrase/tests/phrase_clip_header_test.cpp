// The clip check before joining: where the audio of a clip begins, and the error name of each
// header the phrase refuses.
#include "sound/phrase/phrase_clip_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a header with the size bytes exactly as given, followed by tagBytes zeros. The two are
// independent, so a case can declare a tag longer than the data it supplies.
std::vector<uint8_t> id3Header(uint8_t version, uint8_t flags, std::vector<uint8_t> size,
                               size_t tagBytes)
{
  std::vector<uint8_t> bytes = {'I', 'D', '3', version, 0, flags};
  for (uint8_t byte : size)
    bytes.push_back(byte);
  bytes.resize(bytes.size() + tagBytes, 0);
  return bytes;
}

struct ClipCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // When an error is named, the offset of the case isn't compared.
  const char* error;  // null: accepted
  size_t offset;
};

TEST(PhraseClipHeader, AcceptsFramesAndId3v24AndNamesEachRefusal)
{
  // The size bytes 1 and 3 mean 1 * 128 + 3 = 131, so with the ten header bytes the audio starts
  // at 141.
  std::vector<uint8_t> withAudio = id3Header(4, 0, {0, 0, 1, 0x03}, 131);
  withAudio.insert(withAudio.end(), {0xFF, 0xF3, 0x40, 0xC4});
  // The cases sit on the limits of the check. In the last one the header declares 128 bytes and
  // 127 follow: 137 bytes in all, where 138 are needed.
  const ClipCase cases[] = {
      {"mpeg frame sync", {0xFF, 0xF3, 0x40, 0xC4}, nullptr, 0},
      {"lowest frame sync", {0xFF, 0xE0}, nullptr, 0},
      {"id3 v2.4, syncsafe size 131", withAudio, nullptr, 141},
      {"id3 v2.4 spanning the whole clip", id3Header(4, 0, {0, 0, 0, 5}, 5), nullptr, 15},
      {"one byte 0xFF", {0xFF}, "MSGID_NO_ID3V2_TAG", 0},
      {"empty", {}, "MSGID_NO_ID3V2_TAG", 0},
      {"not a sync", {0xFF, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "MSGID_NO_ID3V2_TAG", 0},
      {"id3 v2.3", id3Header(3, 0, {0, 0, 0, 0}, 0), "MSGID_NO_ID3V2_TAG", 0},
      {"shorter than a header", {'I', 'D', '3', 4, 0, 0, 0, 0, 0}, "MSGID_NO_ID3V2_TAG", 0},
      {"size byte not syncsafe", id3Header(4, 0, {0, 0, 0x80, 0}, 0), "MSGID_NO_ID3V2_TAG", 0},
      {"extended header", id3Header(4, 0x40, {0, 0, 0, 0}, 0),
       "MSGID_ID3V2_EXTENDED_NOT_IMPLEMENTED", 0},
      {"unsynchronisation flag", id3Header(4, 0x80, {0, 0, 0, 0}, 0), "MSGID_BAD_ID3V2_FLAGS", 0},
      {"footer flag", id3Header(4, 0x10, {0, 0, 0, 0}, 0), "MSGID_BAD_ID3V2_FLAGS", 0},
      {"extended with another flag", id3Header(4, 0x50, {0, 0, 0, 0}, 0), "MSGID_BAD_ID3V2_FLAGS", 0},
      {"tag longer than the clip", id3Header(4, 0, {0, 0, 1, 0}, 127), "UNEXPECTED_END_OF_DATA", 0},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A heap copy of exactly the clip's size, so that a read past it is caught by the sanitizer.
    std::vector<uint8_t> exact(c.bytes);
    // No accepted case expects 99, so a call that left the offset unset would fail the comparison.
    size_t offset = 99;
    const char* error = phrase_clip_audio_offset(exact.data(), exact.size(), &offset);
    if (c.error) {
      ASSERT_NE(nullptr, error);
      EXPECT_STREQ(c.error, error);
    } else {
      EXPECT_EQ(nullptr, error);
      EXPECT_EQ(c.offset, offset);
    }
  }
}

}  // namespace
