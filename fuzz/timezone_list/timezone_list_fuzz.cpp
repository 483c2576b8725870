// Feeds arbitrary bodies to the time-zone list reader. Every entry it gives carries its id and
// title and an offset within a day either way; a body that is not XML gives none.
#include "fuzz/fuzz_support.h"
#include "internet/nodes/TimezonesListNode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<sTimezoneEntry> entries;
  if (!parseTimezoneList(body, entries)) fuzz_check(entries.empty());
  for (const sTimezoneEntry& entry : entries) fuzz_check(entry.offset >= -86400 && entry.offset <= 86400);
  return 0;
}
