/*
 * Turns the raw words of the driver's statistics record into named log lines, each with a
 * severity. One table gives the name and kind of each word by position, and a second one gives the
 * order in which word ranges are shown. wifi_stats_lines() walks the ranges and joins both, while
 * wifi_stats_format() separately adds the prefix and level letter to a finished text. Nothing is
 * kept between calls.
 */
#include "boardctl/WiFiEx/wifi_stats.h"

#include "boardctl/log/boardlog.h"

#include <cstdio>

namespace {

// How a field's level is chosen: always information, or a warning or an error when nonzero.
enum eStatKind { eStatInfo, eStatWarn, eStatError };

// Name and kind of one word. The word's index is not stored but follows from the position in
// kFields, so inserting or moving an entry renames the words after it.
struct sField {
  const char* name;
  eStatKind kind;
};

// The record's fields from word 1 on, in record order.
constexpr sField kFields[ESP_STATS_WORDS - 1] = {
    {"drv_stats_version", eStatInfo},        {"drv_stats_flags", eStatInfo},
    {"drv_crc_rx_fail", eStatError},         {"drv_rx_oversize", eStatError},
    {"drv_rx_short", eStatError},            {"drv_frame_hdr_bad", eStatError},
    {"drv_frame_crc_fail", eStatError},      {"drv_frame_len_bad", eStatError},
    {"drv_frame_type_bad", eStatError},      {"drv_data_crc_fail", eStatError},
    {"drv_log_crc_fail", eStatError},        {"drv_tap_write_fail", eStatError},
    {"drv_sdio_read_fail", eStatError},      {"drv_sdio_write_fail", eStatError},
    {"drv_sdio_timeout_host", eStatError},   {"drv_tx_no_buf", eStatWarn},
    {"drv_rx_queue_overflow", eStatError},   {"drv_log_set_timeout", eStatWarn},
    {"drv_log_set_bad_ack", eStatWarn},      {"drv_log_dropped", eStatWarn},
    {"drv_ioctl_invalid", eStatWarn},        {"drv_log_wait_fail", eStatWarn},
    {"drv_log_read_fail", eStatWarn},        {"drv_fw_download_fail", eStatError},
    {"drv_power_cycle_count", eStatInfo},    {"drv_registry_err", eStatError},
    {"drv_irq_unhandled", eStatError},       {"drv_data_rx_bytes", eStatInfo},
    {"drv_data_tx_bytes", eStatInfo},        {"drv_sdio_queue_fail", eStatError},
    {"drv_sdio_last_status", eStatError},    {"drv_irq_last_status", eStatWarn},
    {"chip_version", eStatInfo},             {"chip_rx_overrun", eStatError},
    {"chip_frame_hdr_bad", eStatError},      {"chip_frame_crc_fail", eStatError},
    {"chip_frame_len_bad", eStatError},      {"chip_frame_type_bad", eStatError},
    {"chip_data_crc_fail", eStatError},      {"chip_log_dropped", eStatWarn},
    {"chip_tx_no_buf", eStatError},          {"chip_sdio_load_fail", eStatError},
    {"chip_sdio_timeout", eStatError},       {"chip_cmd_parse_err", eStatError},
    {"chip_data_rx_bytes", eStatInfo},       {"chip_data_tx_bytes", eStatInfo},
    {"chip_pbuf_alloc_fail", eStatError},    {"chip_tx_queue_full", eStatWarn},
    {"chip_host_idle_ms", eStatInfo},        {"chip_host_idle_max_ms", eStatInfo},
    {"drv_log_set_calls", eStatInfo},        {"drv_log_set_ok", eStatInfo},
    {"drv_log_set_fail", eStatWarn},         {"drv_log_get_event_calls", eStatInfo},
    {"drv_log_get_event_fail", eStatWarn},   {"drv_log_wait_calls", eStatInfo},
    {"drv_log_wait_timeout", eStatWarn},     {"drv_log_read_calls", eStatInfo},
    {"drv_log_read_bytes", eStatInfo},       {"drv_log_read_zero", eStatInfo},
    {"drv_log_append_calls", eStatInfo},     {"drv_log_append_bytes", eStatInfo},
    {"drv_log_append_dropped", eStatWarn},   {"drv_log_append_suppressed", eStatWarn},
    {"drv_log_buf_used_max", eStatInfo},     {"drv_log_level_drv_cur", eStatInfo},
    {"drv_log_level_chip_cur", eStatInfo},   {"drv_log_level_chip_prev", eStatInfo},
    {"drv_log_filter_level", eStatInfo},     {"drv_log_subscribe_sent", eStatInfo},
    {"drv_log_unsubscribe_sent", eStatInfo}, {"drv_log_set_cmd_sent", eStatInfo},
    {"drv_log_set_ack", eStatInfo},          {"drv_chip_log_frames", eStatInfo},
    {"drv_chip_log_chunks", eStatInfo},      {"drv_chip_log_crc_fail", eStatError},
    {"drv_scan_evt_count", eStatInfo},       {"drv_scan_evt_len_last", eStatInfo},
    {"drv_last_err_log_set", eStatWarn},     {"drv_last_err_log_get_event", eStatWarn},
    {"drv_last_err_log_read", eStatWarn},    {"drv_last_err_log_wait", eStatWarn},
};

// Word ranges (first, last) in the order the log shows them.
constexpr struct {
  // Both ends are included. The ranges cover words 1 to 82 once each and leave out word 0, the
  // record's size. The four log-level words, 66 to 69, come forward to follow the version and
  // flags, and the chip's own words, 33 to 50, come last. A word outside these ranges would not be
  // logged.
  size_t first;
  size_t last;
} kOrder[] = {{1, 2}, {66, 69}, {3, 32}, {51, 65}, {70, 82}, {33, 50}};

// A zero counter is plain information whatever its kind: drv_tx_no_buf at 0 logs as information,
// at 3 as a warning.
int levelOf(eStatKind kind, uint32_t value)
{
  if (kind == eStatInfo || value == 0) return LOG_LEVEL_INFO;
  return kind == eStatWarn ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR;
}

}  // namespace

std::vector<sWifiStatLine> wifi_stats_lines(const uint32_t (&words)[ESP_STATS_WORDS])
{
  std::vector<sWifiStatLine> lines;
  for (const auto& range : kOrder) {
    for (size_t word = range.first; word <= range.last; ++word) {
      // The table starts at word 1, hence the minus one: word 33 takes entry 32, chip_version.
      const sField& field = kFields[word - 1];
      lines.push_back({levelOf(field.kind, words[word]), std::string(field.name) + "=" + std::to_string(words[word])});
    }
  }
  return lines;
}

std::string wifi_stats_format(int level, const std::string& text)
{
  // LOG_LEVEL_NONE has no letter here, so the brackets hold a space.
  const char letter = level == LOG_LEVEL_NONE ? ' ' : LogLevelLetter(level);
  std::string buffer(256, '\0');
  for (;;) {
    // snprintf returns the full length it needed, without the terminator, even when the output was
    // cut off.
    const int needed = std::snprintf(buffer.data(), buffer.size(), "%s[%c] %s", LOG_PREFIX_ESP8266, letter, text.c_str());
    if (needed < 0) return std::string();
    // Strictly less, because the terminator needs a byte too: 255 characters fit in 256 bytes, 256
    // do not.
    if (static_cast<size_t>(needed) < buffer.size()) {
      // Cuts off the unused zero bytes, so the string's size is the length of the text.
      buffer.resize(static_cast<size_t>(needed));
      return buffer;
    }
    // Doubling is repeated until the text fits: one that needs 600 characters is formatted at 256,
    // 512 and then 1024 bytes.
    buffer.assign(buffer.size() * 2, '\0');
  }
}
