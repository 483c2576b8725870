// Feeds arbitrary bytes to both scan-list readers. Broken invariants abort:
// - more records than the bytes hold whole, or than the list's count;
// - an SSID length above 32, or codes outside the documented sets;
// - a sorted list that is not strongest first, or that lost or reordered equal signals.
#include "boardctl/WiFiEx/wifi_scanlist.h"
#include "boardctl/WiFiEx/wzc_security.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

void checkRecords(const std::vector<WifiScanRecord>& records)
{
  for (const WifiScanRecord& record : records) {
    check(record.ssidLength <= 32);
    check(record.privacy <= 1);
    check(record.security >= -1 && record.security <= 6);
    check(record.encryption >= -1 && record.encryption <= 3);
  }
  std::vector<WifiScanRecord> sorted = records;
  wifi_sort_scanlist(sorted);
  check(sorted.size() == records.size());
  for (size_t i = 1; i < sorted.size(); ++i) check(sorted[i - 1].rssi >= sorted[i].rssi);
  // Equal signals keep their order: the first of each RSSI in the input comes first.
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1].rssi != sorted[i].rssi) continue;
    size_t a = records.size();
    size_t b = records.size();
    for (size_t j = 0; j < records.size(); ++j) {
      if (a == records.size() && std::memcmp(&records[j], &sorted[i - 1], sizeof records[j]) == 0) a = j;
      if (std::memcmp(&records[j], &sorted[i], sizeof records[j]) == 0) b = j;
    }
    check(a <= b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<WifiScanRecord> records;
  const uint32_t count = wifi_convert_driver_scanlist(data, size, records);
  check(records.size() <= count);
  check(size < 4 ? records.empty() : records.size() <= (size - 4) / 42);
  checkRecords(records);

  for (int kind : {0, 1}) {
    const uint32_t items = wzc_convert_bssid_list(data, size, kind, records);
    check(records.size() <= items);
    check(size < 4 ? records.empty() : records.size() <= (size - 4) / 116);
    checkRecords(records);
  }
  return 0;
}
