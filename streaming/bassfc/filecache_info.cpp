/*
 * Converts the cache's info record between bytes and struct, and does the piece arithmetic for the
 * downloader. fc_pieces_of gives the piece count, fc_next_range picks a run of missing pieces and
 * fc_range_bytes turns that run into the byte bounds of an HTTP range. No state is kept here, so a
 * caller that shares its map between threads holds the lock itself, as getNextPiecesRange does.
 */
#include "streaming/bassfc/filecache_info.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t readLe32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t value)
{
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint32_t fc_pieces_of(uint32_t size)
{
  // The sum is made in 64 bits because a size near the 32-bit limit would wrap. 65536 gives 1
  // piece, 65537 gives 2.
  return static_cast<uint32_t>((static_cast<uint64_t>(size) + 65535) / 65536);
}

bool fc_parse_info(const uint8_t* data, size_t length, sFileCacheInfo& info)
{
  if (data == nullptr || length < 8200) return false;
  info.complete = readLe32(data) != 0;
  info.size = readLe32(data + 4);
  std::memcpy(info.map.data(), data + 8, info.map.size());
  return true;
}

std::array<uint8_t, 8200> fc_serialize_info(const sFileCacheInfo& info)
{
  std::array<uint8_t, 8200> out{};
  writeLe32(out.data(), info.complete ? 1 : 0);
  writeLe32(out.data() + 4, info.size);
  std::memcpy(out.data() + 8, info.map.data(), info.map.size());
  return out;
}

uint32_t fc_bytes_present(const sFileCacheInfo& info, uint32_t size, uint32_t fullSize)
{
  const uint32_t pieces = std::min<uint32_t>(fc_pieces_of(size), 65536);
  uint32_t present = 0;
  for (uint32_t i = 0; i < pieces; ++i)
    if (info.piece(i)) ++present;
  if (present == pieces) return fullSize;
  // Fits 32 bits: with one piece missing at most 65535 are present, which makes 4294901760.
  return present * 65536u;
}

bool fc_next_range(const std::bitset<65536>& map, uint32_t piecesCount, uint32_t filePos, uint32_t& start,
                   uint32_t& count)
{
  // bitset::test throws for an index past its 65536 bits.
  piecesCount = std::min<uint32_t>(piecesCount, 65536);
  uint32_t i = filePos / 65536;
  while (i < piecesCount && map.test(i)) ++i;
  // A reader at the very end has no piece of its own: the search goes round.
  if (i >= piecesCount) {
    i = 0;
    while (i < piecesCount && map.test(i)) ++i;
  }
  if (i >= piecesCount) return false;
  uint32_t run = 1;
  while (i + run < piecesCount && !map.test(i + run)) ++run;
  start = i;
  count = run;
  return true;
}

uint32_t fc_range_bytes(uint32_t start, uint32_t count, uint32_t piecesCount, uint32_t fileSize, uint32_t& first,
                        uint32_t& last)
{
  first = start * 65536u;
  // With 10 pieces, start 2 and count 3 give bytes 131072 to 327679, 196608 in all. With 6 pieces
  // the same run goes on to fileSize - 1.
  if (static_cast<uint64_t>(start) + count + 1 < piecesCount) {
    last = (start + count) * 65536u - 1;
    return count * 65536u;
  }
  last = fileSize - 1;
  return fileSize - first;
}
