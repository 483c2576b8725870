/*
 * Builds WAV headers in memory and parses WAV files with byte-wise little-endian helpers, so
 * neither the host's byte order nor struct padding matters. The reader loads the whole file, walks
 * its chunks in order and stops at the first data chunk, which must follow a fmt chunk that
 * wav_format_supported accepts. That check also guards the reader's arithmetic, since it rules out
 * a zero block alignment.
 */
#include "platform/audio/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value)
{
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

uint32_t get16(const uint8_t* p)
{
  return p[0] | (p[1] << 8);
}

uint32_t get32(const uint8_t* p)
{
  return get16(p) | (get16(p + 2) << 16);
}

}  // namespace

std::vector<uint8_t> wav_header(const WAVEFORMATEX& format, uint32_t dataBytes)
{
  std::vector<uint8_t> out;
  out.reserve(44);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF length leaves out the first 8 bytes of the file: 44 - 8 = 36, so 1000 data bytes give
  // 1036.
  put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, WAVE_FORMAT_PCM);
  put16(out, format.nChannels);
  put32(out, format.nSamplesPerSec);
  put32(out, format.nAvgBytesPerSec);
  put16(out, format.nBlockAlign);
  put16(out, format.wBitsPerSample);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, dataBytes);
  return out;
}

bool wav_read_file(const std::string& path, sWavData& out)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    const size_t declared = get32(chunk + 4);
    const size_t available = bytes.size() - at - 8;
    // A chunk that claims more than the file holds is cut to what is left; the loop condition
    // keeps the subtraction above from going below zero.
    const size_t size = declared < available ? declared : available;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      out.format.wFormatTag = static_cast<WORD>(get16(chunk + 8));
      out.format.nChannels = static_cast<WORD>(get16(chunk + 10));
      out.format.nSamplesPerSec = get32(chunk + 12);
      out.format.nAvgBytesPerSec = get32(chunk + 16);
      out.format.nBlockAlign = static_cast<WORD>(get16(chunk + 20));
      out.format.wBitsPerSample = static_cast<WORD>(get16(chunk + 22));
      out.format.cbSize = 0;
      haveFormat = wav_format_supported(out.format);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat)
        return false;
      // Only whole frames are kept: with 4-byte frames, 1002 bytes become 1000.
      const size_t whole = size - size % out.format.nBlockAlign;
      out.pcm.assign(chunk + 8, chunk + 8 + whole);
      return true;
    }
    // Chunks start at even offsets, so an odd body is followed by a pad byte: 5 bytes advance by 8
    // + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return false;
}

WAVEFORMATEX wav_pcm16_format(uint32_t rate, uint16_t channels)
{
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  // 44100 Hz stereo gives a 4-byte block and 176400 bytes per second.
  format.nBlockAlign = static_cast<WORD>(channels * 2);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  format.wBitsPerSample = 16;
  return format;
}

bool wav_format_supported(const WAVEFORMATEX& format)
{
  return format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16 && format.nChannels >= 1 &&
         format.nChannels <= 8 && format.nSamplesPerSec >= 1000 && format.nSamplesPerSec <= 384000 &&
         format.nBlockAlign == format.nChannels * 2 && format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}
