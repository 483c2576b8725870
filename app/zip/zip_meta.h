// What an entry's records say about the file it makes: its attribute bits by the host that
// made the archive, and its times from the DOS date and a "UT" extra field. Times are system
// file times (100 ns units since 1601).
#pragma once

#include <cstddef>
#include <cstdint>

// The system file time of 1970-01-01 (the 1601-to-1970 offset in 100 ns units).
constexpr uint64_t ZIP_UNIX_EPOCH_FILE_TIME = 116444736000000000ull;

// Attribute bits (ZIP_ATTR_*) from the version-made-by field and the external attributes:
// DOS-like hosts keep them in the low byte, others in the Unix mode of the high word. A name
// that ends in a separator is a folder whatever the host wrote.
uint32_t zip_entry_attributes(uint32_t versionMadeBy, uint32_t externalAttributes,
                              bool nameIsFolder);

// The system file time of a DOS date and time (date in the high word), read as local time.
uint64_t zip_dos_to_file_time(uint32_t dosDateTime);

// The system file time of a Unix time (seconds since 1970, signed 32-bit).
uint64_t zip_unix_to_file_time(int32_t unixTime);

// The three times of an entry.
struct ZipTimes {
  uint64_t lastAccess;
  uint64_t creation;
  uint64_t lastWrite;
};

// Overrides `times` from the "UT" block of a local extra field: flag 1 the last-write time,
// flag 2 the last-access time, flag 4 the creation time, each a 32-bit Unix time in that
// order. Blocks are walked by their 16-bit lengths; nothing is read past a block or the field.
void zip_apply_ut_field(const uint8_t* field, size_t size, ZipTimes& times);
