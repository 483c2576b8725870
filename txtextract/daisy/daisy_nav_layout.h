// The binary navigation file of a DAISY book: a 512-byte header followed by one 1020-byte record
// per audio clip in playing order, nothing else. Integers are 32-bit little-endian; texts are
// zero-terminated inside fixed fields, cut to the field less one byte, zero after the terminator.
// txtextract writes the file and the DAISY reader loads it whole, so both take the layout here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int32_t DAISY_NAV_VERSION = 5;
constexpr size_t DAISY_NAV_HEADER_BYTES = 512;
constexpr size_t DAISY_NAV_RECORD_BYTES = 1020;

// Link pairs: 0..5 heading levels 1..6, 6 pages, 7 groups.
constexpr int DAISY_NAV_LEVELS = 8;
constexpr int DAISY_NAV_HEADING_LEVELS = 6;
constexpr int DAISY_NAV_PAGE_LEVEL = 6;
constexpr int DAISY_NAV_GROUP_LEVEL = 7;

// The most records whose file size (512 + 1020 x count) still fits in 32 bits.
constexpr uint32_t DAISY_NAV_MAX_RECORDS = 4210751;

struct DaisyNavHeader {
  int32_t version = DAISY_NAV_VERSION;
  int32_t audio_fragment_count = 0;
  int32_t max_depth = 0;  // deepest heading level present, 0..6
  int32_t has_pages = 0;
  int32_t has_groups = 0;
  int32_t total_ms = 0;   // sum of every record's end - begin
  char title[128] = {};   // UTF-8
  char author[128] = {};  // UTF-8
  char charset[32] = {};  // as the source names it
};

// Record indexes (0-based) of the nearest records before and after that start a level; -1 none.
struct DaisyNavLink {
  int32_t prev = -1;
  int32_t next = -1;
};

// One audio clip, initialised as the file's readers expect of a record no navigation point
// touches. The reserved words are not kept: they are constant in the file.
struct DaisyNavRecord {
  char file[256] = {};  // the audio file's device path
  int32_t clip_begin_ms = -1;
  int32_t clip_end_ms = -1;
  DaisyNavLink links[DAISY_NAV_LEVELS];
  int32_t offset_ms = 0;    // milliseconds of all earlier records
  uint32_t level_mask = 0;  // bit k: a point of link pair k starts here
  int32_t class_index = 0;  // DAISY 3 class of the point that starts here, 0 none
  int32_t page = 0;         // page number that starts here, 0 none
  char label[500] = {};     // UTF-8 text of the point that starts here
};

// Whether a navigation file of `count` records stays within 32 bits.
constexpr bool daisy_nav_count_fits(uint64_t count) { return count <= DAISY_NAV_MAX_RECORDS; }

// Fills a fixed text field: at most size - 1 bytes of `text`, then zeros to the end.
template <size_t N>
inline void daisy_nav_set_text(char (&field)[N], std::string_view text)
{
  const size_t length = text.size() < N ? text.size() : N - 1;
  // An empty view may hold no pointer at all, which memcpy must not be given.
  if (length != 0) std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, N - length);
}

namespace daisy_nav_detail {

inline void putWord(uint8_t* out, size_t offset, int32_t value)
{
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t getWord(const uint8_t* in, size_t offset)
{
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

template <size_t N>
inline void putText(uint8_t* out, size_t offset, const char (&field)[N])
{
  std::memcpy(out + offset, field, N);
}

// The stored text is trusted only up to its field less one byte, so a damaged file still gives
// terminated texts.
template <size_t N>
inline void getText(const uint8_t* in, size_t offset, char (&field)[N])
{
  std::memcpy(field, in + offset, N - 1);
  field[N - 1] = '\0';
}

}  // namespace daisy_nav_detail

// Writes the header's 512 bytes.
inline void daisy_nav_encode_header(const DaisyNavHeader& header, uint8_t* out)
{
  using namespace daisy_nav_detail;
  std::memset(out, 0, DAISY_NAV_HEADER_BYTES);
  putWord(out, 0, header.version);
  putWord(out, 4, header.audio_fragment_count);
  putWord(out, 8, header.max_depth);
  putWord(out, 12, header.has_pages);
  putWord(out, 16, header.has_groups);
  putWord(out, 20, header.total_ms);
  putText(out, 24, header.title);
  putText(out, 152, header.author);
  putText(out, 280, header.charset);
}

// Writes one record's 1020 bytes.
inline void daisy_nav_encode_record(const DaisyNavRecord& record, uint8_t* out)
{
  using namespace daisy_nav_detail;
  std::memset(out, 0, DAISY_NAV_RECORD_BYTES);
  putText(out, 0, record.file);
  putWord(out, 256, record.clip_begin_ms);
  putWord(out, 260, record.clip_end_ms);
  for (int k = 0; k < DAISY_NAV_LEVELS; ++k) {
    putWord(out, 264 + 8 * k, record.links[k].prev);
    putWord(out, 268 + 8 * k, record.links[k].next);
  }
  for (int i = 0; i < 12; ++i) putWord(out, 328 + 4 * i, -1);
  putWord(out, 376, record.offset_ms);
  putWord(out, 380, static_cast<int32_t>(record.level_mask));
  putWord(out, 384, record.class_index);
  putWord(out, 516, record.page);
  putText(out, 520, record.label);
}

// Reads a header from 512 bytes.
inline void daisy_nav_decode_header(const uint8_t* in, DaisyNavHeader& header)
{
  using namespace daisy_nav_detail;
  header.version = getWord(in, 0);
  header.audio_fragment_count = getWord(in, 4);
  header.max_depth = getWord(in, 8);
  header.has_pages = getWord(in, 12);
  header.has_groups = getWord(in, 16);
  header.total_ms = getWord(in, 20);
  getText(in, 24, header.title);
  getText(in, 152, header.author);
  getText(in, 280, header.charset);
}

// Reads a record from 1020 bytes.
inline void daisy_nav_decode_record(const uint8_t* in, DaisyNavRecord& record)
{
  using namespace daisy_nav_detail;
  getText(in, 0, record.file);
  record.clip_begin_ms = getWord(in, 256);
  record.clip_end_ms = getWord(in, 260);
  for (int k = 0; k < DAISY_NAV_LEVELS; ++k) {
    record.links[k].prev = getWord(in, 264 + 8 * k);
    record.links[k].next = getWord(in, 268 + 8 * k);
  }
  record.offset_ms = getWord(in, 376);
  record.level_mask = static_cast<uint32_t>(getWord(in, 380));
  record.class_index = getWord(in, 384);
  record.page = getWord(in, 516);
  getText(in, 520, record.label);
}
