// Runs a whole segment through Demux with every programme followed and with programme 1, and
// checks what the callers rely on: the loop ends at the end of input or without sync, and what
// is written is payload of the segment, so never more than the segment's size.
#include "fuzz/fuzz_support.h"
#include "streaming/MyBassFilters/Demux.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void runOnce(const uint8_t* data, size_t size, uint16_t programme) {
  FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (input == nullptr) return;
  char* written = nullptr;
  size_t writtenSize = 0;
  FILE* output = open_memstream(&written, &writtenSize);
  fuzz_check(output != nullptr);
  int status;
  {
    Demux demux(input, programme, output);
    status = demux.Do();
  }
  std::fclose(input);
  std::fclose(output);
  fuzz_check(status == TSDemux::AVCONTEXT_IO_ERROR || status == TSDemux::AVCONTEXT_TS_NOSYNC);
  fuzz_check(writtenSize <= size);
  std::free(written);
}

}  // namespace

// Demux prints its diagnostics; run libFuzzer with -close_fd_mask=3 to keep them out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen wants a buffer
  runOnce(data, size, 0);
  runOnce(data, size, 1);
  return 0;
}
