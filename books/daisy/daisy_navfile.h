// The DAISY reader's side of a book's navigation file (".b2") and its parameter file (".pr2"):
// both lie on the user's medium beside the book, so every field is checked before the reader
// navigates by it. A file that fails a check is treated as missing and converted again.
#pragma once

#include "books/daisy/daisy_navigation.h"
#include "txtextract/daisy/daisy_nav_layout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t DAISY_PARAMS_BYTES = 400;

// The parameter file: what the entry file looked like when the navigation file was made.
struct sDaisyNavParams {
  uint64_t sourceWriteTime = 0;  // system file time of the entry file
  uint32_t sourceSize = 0;       // low 32 bits of its size
  uint32_t navSize = 0;          // low 32 bits of the navigation file's size; never checked
};

enum eDaisyNavCheck : int {
  eDaisyNavOk = 0,
  eDaisyNavShort,        // fewer than the header's 512 bytes
  eDaisyNavVersion,      // a version other than 5
  eDaisyNavCount,        // a negative or impossible record count
  eDaisyNavSize,         // not 512 + 1020 x count bytes
  eDaisyNavHeaderField,  // heading depth outside 0..6 or a negative total
  eDaisyNavText,         // a text field without its terminator
  eDaisyNavLink,         // a link outside -1 .. count - 1
  eDaisyNavAudioPath,    // an audio file outside the book's folder
};

// The log word of a check result.
const char* daisy_nav_check_name(int check);

// The 400 bytes of a parameter file; a missing tail reads as zero.
sDaisyNavParams daisy_params_decode(const uint8_t* data, size_t size);
// Writes the 400 bytes of a parameter file (the reserved bytes zero).
void daisy_params_encode(const sDaisyNavParams& params, uint8_t (&out)[DAISY_PARAMS_BYTES]);

// Checks and decodes the 512 header bytes of a file of `fileSize` bytes.
int daisy_nav_check_header(const uint8_t* data, uint64_t fileSize, DaisyNavHeader& header);
// Checks and decodes one record's 1020 bytes of a file of `count` records.
int daisy_nav_check_record(const uint8_t* data, int32_t count, DaisyNavRecord& record);

// Checks and decodes a whole navigation file held in memory. On eDaisyNavOk `header` and
// `records` hold it; otherwise `records` is empty and `header` is all zero.
int daisy_nav_parse(const uint8_t* data, size_t size, DaisyNavHeader& header,
                    std::vector<DaisyNavRecord>& records);

// Whether every record's audio file lies inside the book's folder (Windows-1251 device path):
// the folder, "/", then a relative path without ".." components or drive colons. The
// converter writes nothing else, so any other path comes from a file made elsewhere.
bool daisy_nav_audio_within(const std::vector<DaisyNavRecord>& records, const std::string& bookFolder);

// The texts of one loaded book's records, in blocks that never move, so that the records can
// point into them. The file gives every record a 256-byte path and a 500-byte label field;
// here a path is kept once for the run of records that name it (a book's clips come file
// after file) and a label once, and an empty one takes no room.
class cDaisyNavTexts {
public:
  cDaisyNavTexts() = default;
  cDaisyNavTexts(const cDaisyNavTexts&) = delete;
  cDaisyNavTexts& operator=(const cDaisyNavTexts&) = delete;

  // An audio path: the one kept for the record before when it names the same file.
  const char* path(std::string_view text);
  // A label; "" for an empty one.
  const char* label(std::string_view text);
  // Frees every text: no record may point into the store any more.
  void clear();
  // The bytes of the blocks held.
  size_t bytes() const { return m_bytes; }

private:
  const char* store(std::string_view text);

  static constexpr size_t kBlockBytes = 16 * 1024;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_next = nullptr;
  size_t m_left = 0;
  size_t m_bytes = 0;
  const char* m_lastPath = nullptr;
};

// Whether every record's audio file lies inside the book's folder (the reader's records).
bool daisy_nav_audio_within(const std::vector<sDaisyClipRecord>& records, const std::string& bookFolder);

// Gives the system back the memory a conversion freed: its parse of a large book leaves
// the allocator holding many megabytes of small freed blocks, which the program would
// otherwise keep for the rest of its run.
void daisy_release_freed_memory();

// Reads a parameter file through the file layer: 1 read (a missing or empty file reads as all
// zero), 0 when it exists but cannot be read.
int daisy_params_read(const std::string& path, sDaisyNavParams& params);
// Writes a parameter file (opened or created); false when it cannot be opened or written.
bool daisy_params_write(const std::string& path, const sDaisyNavParams& params);

// Reads and checks a navigation file: eDaisyNavOk with header and records, eDaisyNavShort also
// when it cannot be opened or read, else the failed check (logged with the path).
// The records are kept in the reader's form, their texts in `texts` (emptied first).
int daisy_nav_read(const std::string& path, DaisyNavHeader& header, std::vector<sDaisyClipRecord>& records,
                   cDaisyNavTexts& texts);
