// The driver statistics as log lines: their order and the level each value earns.
#include "boardctl/WiFiEx/wifi_stats.h"

#include "boardctl/log/boardlog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The line of a field, or an empty name when none.
sWifiStatLine find(const std::vector<sWifiStatLine>& lines, const std::string& name, size_t* index = nullptr)
{
  // The name must stand at the start of the line and be followed by "=", so a name that is only
  // the beginning of a longer one doesn't match. The index is left untouched when nothing is
  // found.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text.rfind(name + "=", 0) == 0) {
      if (index != nullptr) *index = i;
      return lines[i];
    }
  }
  // The empty text is how callers notice a missing field.
  return {};
}

}  // namespace

TEST(WifiStats, EveryFieldOnceInTheLogsOrder)
{
  uint32_t words[ESP_STATS_WORDS] = {};
  // Each word holds 1000 plus its own index, so a printed value tells which word it was read from:
  // 1032 is word 32.
  for (size_t i = 0; i < ESP_STATS_WORDS; ++i) words[i] = static_cast<uint32_t>(1000 + i);
  const auto lines = wifi_stats_lines(words);
  // One line fewer than there are words, so one word has no line of its own.
  ASSERT_EQ(lines.size(), ESP_STATS_WORDS - 1);
  // The groups: stats words, log levels, driver counters, log calls, log traffic, chip.
  const char* const order[] = {"drv_stats_version", "drv_stats_flags",    "drv_log_level_drv_cur",
                               "drv_log_filter_level", "drv_crc_rx_fail", "drv_irq_last_status",
                               "drv_log_set_calls", "drv_log_buf_used_max", "drv_log_subscribe_sent",
                               "drv_last_err_log_wait", "chip_version",  "chip_host_idle_max_ms"};
  size_t previous = 0;
  for (size_t i = 0; i < std::size(order); ++i) {
    size_t at = 0;
    ASSERT_FALSE(find(lines, order[i], &at).text.empty()) << order[i];
    // The first name has no predecessor and may stand at index 0, which is not greater than the
    // initial 0.
    if (i > 0) {
      EXPECT_GT(at, previous) << order[i];
    }
    previous = at;
  }
  // Values are the record's words at the field's offset.
  EXPECT_EQ(find(lines, "drv_irq_last_status").text, "drv_irq_last_status=1032");
  // Word 50 closes the log although word 82 is printed before it: lines follow the log's groups,
  // not the word offsets.
  EXPECT_EQ(find(lines, "chip_host_idle_max_ms").text, "chip_host_idle_max_ms=1050");
  EXPECT_EQ(find(lines, "drv_last_err_log_wait").text, "drv_last_err_log_wait=1082");
  EXPECT_EQ(lines.back().text, "chip_host_idle_max_ms=1050");
}

TEST(WifiStats, LevelsByKindAndValue)
{
  // Three kinds of field: plain values stay at info, while the others rise to warning or to error
  // once they are not zero.
  struct {
    const char* name;
    size_t word;
    int whenZero;
    int whenSet;
  } const rows[] = {
      {"drv_data_rx_bytes", 28, LOG_LEVEL_INFO, LOG_LEVEL_INFO},
      {"chip_version", 33, LOG_LEVEL_INFO, LOG_LEVEL_INFO},
      {"drv_tx_no_buf", 16, LOG_LEVEL_INFO, LOG_LEVEL_WARNING},
      {"chip_tx_queue_full", 48, LOG_LEVEL_INFO, LOG_LEVEL_WARNING},
      {"drv_last_err_log_read", 81, LOG_LEVEL_INFO, LOG_LEVEL_WARNING},
      {"drv_crc_rx_fail", 3, LOG_LEVEL_INFO, LOG_LEVEL_ERROR},
      {"chip_sdio_timeout", 43, LOG_LEVEL_INFO, LOG_LEVEL_ERROR},
      {"drv_chip_log_crc_fail", 76, LOG_LEVEL_INFO, LOG_LEVEL_ERROR},
  };
  for (const auto& row : rows) {
    uint32_t words[ESP_STATS_WORDS] = {};
    EXPECT_EQ(find(wifi_stats_lines(words), row.name).level, row.whenZero) << row.name;
    // Only this word is set, so a field read from a wrong offset would still print 0 and fail the
    // text check.
    words[row.word] = 7;
    const sWifiStatLine line = find(wifi_stats_lines(words), row.name);
    EXPECT_EQ(line.level, row.whenSet) << row.name;
    EXPECT_EQ(line.text, std::string(row.name) + "=7");
  }
}

TEST(WifiStats, LinesCarryThePrefixAndLevelTagWhateverTheirLength)
{
  EXPECT_EQ(wifi_stats_format(LOG_LEVEL_WARNING, "drv_tx_no_buf=3"), "API.ESP8266: [W] drv_tx_no_buf=3");
  // A level without a letter keeps the brackets with a blank, so the text starts at the same
  // column.
  EXPECT_EQ(wifi_stats_format(LOG_LEVEL_NONE, "x"), "API.ESP8266: [ ] x");
  // Long enough to be cut by a formatter with a small fixed buffer; the whole text must come out.
  const std::string longText(700, 'a');
  EXPECT_EQ(wifi_stats_format(LOG_LEVEL_INFO, longText), "API.ESP8266: [I] " + longText);
}
