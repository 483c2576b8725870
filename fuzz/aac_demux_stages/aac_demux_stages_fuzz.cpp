// Feeds arbitrary bytes to the demultiplexer's stages in blocks (their length drawn from the
// first input byte) and checks what the stages promise: they never hold more than they were
// given, and every fragment they accept becomes whole ADTS frames whose index entries point at
// their headers, in file order.
#include "fuzz/fuzz_support.h"
#include "streaming/Youtube/cAacDemuxStages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

size_t frameLength(const uint8_t* header) {
  return ((header[3] & 3u) << 11) | (header[4] << 3) | (header[5] >> 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  if (size == 0) return 0;
  const size_t block = data[0] == 0 ? size : size_t(data[0]) * 37;
  ++data;
  --size;

  cAacDemuxStages stages;
  std::vector<uint8_t> out;
  std::vector<AacFrameIndexEntry> entries;
  uint64_t written = 0;
  size_t fed = 0;
  while (fed < size) {
    const size_t length = std::min(block, size - fed);
    fuzz_check(stages.append(data + fed, length));
    fed += length;
    fuzz_check(stages.buffered() <= fed);
    if (stages.stage() == cAacDemuxStages::eStageIndex) {
      const int indexed = stages.parseIndex();
      if (indexed < 0) return 0;
      if (indexed == 0) continue;
      fuzz_check(stages.stage() == cAacDemuxStages::eStageFrames);
    }
    int extracted;
    while ((extracted = stages.extractFragment(written, out, entries)) == 1) {
      fuzz_check(!entries.empty() || out.empty());
      size_t at = 0;
      for (const AacFrameIndexEntry& entry : entries) {
        fuzz_check(entry.offset == written + at);
        fuzz_check(at + 7 <= out.size());
        fuzz_check(out[at] == 0xFF && (out[at + 1] & 0xF6) == 0xF0);
        const size_t frame = frameLength(out.data() + at);
        fuzz_check(frame > 7);
        at += frame;
      }
      fuzz_check(at == out.size());
      written += out.size();
      stages.dropFragment();
      fuzz_check(stages.buffered() <= fed);
    }
    if (extracted < 0) return 0;
  }
  return 0;
}
