// Runs the MP4 filter's worker over arbitrary bytes and checks what it promises: it ends with a
// worker result the state map knows, the output file holds exactly the bytes it counted, those
// bytes are a chain of ADTS frames whose lengths the index records give in order, and reading
// through the pass-through filter from any start time yields the output from a record's start;
// a plain MP4 is passed through as it came.
#include "fuzz/fuzz_support.h"
#include "streaming/MyBassFilters/MyBassFilteIsobmff.h"
#include "streaming/MyBassFilters/MyBassFilterNull.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "testsupport/cTempDeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const wchar_t kOutput[] = L"/Internal Card/RUNTIME/TMP/fuzz.aac";

const cTempDeviceRoot& deviceRoot()
{
  static const cTempDeviceRoot root;
  static const bool prepared = [] {
    root.makeDir("/Internal Card/RUNTIME/TMP");
    return true;
  }();
  (void)prepared;
  return root;
}

void checkFrames(const std::string& output, MyBassFilteIsobmff& mp4)
{
  size_t at = 0;
  size_t record = 0;
  AdsIf2::IndexRecord entry{};
  while (at < output.size()) {
    fuzz_check(output.size() - at >= kAdtsHeaderSize);
    const auto* frame = reinterpret_cast<const uint8_t*>(output.data() + at);
    fuzz_check(frame[0] == 0xFF && (frame[1] & 0xF6) == 0xF0);
    const uint32_t length = (uint32_t(frame[3] & 3) << 11) | (uint32_t(frame[4]) << 3) | (frame[5] >> 5);
    fuzz_check(length >= kAdtsHeaderSize && length <= output.size() - at);
    fuzz_check(mp4.index_record(record++, &entry));
    fuzz_check(entry.offset == at && entry.length == length);
    at += length;
  }
  fuzz_check(record == mp4.index_count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const cTempDeviceRoot& root = deviceRoot();
  cMemoryFilter source(std::vector<unsigned char>(data, data + size));
  MyBassFilteIsobmff mp4;
  mp4.set_parent(&source);
  mp4.set_output_file(kOutput);
  MyBassFilterNull null;
  null.set_parent(&mp4);
  fuzz_check(null.open_downloader() == eStateOpened);
  const int state = mp4.wait_downloader(INFINITE);
  fuzz_check(state == eStateSucceeded || state == eStateBadInputData || state == eStateIoError ||
             state == eStateLowMemory);

  const std::string output = root.readFile("/Internal Card/RUNTIME/TMP/fuzz.aac");
  if (mp4.passes_through()) {
    // A plain MP4 reaches the decoder unchanged: nothing written, nothing indexed.
    fuzz_check(state == eStateSucceeded && output.empty() && mp4.index_count() == 0);
    fuzz_check(null.length_provider() == size && null.output_file().empty());
    std::string passed;
    char chunk[700];
    int64_t read;
    while ((read = null.read_provider(chunk, sizeof chunk, 0)) > 0) passed.append(chunk, size_t(read));
    fuzz_check(passed == std::string(reinterpret_cast<const char*>(data), size));
    null.close_downloader();
    null.delete_tmp_files();
    return 0;
  }
  fuzz_check(output.size() == mp4.bytes_written());
  fuzz_check(mp4.length_provider() == output.size());
  checkFrames(output, mp4);

  // A start time from the input's last bytes, within or past the indexed time.
  uint32_t startMs = 0;
  for (size_t i = size > 2 ? size - 2 : 0; i < size; ++i) startMs = startMs << 8 | data[i];
  null.set_start_time(startMs);
  std::string played;
  char buffer[700];
  int64_t got;
  while ((got = null.read_provider(buffer, sizeof buffer, 0)) > 0) played.append(buffer, size_t(got));
  if (null.prebuffered()) {
    fuzz_check(mp4.base_offset() <= output.size());
    fuzz_check(played == output.substr(mp4.base_offset()));
  }
  null.close_downloader();
  null.delete_tmp_files();
  return 0;
}
