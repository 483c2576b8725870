/*
 * Recognises the tags before and after MPEG audio by their marker bytes and records where each
 * starts, how long it is and which version it has. The finders for range tags first make sure the
 * range can hold the fixed part, then read it, compare the marker and work out the start from size
 * fields in the file. Those sizes are added up in 64 bits and checked against the range before
 * they are narrowed to 32. A match is returned as a new object that the caller must delete. The
 * LAME finder instead takes an exact offset and reads its fields in sequence.
 */
#include "radio/mpainfo/CTag.h"

#include "radio/mpainfo/CMPAException.h"
#include "radio/mpainfo/CMPAStream.h"

#include <cstring>
#include <string>

namespace {

// Least significant byte first: 20 01 00 00 (hex) gives 0x120, which is 288. The casts come before
// the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t readLE32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Each byte carries seven bits and its top bit is masked off: 00 00 02 01 gives 2 * 128 + 1 = 257.
// The largest result is below 2^28, so adding header and footer sizes cannot overflow.
uint32_t readSynchsafe(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0] & 0x7F) << 21 | static_cast<uint32_t>(p[1] & 0x7F) << 14 |
         static_cast<uint32_t>(p[2] & 0x7F) << 7 | static_cast<uint32_t>(p[3] & 0x7F);
}

// The bytes at offset as text (a copy: the stream's pointer lives only until its next read).
std::string readText(CMPAStream* stream, uint32_t offset, uint32_t count)
{
  const uint8_t* bytes = stream->ReadBytes(count, offset, false);
  return std::string(reinterpret_cast<const char*>(bytes), count);
}

// A number written as text ("3.05", "3.99r"): the leading digits and dot, as a float.
float textNumber(const std::string& text)
{
  std::string digits;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') break;
    digits += c;
  }
  // A lone dot or no digits counts as version 0. Further dots may get through the loop; stof stops
  // at the second one, and a text it cannot read at all ends in the catch below.
  if (digits.empty() || digits == ".") return 0.0f;
  try {
    return std::stof(digits);
  } catch (...) {
    return 0.0f;
  }
}

// Whether [offset, offset + size) lies inside [begin, end); sizes come from the file.
bool inside(uint64_t offset, uint64_t size, uint32_t begin, uint32_t end)
{
  // The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10
  // and pass the test.
  return offset >= begin && offset + size <= end;
}

}  // namespace

CTag::CTag(CMPAStream* stream, const char* name, bool atEnd, uint32_t offset, uint32_t size)
    : m_stream(stream), m_offset(offset), m_size(size), m_atEnd(atEnd), m_name(name)
{
}

CTag::~CTag() = default;

CID3V1Tag* CID3V1Tag::FindTag(CMPAStream* stream, uint32_t begin, uint32_t end)
{
  // The order is checked first, since the unsigned difference would wrap to a huge number if end
  // lay before begin.
  if (end < begin || end - begin < 128) return nullptr;
  uint32_t offset = end - 128;
  const uint8_t* bytes = stream->ReadBytes(128, offset, false, true);
  if (std::memcmp(bytes, "TAG", 3) != 0) return nullptr;
  auto* tag = new CID3V1Tag(stream, "ID3", true, offset, 128);
  // A zero byte followed by a nonzero one at the end of the comment field marks version 1.1, which
  // keeps a track number there.
  tag->m_version = bytes[125] == 0 && bytes[126] != 0 ? 1.1f : 1.0f;
  return tag;
}

CID3V2Tag* CID3V2Tag::FindTag(CMPAStream* stream, bool atEnd, uint32_t begin, uint32_t end)
{
  if (end < begin || end - begin < 10) return nullptr;
  uint32_t offset = atEnd ? end - 10 : begin;
  const uint8_t* bytes = stream->ReadBytes(10, offset, false, atEnd);
  if (std::memcmp(bytes, atEnd ? "3DI" : "ID3", 3) != 0) return nullptr;
  const float version = 2.0f + bytes[3] * 0.1f + bytes[4] * 0.01f;
  // The stored size leaves out the 10-byte header, and also the 10-byte footer announced by flag
  // 0x10. A footer ending at 1000 with a stored size of 200 gives 220 bytes, so the tag starts at
  // 780.
  uint64_t size = static_cast<uint64_t>(readSynchsafe(bytes + 6)) + 10;
  if ((bytes[5] & 0x10) != 0) size += 10;
  // Without this test the subtraction for start would wrap below zero.
  if (atEnd && size > static_cast<uint64_t>(offset) + 10) return nullptr;
  const uint64_t start = atEnd ? static_cast<uint64_t>(offset) + 10 - size : offset;
  if (!inside(start, size, begin, end)) return nullptr;
  auto* tag = new CID3V2Tag(stream, "ID3", atEnd, static_cast<uint32_t>(start), static_cast<uint32_t>(size));
  tag->m_version = version;
  return tag;
}

CAPETag* CAPETag::FindTag(CMPAStream* stream, bool atEnd, uint32_t begin, uint32_t end)
{
  if (end < begin || end - begin < 32) return nullptr;
  uint32_t offset = atEnd ? end - 32 : begin;
  const uint8_t* bytes = stream->ReadBytes(32, offset, false, atEnd);
  if (std::memcmp(bytes, "APETAGEX", 8) != 0) return nullptr;
  const float version = static_cast<float>(readLE32(bytes + 8)) / 1000.0f;
  uint64_t size = readLE32(bytes + 12);
  const uint32_t flags = readLE32(bytes + 20);
  // The stored size leaves out a second 32-byte block, announced by the top flag bit; version 1.0
  // ignores that bit. With end 1000, a stored size of 100 and the bit set in version 2.0, the tag
  // has 132 bytes and starts at 868.
  if ((flags & 0x80000000u) != 0 && version > 1.0f) size += 32;
  // The size counts the footer (or header) just read; less is no tag and no progress.
  if (size < 32) return nullptr;
  if (atEnd && size > static_cast<uint64_t>(offset) + 32) return nullptr;
  const uint64_t start = atEnd ? static_cast<uint64_t>(offset) + 32 - size : offset;
  if (!inside(start, size, begin, end)) return nullptr;
  auto* tag = new CAPETag(stream, "APE", atEnd, static_cast<uint32_t>(start), static_cast<uint32_t>(size));
  tag->m_version = version;
  return tag;
}

CLyrics3Tag* CLyrics3Tag::FindTag(CMPAStream* stream, uint32_t begin, uint32_t end)
{
  if (end < begin || end - begin < 15) return nullptr;
  const uint32_t footer = end - 9;
  const std::string marker = readText(stream, footer, 9);
  if (marker == "LYRICS200") {
    const uint32_t digitsOffset = footer - 6;
    const std::string digits = readText(stream, digitsOffset, 6);
    uint64_t lyrics = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return nullptr;
      lyrics = lyrics * 10 + static_cast<uint64_t>(c - '0');
    }
    // The six digits count neither themselves nor the 9-byte marker, hence the 15. With end 1000
    // and digits "000200", the digits stand at 985, the tag starts at 785 and its size is 215.
    const uint64_t size = lyrics + 15;
    if (lyrics > digitsOffset) return nullptr;
    const uint64_t start = digitsOffset - lyrics;
    if (!inside(start, size, begin, end)) return nullptr;
    auto* tag = new CLyrics3Tag(stream, "Lyrics3", true, static_cast<uint32_t>(start), static_cast<uint32_t>(size));
    tag->m_version = 2.0f;
    return tag;
  }
  if (marker != "LYRICSEND") return nullptr;
  // Version 1 has no size: its begin marker lies at most 5100 bytes before the footer.
  const uint32_t from = footer - begin > 5100 ? footer - 5100 : begin;
  const std::string block = readText(stream, from, footer - from);
  const size_t found = block.find("LYRICSBEGIN");
  if (found == std::string::npos) throw CMPAException(CMPAException::eCorruptLyricsTag, stream->GetFilename());
  // The find result is relative to the block, so the block's own offset is added. The tag then
  // runs from the begin marker through the footer.
  const uint32_t start = from + static_cast<uint32_t>(found);
  auto* tag = new CLyrics3Tag(stream, "Lyrics3", true, start, end - start);
  tag->m_version = 1.0f;
  return tag;
}

CMusicMatchTag* CMusicMatchTag::FindTag(CMPAStream* stream, uint32_t begin, uint32_t end)
{
  // The 68 bytes are a 20-byte offset table followed by a 48-byte footer.
  if (end < begin || end - begin < 68) return nullptr;
  const uint32_t footer = end - 48;
  if (readText(stream, footer, 32) != "Brava Software Inc.             ") return nullptr;
  const float version = textNumber(readText(stream, end - 16, 4));
  uint32_t at = end - 68;
  const uint8_t* offsets = stream->ReadBytes(16, at, false, true);
  const uint32_t imageExtension = readLE32(offsets);
  const uint32_t versionInfo = readLE32(offsets + 12);
  // Only the distance between these two offsets is used; a reversed pair would wrap when
  // subtracted below.
  if (versionInfo < imageExtension) return nullptr;

  uint32_t extension = 0;
  // Above version 3.0 the length of one part varies, so each candidate is tried until the 8-byte
  // marker stands where that length would put it. The comparison with footer comes first to keep
  // the subtraction from wrapping.
  if (version > 3.0f) {
    for (uint32_t candidate : {7936u, 8004u, 8132u}) {
      const uint64_t marker = static_cast<uint64_t>(candidate) + 276;
      if (marker > footer || footer - marker < begin) continue;
      if (readText(stream, static_cast<uint32_t>(footer - marker), 8) == "18273645") {
        extension = candidate;
        break;
      }
    }
    if (extension == 0) return nullptr;
  } else {
    extension = 7868;
  }
  uint64_t size = static_cast<uint64_t>(versionInfo - imageExtension) + extension + 324;
  // Passing this also guarantees that start is not before begin.
  if (size > end - begin) return nullptr;
  uint64_t start = end - size;
  // An optional 256-byte header stands before the data when its marker is there.
  if (start >= static_cast<uint64_t>(begin) + 256 &&
      readText(stream, static_cast<uint32_t>(start - 256), 8) == "18273645") {
    // Start and size change together, so the tag still ends at end.
    start -= 256;
    size += 256;
  }
  auto* tag = new CMusicMatchTag(stream, "MM", true, static_cast<uint32_t>(start), static_cast<uint32_t>(size));
  tag->m_version = version;
  return tag;
}

CLAMETag::CLAMETag(CMPAStream* stream, uint32_t offset) : CTag(stream, "LAME", false, offset) {}

CLAMETag::~CLAMETag() = default;

CLAMETag* CLAMETag::FindTag(CMPAStream* stream, uint32_t offset)
{
  if (readText(stream, offset, 4) != "LAME") return nullptr;
  auto* tag = new CLAMETag(stream, offset);
  // Later reads can throw when the data is cut short, and the tag is still a raw pointer, so the
  // handler deletes it before passing the exception on.
  try {
    const std::string versionText = readText(stream, offset + 4, 5);
    // Four characters turn "3.100" into 3.10, so this value cannot decide which version is older;
    // the separate major and minor numbers do. Without a dot both stay 0 and the tag counts as
    // old.
    tag->m_version = textNumber(versionText.substr(0, 4));
    // "3.100" is newer than "3.90": the minor number is compared as a whole number.
    const size_t dot = versionText.find('.');
    int major = 0;
    int minor = 0;
    if (dot != std::string::npos) {
      major = static_cast<int>(textNumber(versionText.substr(0, dot)));
      for (size_t i = dot + 1; i < versionText.size() && versionText[i] >= '0' && versionText[i] <= '9'; ++i)
        minor = minor * 10 + (versionText[i] - '0');
    }
    tag->m_oldVersion = major < 3 || (major == 3 && minor < 90);
    if (tag->m_oldVersion) {
      tag->m_encoder = readText(stream, offset, 20);
      tag->m_size = 20;
      return tag;
    }
    tag->m_encoder = readText(stream, offset, 9);
    // "LAME3.90." loses its final dot, while "LAME3.100" needs all nine characters.
    if (tag->m_encoder[8] == '.') tag->m_encoder.resize(8);
    uint32_t at = offset + 9;
    const uint8_t revisionMethod = stream->ReadBytes(1, at, true)[0];
    tag->m_tagRevision = revisionMethod >> 4;
    tag->m_vbrMethod = revisionMethod & 0x0F;
    tag->m_lowpassFrequency = stream->ReadBytes(1, at, true)[0] * 100u;
    // Two single-byte reads have moved at to offset + 11; the skip leads to the bit rate at offset
    // + 20. The size therefore becomes 21, counting up to and including that byte.
    at += 9;
    tag->m_bitrate = stream->ReadBytes(1, at, true)[0];
    tag->m_size = at - offset;
  } catch (...) {
    delete tag;
    throw;
  }
  return tag;
}
