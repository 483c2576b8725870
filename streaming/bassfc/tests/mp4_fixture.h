// Hand-made fragmented MP4 audio files for the repacking tests: a head (ftyp, moov with its
// movie header and an optional sample description, sidx) and one moof/mdat pair per segment,
// with sample bytes that tell segment, sample and position apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mp4_fixture {

inline std::string be16(uint32_t v)
{
  return {char(v >> 8), char(v)};
}

inline std::string be32(uint32_t v)
{
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string box(const char* type, const std::string& body)
{
  return be32(uint32_t(body.size() + 8)) + std::string(type, 4) + body;
}

inline std::string fullBox(const char* type, uint8_t version, uint32_t flags, const std::string& body)
{
  return box(type, be32((uint32_t(version) << 24) | (flags & 0xFFFFFF)) + body);
}

// The byte at position i of sample k of segment s.
inline uint8_t sampleByte(int s, int k, size_t i)
{
  return uint8_t(s * 61 + k * 7 + i);
}

struct sSegment {
  std::vector<uint32_t> sizes;
  uint32_t duration = 0;       // subsegment duration in the index's timescale
  uint32_t runFlags = 0x000201;  // 0x100 duration, 0x200 size; 0x001 data offset
  bool withRun = true;
  uint32_t mediaShortBy = 0;  // media data this many bytes shorter than the samples
};

struct sFile {
  uint32_t movieTimescale = 44100;
  uint32_t movieDuration = 441000;
  int movieHeaders = 1;
  uint32_t indexTimescale = 44100;
  bool withIndex = true;
  uint32_t referenceTypeBit = 0;  // or-ed into every reference's first word
  std::string sampleDescription;  // an "stsd" box placed in moov/trak/mdia/minf/stbl, or empty
  std::vector<sSegment> segments;
};

inline std::string movieHeader(uint32_t timescale, uint32_t duration)
{
  std::string body = be32(0) + be32(0) + be32(timescale) + be32(duration) + be32(0x00010000) + be32(0x01000000);
  body += std::string(8, '\0');
  for (int i = 0; i < 9; ++i) body += be32(i % 4 == 0 ? 0x00010000 : 0);
  body += std::string(24, '\0') + be32(2);
  return fullBox("mvhd", 0, 0, body);
}

// An "stsd" with one "mp4a" entry whose esds holds the AudioSpecificConfig bytes.
inline std::string sampleDescription(const std::string& asc, uint16_t channels, uint32_t rate)
{
  std::string decoderSpecific = "\x05" + std::string(1, char(asc.size())) + asc;
  std::string decoderConfig = std::string("\x40\x15", 2) + std::string(3, '\0') + be32(128000) + be32(128000) +
                              decoderSpecific;
  std::string es = be16(1) + std::string(1, '\0') + "\x04" + std::string(1, char(decoderConfig.size())) +
                   decoderConfig + std::string("\x06\x01\x02", 3);
  std::string esds = fullBox("esds", 0, 0, "\x03" + std::string(1, char(es.size())) + es);
  std::string entry = std::string(6, '\0') + be16(1) + std::string(8, '\0') + be16(channels) + be16(16) +
                      be16(0) + be16(0) + be32(rate << 16) + esds;
  return fullBox("stsd", 0, 0, be32(1) + box("mp4a", entry));
}

inline std::string segmentBytes(int s, const sSegment& segment)
{
  std::string run = be32(uint32_t(segment.sizes.size()));
  if (segment.runFlags & 0x000001) run += be32(0);
  for (uint32_t size : segment.sizes) {
    if (segment.runFlags & 0x000100) run += be32(1024);
    if (segment.runFlags & 0x000200) run += be32(size);
    if (segment.runFlags & 0x000400) run += be32(0);
    if (segment.runFlags & 0x000800) run += be32(0);
  }
  std::string traf = fullBox("tfhd", 0, 0x020000, be32(1));
  if (segment.withRun) traf += fullBox("trun", 0, segment.runFlags, run);
  std::string moof = box("moof", fullBox("mfhd", 0, 0, be32(uint32_t(s + 1))) + box("traf", traf));
  std::string media;
  for (size_t k = 0; k < segment.sizes.size(); ++k)
    for (size_t i = 0; i < segment.sizes[k]; ++i) media += char(sampleByte(s, int(k), i));
  media.resize(media.size() - std::min<size_t>(media.size(), segment.mediaShortBy));
  return moof + box("mdat", media);
}

inline std::string makeFile(const sFile& file)
{
  std::string out = box("ftyp", std::string("dash") + be32(0) + "iso6mp41");
  std::string moov;
  for (int i = 0; i < file.movieHeaders; ++i) moov += movieHeader(file.movieTimescale, file.movieDuration);
  if (!file.sampleDescription.empty())
    moov += box("trak", box("mdia", box("minf", box("stbl", file.sampleDescription))));
  out += box("moov", moov);
  std::vector<std::string> segments;
  for (size_t s = 0; s < file.segments.size(); ++s) segments.push_back(segmentBytes(int(s), file.segments[s]));
  if (file.withIndex) {
    std::string index = be32(1) + be32(file.indexTimescale) + be32(0) + be32(0) + be32(uint32_t(segments.size()));
    for (size_t s = 0; s < segments.size(); ++s)
      index += be32(uint32_t(segments[s].size()) | file.referenceTypeBit) + be32(file.segments[s].duration) +
               be32(0x90000000);
    out += fullBox("sidx", 0, 0, index);
  }
  for (const std::string& segment : segments) out += segment;
  return out;
}

// A segment of `count` samples of `size` bytes.
inline sSegment uniformSegment(size_t count, uint32_t size, uint32_t duration)
{
  sSegment segment;
  segment.sizes.assign(count, size);
  segment.duration = duration;
  return segment;
}

}  // namespace mp4_fixture
