// A zip container with one entry that inflates far beyond any real document part (a deflate
// bomb, as a damaged or hostile file found on a card can be): the entry is one block of text
// packed once and repeated, so that hundreds of mebibytes of inflated text cost a few hundred
// kilobytes of archive and no time to make. The other entries are stored as given. Sizes stay
// below 4 GiB (no zip64); the recorded sizes and checksum are the true ones.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace inflating_zip {

inline void put(std::string& out, uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A raw deflate piece: flushed to a byte boundary so that pieces can follow, or finished.
inline std::string deflatePiece(const std::string& data, bool last)
{
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

inline uint32_t crcOf(const std::string& data)
{
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Writes `stored` entries, then `bombName` as `head`, `blockCount` copies of `block` and
// `tail`, deflated; false on a write failure.
inline bool write(const std::string& hostPath, const std::vector<std::pair<std::string, std::string>>& stored,
                  const std::string& bombName, const std::string& head, const std::string& block,
                  uint32_t blockCount, const std::string& tail)
{
  struct sEntry {
    std::string name;
    uint32_t crc;
    uint64_t packed;
    uint64_t size;
    uint16_t method;
    uint64_t offset;
  };
  const auto header = [](const sEntry& entry, bool central) {
    std::string out;
    put(out, central ? 0x02014b50 : 0x04034b50, 4);
    if (central) put(out, 20, 2);
    put(out, 20, 2);
    put(out, 0, 2);
    put(out, entry.method, 2);
    put(out, 0, 4);
    put(out, entry.crc, 4);
    put(out, entry.packed, 4);
    put(out, entry.size, 4);
    put(out, entry.name.size(), 2);
    put(out, 0, 2);
    if (central) {
      put(out, 0, 2);
      put(out, 0, 2);
      put(out, 0, 2);
      put(out, 0, 4);
      put(out, entry.offset, 4);
    }
    return out + entry.name;
  };

  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  std::vector<sEntry> entries;
  uint64_t at = 0;
  for (const auto& [name, data] : stored) {
    entries.push_back({name, crcOf(data), data.size(), data.size(), 0, at});
    const std::string local = header(entries.back(), false);
    out << local << data;
    at += local.size() + data.size();
  }

  const std::string headPiece = deflatePiece(head, false);
  const std::string blockPiece = deflatePiece(block, false);
  const std::string tailPiece = deflatePiece(tail, true);
  uLong crc = crcOf(head);
  const uLong blockCrc = crcOf(block);
  for (uint32_t i = 0; i < blockCount; ++i) crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
  crc = crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size()));
  const uint64_t packed = headPiece.size() + uint64_t{blockCount} * blockPiece.size() + tailPiece.size();
  const uint64_t size = head.size() + uint64_t{blockCount} * block.size() + tail.size();
  entries.push_back({bombName, static_cast<uint32_t>(crc), packed, size, 8, at});
  const std::string local = header(entries.back(), false);
  out << local << headPiece;
  for (uint32_t i = 0; i < blockCount; ++i) out << blockPiece;
  out << tailPiece;
  at += local.size() + packed;

  std::string directory;
  for (const sEntry& entry : entries) directory += header(entry, true);
  std::string end;
  put(end, 0x06054b50, 4);
  put(end, 0, 4);
  put(end, entries.size(), 2);
  put(end, entries.size(), 2);
  put(end, directory.size(), 4);
  put(end, at, 4);
  put(end, 0, 2);
  out << directory << end;
  return static_cast<bool>(out.flush());
}

}  // namespace inflating_zip
