// The driver's scan list as the application's records: security by authentication mode, the
// bytes bounding the count, long SSIDs, and the strongest-first order.
#include "boardctl/WiFiEx/wifi_scanlist.h"

#include <cstddef>  // esp_driver.h uses size_t

#include "platform/board/wifi/esp_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds driver scan lists in memory, converts them to records and checks the fields, the number
// of entries and the order. Each entry made here gets a fixed BSSID and the given SSID, signal and
// mode; its length byte follows the string unless another is passed. The entries are then packed
// behind a count, and the resulting bytes go through the converter, and in the last test through
// the sort as well.
EspScanItem item(const std::string& ssid, int rssi, uint8_t authMode, uint8_t ssidLength = 0xFF)
{
  EspScanItem entry{};
  for (size_t i = 0; i < 6; ++i) entry.bssid[i] = static_cast<uint8_t>(0x10 + i);
  std::memcpy(entry.ssid, ssid.data(), std::min<size_t>(ssid.size(), 32));
  entry.ssidLength = ssidLength == 0xFF ? static_cast<uint8_t>(ssid.size()) : ssidLength;
  entry.rssi = static_cast<int8_t>(rssi);
  entry.authMode = authMode;
  return entry;
}

// The layout is a four-byte count followed directly by the entries. The count is passed separately
// from the items so that a test can claim more or fewer than the bytes hold.
std::vector<uint8_t> list(const std::vector<EspScanItem>& items, uint32_t count)
{
  std::vector<uint8_t> bytes(4 + items.size() * sizeof(EspScanItem));
  std::memcpy(bytes.data(), &count, 4);
  if (!items.empty()) std::memcpy(bytes.data() + 4, items.data(), items.size() * sizeof(EspScanItem));
  return bytes;
}

// The length comes from wifi_ssid_length rather than a terminator, since a 32-byte SSID fills its
// field.
std::string ssidOf(const WifiScanRecord& record)
{
  return std::string(reinterpret_cast<const char*>(record.ssid), wifi_ssid_length(record));
}

}  // namespace

TEST(WifiScanList, SecurityFollowsTheAuthenticationMode)
{
  // Privacy is 0 for mode 0 alone. Modes 3, 4 and 5 all end in the same pair, 6 and 3, so the
  // exact mode can't be recovered from a record.
  struct {
    uint8_t mode;
    uint32_t privacy;
    int32_t security;
    int32_t encryption;
  } const rows[] = {
      {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 1, 2, 3}, {3, 1, 6, 3}, {4, 1, 6, 3}, {5, 1, 6, 3},
      // Later firmware's modes: protected, of unknown kind.
      {6, 1, -1, -1}, {200, 1, -1, -1},
  };
  for (const auto& row : rows) {
    std::vector<WifiScanRecord> records;
    const auto bytes = list({item("Net", -50, row.mode)}, 1);
    ASSERT_EQ(wifi_convert_driver_scanlist(bytes.data(), bytes.size(), records), 1u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].privacy, row.privacy) << int(row.mode);
    EXPECT_EQ(records[0].security, row.security) << int(row.mode);
    EXPECT_EQ(records[0].encryption, row.encryption) << int(row.mode);
    EXPECT_EQ(records[0].rssi, -50);
    // The BSSID runs from 0x10 to 0x15, so the last byte shows that the copy reaches the end.
    EXPECT_EQ(records[0].bssid[5], 0x15);
    EXPECT_EQ(ssidOf(records[0]), "Net");
  }
}

TEST(WifiScanList, TheBytesReturnedBoundTheCount)
{
  const std::vector<EspScanItem> two = {item("A", -40, 0), item("B", -41, 0)};
  // An entry counts only when it is there whole: cutting one byte already loses the second, and
  // cutting 84 loses both. A smaller count limits the result too, as with 1 for two entries.
  struct {
    uint32_t count;
    size_t cut;  // bytes removed from the end
    size_t expected;
  } const rows[] = {
      {2, 0, 2}, {1, 0, 1}, {1000000, 0, 2}, {2, 1, 1}, {2, 42, 1}, {2, 84, 0}, {0, 0, 0},
  };
  for (const auto& row : rows) {
    auto bytes = list(two, row.count);
    bytes.resize(bytes.size() - row.cut);
    std::vector<WifiScanRecord> records;
    // The return value is the count the driver claimed, not the number converted: 1000000 comes
    // back although only two records are made. Callers must take the size from the vector.
    EXPECT_EQ(wifi_convert_driver_scanlist(bytes.data(), bytes.size(), records), row.count);
    EXPECT_EQ(records.size(), row.expected) << row.count << " cut " << row.cut;
  }
  // Starts with one record to show that the output is emptied even when the input is too short to
  // hold the four-byte count.
  std::vector<WifiScanRecord> records{WifiScanRecord{}};
  const uint8_t shortList[3] = {1, 0, 0};
  EXPECT_EQ(wifi_convert_driver_scanlist(shortList, sizeof shortList, records), 0u);
  EXPECT_TRUE(records.empty());
}

TEST(WifiScanList, SsidLengthsAboveThirtyTwoCountAsThirtyTwo)
{
  const std::string full(32, 'x');
  for (uint8_t length : {uint8_t{32}, uint8_t{33}, uint8_t{255}}) {
    const auto bytes = list({item(full, -60, 2, length)}, 1);
    std::vector<WifiScanRecord> records;
    wifi_convert_driver_scanlist(bytes.data(), bytes.size(), records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ssidLength, 32u);
    EXPECT_EQ(ssidOf(records[0]), full);
  }
}

TEST(WifiScanList, StrongestFirstEqualSignalsKeepTheDriversOrder)
{
  // Both -60 entries must stay in input order, which needs a stable sort. Their different modes
  // must not affect it.
  const auto bytes = list({item("first60", -60, 0), item("strong", -40, 2), item("second60", -60, 3),
                           item("weak", -90, 1)},
                          4);
  std::vector<WifiScanRecord> records;
  wifi_convert_driver_scanlist(bytes.data(), bytes.size(), records);
  wifi_sort_scanlist(records);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(ssidOf(records[0]), "strong");
  EXPECT_EQ(ssidOf(records[1]), "first60");
  EXPECT_EQ(ssidOf(records[2]), "second60");
  EXPECT_EQ(ssidOf(records[3]), "weak");
}
