// Little-endian fields of the compound file and the Word document inside it.
#pragma once

#include <cstdint>

inline uint16_t cfb_le16(const unsigned char* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

inline uint32_t cfb_le32(const unsigned char* bytes)
{
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline uint64_t cfb_le64(const unsigned char* bytes)
{
  return static_cast<uint64_t>(cfb_le32(bytes)) | static_cast<uint64_t>(cfb_le32(bytes + 4)) << 32;
}
