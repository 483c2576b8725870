// The WAV files of a recording and their conversion to the FLAC body of the recognition request.
#include "app/log/sdlog.h"
#include "app/win32any/io_path.h"
#include "internet/speech/speech_codecs.h"
#include "internet/speech/speech_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// How far into a file the "data" tag is looked for.
constexpr size_t kDataSearchBytes = 81920;
constexpr uint32_t kFramesPerRead = 20480;

// Writes the lowest byte first: 16000 (0x3E80) in four bytes becomes 80 3E 00 00. `bytes` must not
// pass 4, since shifting a 32-bit value by 32 is undefined.
void putLe(uint8_t* out, uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The top byte is made unsigned before its shift, because a value of 128 or more would reach the
// sign bit of an int.
uint32_t le32(const uint8_t* bytes)
{
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t le16(const uint8_t* bytes)
{
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

FILE* openDevice(const std::string& devicePath, const char* mode)
{
  std::string hostPath;
  return io_host_path(devicePath, hostPath) ? std::fopen(hostPath.c_str(), mode) : nullptr;
}

struct sFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using cFile = std::unique_ptr<FILE, sFileCloser>;

// Carries the function table because the encoder can only be deleted through it. This also frees
// the encoder on the early returns of wavToFlac.
struct sEncoderDeleter {
  const sSpeechFlacApi* flac;
  void operator()(FLAC__StreamEncoder* encoder) const { flac->encoderDelete(encoder); }
};

}  // namespace

int writeWavFile(const std::string& path, int sampleRate, int bits, int channels, const void* samples,
                 uint32_t byteCount)
{
  cFile file(openDevice(path, "wb"));
  if (!file) return -1;
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own first eight bytes: 44 - 8 = 36, plus the samples. wavToFlac
  // works out the frame count from this field.
  putLe(header + 4, byteCount + 36, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLe(header + 16, 16, 4);
  putLe(header + 20, 1, 2);
  putLe(header + 22, static_cast<uint32_t>(channels), 2);
  putLe(header + 24, static_cast<uint32_t>(sampleRate), 4);
  putLe(header + 28, static_cast<uint32_t>(sampleRate * channels * bits / 8), 4);
  putLe(header + 32, static_cast<uint32_t>(channels * bits / 8), 2);
  putLe(header + 34, static_cast<uint32_t>(bits), 2);
  std::memcpy(header + 36, "data", 4);
  putLe(header + 40, byteCount, 4);
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return -1;
  if (byteCount > 0 && std::fwrite(samples, 1, byteCount, file.get()) != byteCount) return -1;
  // Closed by hand, since buffered data may reach the disk only now and a failure must be
  // reported. release() keeps the deleter from closing the file twice.
  return std::fclose(file.release()) == 0 ? 0 : -1;
}

// Reads fixed offsets and checks nothing, so the caller must supply at least 36 bytes and judge
// the values itself.
sWavHeader* readWavHeader(const uint8_t* bytes)
{
  auto* header = new sWavHeader;
  header->riffId = le32(bytes);
  header->riffSize = le32(bytes + 4);
  header->waveId = le32(bytes + 8);
  header->formatId = le32(bytes + 12);
  header->formatSize = le32(bytes + 16);
  header->formatTag = le16(bytes + 20);
  header->channels = le16(bytes + 22);
  header->sampleRate = le32(bytes + 24);
  header->byteRate = le32(bytes + 28);
  header->blockAlign = le16(bytes + 32);
  header->bitsPerSample = le16(bytes + 34);
  return header;
}

// `bytes` keeps its old contents when the file cannot be opened, and holds the part read so far
// after a read error. An empty file counts as success.
bool ReadAudioFile(const std::string& path, std::vector<uint8_t>& bytes)
{
  cFile file(openDevice(path, "rb"));
  if (!file) return false;
  bytes.clear();
  uint8_t block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) bytes.insert(bytes.end(), block, block + got);
  return std::ferror(file.get()) == 0;
}

int wavToFlac(const std::string& wavPath, const std::string& flacPath, int& outSampleRate)
{
  if (wavPath.empty() || flacPath.empty()) return -1;
  std::string flacHost;
  if (!io_host_path(flacPath, flacHost)) return -1;
  // Removed before the WAV file is even opened, so a failure there does not leave the FLAC of an
  // earlier recording behind.
  std::remove(flacHost.c_str());
  cFile wav(openDevice(wavPath, "rb"));
  if (!wav) return -1;

  std::vector<uint8_t> start(kDataSearchBytes);
  start.resize(std::fread(start.data(), 1, start.size(), wav.get()));
  static const uint8_t kData[] = {'d', 'a', 't', 'a'};
  const auto found = std::search(start.begin(), start.end(), std::begin(kData), std::end(kData));
  if (found == start.end() || start.size() < 36) return -1;
  const auto dataOffset = static_cast<uint32_t>(found - start.begin());
  // The eight bytes are the tag and the four-byte size after it; the samples follow.
  if (std::fseek(wav.get(), static_cast<long>(dataOffset) + 8, SEEK_SET) != 0) return -1;

  const std::unique_ptr<sWavHeader> header(readWavHeader(start.data()));
  const unsigned channels = header->channels;
  const unsigned bits = header->bitsPerSample;
  // Only the sizes the widening below reads; another header would be taken byte by byte into
  // a FLAC stream that claims a different depth.
  if (channels == 0 || (bits != 8 && bits != 16) || header->riffSize < dataOffset) return -1;
  const unsigned frameBytes = channels * bits / 8;
  // With 160000 bytes of 16-bit mono samples the RIFF size is 160036 and the tag sits at 36, so
  // (160036 - 36) / 2 gives 80000 frames. The check above keeps the subtraction from wrapping and
  // the divisor from being zero.
  uint32_t framesLeft = (header->riffSize - dataOffset) / frameBytes;

  const sSpeechFlacApi* flac = speech_flac_api();
  if (!flac) return -1;
  std::unique_ptr<FLAC__StreamEncoder, sEncoderDeleter> encoder(flac->encoderNew(), sEncoderDeleter{flac});
  if (!encoder) return -1;
  // The encoder takes its settings only before initFile. The total is an estimate, so a file that
  // turns out shorter can still be encoded.
  bool ok = flac->setVerify(encoder.get(), true) && flac->setCompressionLevel(encoder.get(), 5) &&
            flac->setChannels(encoder.get(), channels) && flac->setBitsPerSample(encoder.get(), bits) &&
            flac->setSampleRate(encoder.get(), header->sampleRate) &&
            flac->setTotalSamplesEstimate(encoder.get(), framesLeft);
  if (!ok || flac->initFile(encoder.get(), flacHost.c_str(), nullptr, nullptr) !=
                 FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    sdlog_error("wavToFlac: cannot start the encoder for %s", flacPath.c_str());
    return -1;
  }

  std::vector<uint8_t> bytes(static_cast<size_t>(kFramesPerRead) * frameBytes);
  std::vector<FLAC__int32> wide(static_cast<size_t>(kFramesPerRead) * channels);
  while (framesLeft > 0 && ok) {
    // 80000 frames take four rounds: three of 20480 and one of 18560.
    const uint32_t want = std::min(framesLeft, kFramesPerRead);
    const size_t frames = std::fread(bytes.data(), frameBytes, want, wav.get());
    // A file shorter than its header says: what was read is all there is.
    if (frames == 0) break;
    const size_t samples = frames * channels;
    for (size_t i = 0; i < samples; ++i) {
      // The encoder wants each sample in a signed 32-bit integer. Going through int16_t keeps the
      // sign: the bytes FF FF become -1, not 65535. An 8-bit sample of 128 becomes 0.
      if (bits == 16)
        wide[i] = static_cast<int16_t>(le16(&bytes[2 * i]));
      else
        wide[i] = static_cast<int>(bytes[i]) - 128;  // 8-bit WAV samples are unsigned
    }
    ok = flac->processInterleaved(encoder.get(), wide.data(), static_cast<uint32_t>(frames));
    framesLeft -= static_cast<uint32_t>(frames);
  }
  // Called after a failed round too, since finish flushes the encoder and closes its file. Its own
  // failure also fails the conversion.
  if (!flac->finish(encoder.get())) ok = false;
  if (!ok) {
    sdlog_error("wavToFlac: encoding %s failed", wavPath.c_str());
    return -1;
  }
  outSampleRate = static_cast<int>(header->sampleRate);
  return 0;
}
