// RIFF/WAVE files of 16-bit PCM: the header the capture back end writes and the reader that
// feeds recording from a file. Lengths in a file are checked against the data actually there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

// The canonical 44-byte header of a PCM WAV holding `dataBytes` bytes of `format`.
std::vector<uint8_t> wav_header(const WAVEFORMATEX& format, uint32_t dataBytes);

// A decoded WAV file: its format and its PCM bytes.
struct sWavData {
  WAVEFORMATEX format{};
  std::vector<uint8_t> pcm;
};

// Reads a 16-bit PCM WAV file; false when it cannot be read or is not one. A data chunk that
// declares more bytes than the file holds gives what is there.
bool wav_read_file(const std::string& path, sWavData& out);

// A 16-bit PCM format of `rate` and `channels`, its derived fields filled.
WAVEFORMATEX wav_pcm16_format(uint32_t rate, uint16_t channels);

// True for the formats the devices play and record: 16-bit PCM, 1..8 channels, 1000..384000 Hz,
// with consistent block alignment and byte rate.
bool wav_format_supported(const WAVEFORMATEX& format);
