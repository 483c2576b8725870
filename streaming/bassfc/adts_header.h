// The 7-byte ADTS header written before every AAC sample repacked from MP4, and the header
// fields a track's sample description gives.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kAdtsHeaderSize = 7;
// The 13-bit frame length field bounds a frame, header included.
inline constexpr uint32_t kAdtsMaxFrameLength = 0x1FFF;

struct sAdtsConfig {
  uint8_t profile = 1;         // MPEG-4 audio object type - 1 (1: AAC LC)
  uint8_t frequencyIndex = 4;  // 4: 44100 Hz
  uint8_t channels = 2;        // channel configuration
};

// The header of a frame of `frameLength` bytes (header included): no CRC, buffer fullness 0x7FF
// (variable rate), one raw data block.
void writeAdtsHeader(uint8_t* out, uint32_t frameLength, const sAdtsConfig& config);

// The fields of the AudioSpecificConfig in the first sample entry ("mp4a" or "enca" with its
// "esds") of an "stsd" payload (the bytes after version and flags). False when there is none,
// or when it describes audio that ADTS cannot carry (object types above 4, explicit
// frequencies outside the table, channels given by a program config element).
bool adtsConfigFromSampleDescription(const uint8_t* payload, size_t length, sAdtsConfig& config);
