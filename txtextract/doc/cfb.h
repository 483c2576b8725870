// The compound file that holds a Word 97-2003 document: a small file system of sectors, an
// allocation table (reached through a double-indirect table in large files), a mini stream
// for small streams and a directory tree of named streams. Read in place through small seeks.
// Every walk is bounded, since damaged files are common: a sector number outside the file, or
// a chain or tree that comes back to a sector or entry it has passed, makes the walk fail.
// One reader serves the library's Word export and the program's Word converter alike.
#pragma once

#include "txtextract/frame/table_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CFB_END_OF_CHAIN = 0xFFFFFFFE;
constexpr uint32_t CFB_NO_STREAM = 0xFFFFFFFF;
// A stream this size or larger is read to the end of its chain: the reader does not clip it.
constexpr uint64_t CFB_UNLIMITED_SIZE = 1ull << 32;

struct cfb_file;

// An opened directory entry and its read position.
struct cfb_stream {
  std::string name;  // the low byte of each UTF-16 unit of the stored name
  uint16_t nameLength = 0;
  uint8_t type = 0;
  uint8_t colour = 0;
  uint32_t left = CFB_NO_STREAM;
  uint32_t right = CFB_NO_STREAM;
  uint32_t child = CFB_NO_STREAM;
  uint32_t startSector = CFB_END_OF_CHAIN;
  uint64_t size = 0;

  cfb_file* file = nullptr;
  bool inMiniStream = false;
  uint32_t unitSize = 0;
  uint32_t unitShift = 0;
  uint64_t position = 0;
  // The unit that holds `position`, its index in the chain and the offset within it;
  // CFB_END_OF_CHAIN once the chain has ended.
  uint32_t unit = CFB_END_OF_CHAIN;
  uint64_t unitIndex = 0;
  uint32_t offsetInUnit = 0;
};

struct cfb_file {
  cTableFile file;
  uint64_t fileSize = 0;

  uint16_t minorVersion = 0;
  uint16_t majorVersion = 0;
  uint16_t byteOrder = 0;
  uint16_t sectorShift = 0;
  uint16_t miniSectorShift = 0;
  uint32_t directorySectorCount = 0;
  uint32_t fatSectorCount = 0;
  uint32_t firstDirectorySector = CFB_END_OF_CHAIN;
  uint32_t transactionSignature = 0;
  uint32_t miniStreamCutoff = 0;
  uint32_t firstMiniFatSector = CFB_END_OF_CHAIN;
  uint32_t miniFatSectorCount = 0;
  uint32_t firstDifatSector = CFB_END_OF_CHAIN;
  uint32_t difatSectorCount = 0;
  uint32_t difat[109] = {};  // the first allocation-table sector numbers, kept from the header

  uint32_t sectorSize = 0;
  uint32_t miniSectorSize = 0;
  // Sectors that begin inside the file: every sector number read must be below it.
  uint32_t sectorCount = 0;
  // Length of the directory chain, checked once when the file is opened.
  uint32_t directoryChainLength = 0;
  // Mini sectors that the mini stream's chain holds: every mini sector number must be below it.
  uint32_t miniSectorCount = 0;

  cfb_stream root;
  bool rootRead = false;

  // The allocation-table sector used last, held in memory: reading on through a stream then
  // costs one table read per 128 (or 1024) sectors instead of a seek away and back for each.
  uint32_t cachedFatIndex = CFB_NO_STREAM;
  bool cachedFatValid = false;
  std::vector<uint32_t> cachedFat;
};

// Opens a Windows-1251 device path and checks its header; a rule it breaks is written to the
// standard output. Also checks the directory chain and the mini stream's chain.
bool cfb_open(cfb_file& file, const char* source);
void cfb_close(cfb_file& file);

// The stream of that name in the root storage ("Root Entry" is the root itself), positioned at
// 0; false when it is missing, damaged, or its chain leaves the file or loops.
bool cfb_find_stream(cfb_file& file, cfb_stream& stream, const std::string& name);

// Bytes read from the position on: fewer than `count` at the stream's size or its chain's end.
size_t cfb_read(cfb_stream& stream, void* buffer, size_t count);
// Places the stream at `offset` from its start (origin 0), its position (1) or its end (2).
void cfb_seek(cfb_stream& stream, int64_t offset, int origin);
uint64_t cfb_tell(const cfb_stream& stream);

// The sector after `sector` in its chain: a sector number, CFB_END_OF_CHAIN, or any other value
// (anything at or above the file's sector count) for a broken chain.
uint32_t cfb_next_sector(cfb_file& file, uint32_t sector);
// The same within the mini stream, through the mini allocation table.
uint32_t cfb_next_mini_sector(cfb_file& file, uint32_t miniSector);
// The number of units of the chain from `start` (mini sectors with `mini`); false when a number
// lies outside the file (or the mini stream), or the chain comes back to a unit it passed.
bool cfb_chain_length(cfb_file& file, uint32_t start, bool mini, uint64_t& length);

// Directory entry `entry`, validated; false when it is damaged or lies beyond the directory.
bool cfb_read_entry(cfb_file& file, cfb_stream& stream, uint32_t entry);
// The root entry, read once and kept.
bool cfb_root_entry(cfb_file& file, cfb_stream& stream);
