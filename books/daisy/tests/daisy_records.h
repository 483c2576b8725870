// Small DAISY navigation records made by hand for the navigation tests: clips of given lengths
// in one or more audio files, with the navigation points that start at given records, and the
// links a correct navigation file gives them.
#pragma once

#include "txtextract/daisy/daisy_nav_layout.h"

#include <cstdio>
#include <string>
#include <vector>

namespace daisy_test {

struct sClipLayout {
  int lengthMs = 1000;
  std::string file = "/USB Disk/book/a.mp3";
  uint32_t levelMask = 0;  // bit k: a point of link pair k starts here
  int gapMs = 0;           // silence before this clip in its file
  int page = 0;
};

struct sBook {
  DaisyNavHeader header;
  std::vector<DaisyNavRecord> records;
};

inline sBook makeBook(const std::vector<sClipLayout>& clips, int maxDepth = 0)
{
  sBook book;
  int32_t offset = 0;
  std::string lastFile;
  int32_t fileTime = 0;
  for (const sClipLayout& layout : clips) {
    DaisyNavRecord record;
    if (layout.file != lastFile) fileTime = 0;
    lastFile = layout.file;
    daisy_nav_set_text(record.file, layout.file);
    record.clip_begin_ms = fileTime + layout.gapMs;
    record.clip_end_ms = record.clip_begin_ms + layout.lengthMs;
    fileTime = record.clip_end_ms;
    record.offset_ms = offset;
    offset += layout.lengthMs;
    record.level_mask = layout.levelMask;
    record.page = layout.page;
    if (layout.levelMask != 0) {
      char label[32];
      std::snprintf(label, sizeof label, "Point %zu", book.records.size());
      daisy_nav_set_text(record.label, label);
    }
    book.records.push_back(record);
  }
  const auto count = static_cast<int32_t>(book.records.size());
  for (int pair = 0; pair < DAISY_NAV_LEVELS; ++pair) {
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t j = i - 1; j >= 0; --j) {
        if (book.records[j].level_mask & (1u << pair)) {
          book.records[i].links[pair].prev = j;
          break;
        }
      }
      for (int32_t j = i + 1; j < count; ++j) {
        if (book.records[j].level_mask & (1u << pair)) {
          book.records[i].links[pair].next = j;
          break;
        }
      }
    }
  }
  book.header.audio_fragment_count = count;
  book.header.total_ms = offset;
  book.header.max_depth = maxDepth;
  for (const DaisyNavRecord& record : book.records) {
    if (record.level_mask & (1u << DAISY_NAV_PAGE_LEVEL)) book.header.has_pages = 1;
    if (record.level_mask & (1u << DAISY_NAV_GROUP_LEVEL)) book.header.has_groups = 1;
  }
  return book;
}

// The bytes of the navigation file of a book.
inline std::string navBytes(const sBook& book)
{
  std::string bytes(DAISY_NAV_HEADER_BYTES + DAISY_NAV_RECORD_BYTES * book.records.size(), '\0');
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  daisy_nav_encode_header(book.header, out);
  for (size_t i = 0; i < book.records.size(); ++i)
    daisy_nav_encode_record(book.records[i], out + DAISY_NAV_HEADER_BYTES + i * DAISY_NAV_RECORD_BYTES);
  return bytes;
}

constexpr uint32_t kH1 = 1u << 0;
constexpr uint32_t kH2 = 1u << 1;
constexpr uint32_t kPage = 1u << DAISY_NAV_PAGE_LEVEL;
constexpr uint32_t kGroup = 1u << DAISY_NAV_GROUP_LEVEL;

}  // namespace daisy_test
