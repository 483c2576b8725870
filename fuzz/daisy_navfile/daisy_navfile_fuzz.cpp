// Feeds arbitrary bytes to the DAISY reader as a navigation file (and their first 400 bytes as
// a parameter file). Broken invariants abort:
// - an accepted file whose size is not 512 + 1020 x count, or whose records do not number
//   count;
// - a refused file that leaves records or a header behind;
// - on an accepted file, a step by any unit from any record that lands outside the records,
//   a time search that finds a record outside them or an offset outside its clip, a merged
//   range that runs past the last record, or a played range that stands outside itself.
#include "books/daisy/daisy_navfile.h"
#include "books/daisy/daisy_navigation.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kStepTypes[] = {eDaisyStepBackward, eDaisyStepForward, eDaisyStepFirst, eDaisyStepRestart,
                              eDaisyStepPreviousRecord, eDaisyStepNextRecord};

void checkNavigation(const DaisyNavHeader& header, const std::vector<DaisyNavRecord>& records)
{
  const auto count = static_cast<int32_t>(records.size());
  for (int32_t index = 0; index < count; ++index) {
    for (int unit = eDaisyUnitMedia; unit <= eDaisyUnitLast; ++unit) {
      for (int type : kStepTypes) {
        const sDaisyStepTarget target = daisy_step_target(header, records.data(), count, unit, type, index);
        fuzz_check(target.index >= -1 && target.index < count);
      }
    }
    DaisyClip clip{};
    const int32_t merged = daisy_merge_range(records.data(), count, index, clip);
    fuzz_check(merged >= 0 && index + merged < count);
    for (bool ended : {false, true}) {
      const sDaisyPlayedPosition at =
          daisy_played_position(records.data(), count, index, merged, clip.beginMs + 1500, ended);
      fuzz_check(at.index >= index && at.index <= index + merged);
    }
    fuzz_check(daisy_clamp_offset(records[index], -1) <= daisy_clip_length(records[index]));
  }
  for (int64_t ms : {int64_t{-1}, int64_t{0}, int64_t{header.total_ms} / 2, int64_t{header.total_ms}}) {
    int32_t index = -1;
    uint32_t offset = 0;
    unsigned iterations = 0;
    if (daisy_find_time(records.data(), count, ms, index, offset, iterations)) {
      fuzz_check(index >= 0 && index < count);
      fuzz_check(offset == 0 || offset < daisy_clip_length(records[index]));
    }
    fuzz_check(iterations <= 40);
  }
  const int mask = daisy_unit_mask(header, false);
  for (int unit = eDaisyUnitMedia; unit <= eDaisyUnitLast; ++unit) {
    const int next = daisy_next_unit(unit, 1, mask);
    fuzz_check(next >= eDaisyUnitMedia && next <= eDaisyUnitLast);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  (void)daisy_params_decode(data, size);
  DaisyNavHeader header;
  std::vector<DaisyNavRecord> records;
  const int check = daisy_nav_parse(data, size, header, records);
  if (check != eDaisyNavOk) {
    fuzz_check(records.empty() && header.audio_fragment_count == 0);
    return 0;
  }
  fuzz_check(size == DAISY_NAV_HEADER_BYTES + DAISY_NAV_RECORD_BYTES * records.size());
  fuzz_check(static_cast<int32_t>(records.size()) == header.audio_fragment_count);
  checkNavigation(header, records);
  return 0;
}
