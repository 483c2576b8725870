// The ".cache.info" record of the download cache: 8200 bytes, little-endian: complete word,
// file size, then a bit map of 65536 pieces of 64 KiB (bit i%8 of byte i/8).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

struct sFileCacheInfo {
  bool complete = false;
  uint32_t size = 0;
  std::array<uint8_t, 8192> map{};

  bool piece(uint32_t index) const { return index < 65536 && (map[index >> 3] >> (index & 7)) & 1; }
  void setPiece(uint32_t index)
  {
    if (index < 65536) map[index >> 3] = static_cast<uint8_t>(map[index >> 3] | (1u << (index & 7)));
  }
};

// Pieces a resource of `size` bytes has: size / 65536 rounded up.
uint32_t fc_pieces_of(uint32_t size);

// Reads a record from the first 8200 bytes; false when fewer are given. Any complete word but
// 0 reads as complete.
bool fc_parse_info(const uint8_t* data, size_t length, sFileCacheInfo& info);

// The 8200 bytes of a record.
std::array<uint8_t, 8200> fc_serialize_info(const sFileCacheInfo& info);

// Bytes present of a resource of `size` bytes: present pieces among its first ones times
// 65536, or `fullSize` when all of them are present (0 pieces: all present).
uint32_t fc_bytes_present(const sFileCacheInfo& info, uint32_t size, uint32_t fullSize);

// The next run of missing pieces: the first missing piece from the reader's piece on (from
// piece 0 when none is missing there) and the missing pieces that follow it. False when every
// piece is present.
bool fc_next_range(const std::bitset<65536>& map, uint32_t piecesCount, uint32_t filePos, uint32_t& start,
                   uint32_t& count);

// The bytes to request for a run: whole pieces, except that a run reaching the piece before the
// last, or the last, goes on to the end of the file. Returns the expected byte count.
uint32_t fc_range_bytes(uint32_t start, uint32_t count, uint32_t piecesCount, uint32_t fileSize, uint32_t& first,
                        uint32_t& last);
