// Reads arbitrary bytes as a cache info record and checks what the cache relies on: records
// shorter than 8200 bytes are refused; a record reads back as written; the bytes present never
// exceed the stored size; the next range starts at a missing piece, stays inside the file and
// expects exactly its own bytes.
#include "fuzz/fuzz_support.h"
#include "streaming/bassfc/filecache_info.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  sFileCacheInfo info;
  const bool parsed = fc_parse_info(data, size, info);
  fuzz_check(parsed == (size >= 8200));
  if (!parsed) return 0;

  const auto raw = fc_serialize_info(info);
  fuzz_check(std::memcmp(raw.data() + 4, data + 4, 8196) == 0);
  sFileCacheInfo again;
  fuzz_check(fc_parse_info(raw.data(), raw.size(), again) && again.complete == info.complete &&
             again.size == info.size && again.map == info.map);

  const uint32_t pieces = fc_pieces_of(info.size);
  fuzz_check(pieces <= 65536);
  const uint32_t present = fc_bytes_present(info, info.size, info.size);
  fuzz_check(present <= info.size);

  std::bitset<65536> map;
  for (uint32_t i = 0; i < 65536; ++i) map[i] = info.piece(i);
  // A reader position taken from the bytes behind the record, when there are any.
  uint32_t position = 0;
  if (size >= 8204) std::memcpy(&position, data + 8200, 4);
  position = static_cast<uint32_t>(position % (uint64_t(info.size) + 1));
  uint32_t start = 0;
  uint32_t count = 0;
  if (fc_next_range(map, pieces, position, start, count)) {
    fuzz_check(start < pieces && count >= 1 && start + count <= pieces);
    for (uint32_t i = start; i < start + count; ++i) fuzz_check(!map.test(i));
    uint32_t first = 0;
    uint32_t last = 0;
    const uint32_t expected = fc_range_bytes(start, count, pieces, info.size, first, last);
    fuzz_check(first <= last && last < info.size && expected == last - first + 1);
  } else {
    fuzz_check(present == info.size);
  }
  return 0;
}
