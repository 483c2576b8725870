// Opens arbitrary bytes as fragmented MP4 audio and, when that succeeds, reads the ADTS stream to
// its end and seeks to offsets taken from the input. Checks what the reader promises: reads give
// -1 or 1..length bytes, the read position stays within the frames, and the frames are a chain
// of ADTS headers whose lengths add up to the frame buffer.
#include "fuzz/fuzz_support.h"
#include "streaming/bassfc/Mp4AdtsReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Bounds the work of one input: an index may point every reference at the same segment.
constexpr int kMaxReads = 4096;

void checkFrames(const Mp4AdtsReader& reader)
{
  const std::vector<uint8_t>& frames = reader.frames();
  fuzz_check(reader.readPosition() <= frames.size());
  size_t at = 0;
  while (at < frames.size()) {
    fuzz_check(frames.size() - at >= kAdtsHeaderSize);
    fuzz_check(frames[at] == 0xFF && (frames[at + 1] & 0xF6) == 0xF0);
    const uint32_t length = (uint32_t(frames[at + 3] & 3) << 11) | (uint32_t(frames[at + 4]) << 3) | (frames[at + 5] >> 5);
    fuzz_check(length >= kAdtsHeaderSize && length <= frames.size() - at);
    at += length;
  }
}

uint64_t wordAt(const uint8_t* data, size_t size, size_t at)
{
  uint64_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | (at + i < size ? data[at + i] : 0);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  isobmff::MemorySource source(data, size);
  Mp4AdtsReader reader;
  if (!reader.open(&source)) {
    fuzz_check(reader.segmentCount() == 0 && reader.frames().empty());
    return 0;
  }
  fuzz_check(reader.segmentNumber() == 0);
  checkFrames(reader);
  std::vector<uint8_t> block(4099);
  int reads = 0;
  for (long got = 0; reads < kMaxReads && got != -1; ++reads) {
    got = reader.read(block.data(), uint32_t(block.size()));
    fuzz_check(got == -1 || (got > 0 && size_t(got) <= block.size()));
    checkFrames(reader);
  }
  // Seeks to offsets from the input's tail, the start and past the estimated length.
  const uint64_t offsets[] = {wordAt(data, size, size - 4), 0, reader.lengthEstimate() + 16000, wordAt(data, size, size / 2)};
  for (uint64_t offset : offsets) {
    fuzz_check(reader.seek(offset));
    checkFrames(reader);
    long got = reader.read(block.data(), uint32_t(block.size()));
    fuzz_check(got == -1 || (got > 0 && size_t(got) <= block.size()));
  }
  return 0;
}
