/*
 * Asks the "ESP2:" device for its block of counters and writes them to the web log, one
 * "name=value" line each. logEspDriverStats opens the device, fetches the block and closes the
 * handle, then passes the block to formatEspDriverStats, which pairs each word with its name and
 * log priority through one table. A failure to open or to read gives a single priority 1 line and
 * no counters.
 */
#include "internet/webclient/esp_stats.h"

#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstring>

namespace {

// The table's order is the order of the words in the block, so an entry added or removed in the
// middle would shift the names of all that follow.
struct sCounter {
  const char* key;
  int nonZeroPriority;  // 5: logged as a detail whatever its value
};

// Words 1..82 (byte offsets 4..328).
constexpr sCounter kCounters[ESP_STATS_WORDS - 1] = {
    {"drv_stats_version", 5}, {"drv_stats_flags", 5}, {"drv_crc_rx_fail", 1}, {"drv_rx_oversize", 1},
    {"drv_rx_short", 1}, {"drv_frame_hdr_bad", 1}, {"drv_frame_crc_fail", 1}, {"drv_frame_len_bad", 1},
    {"drv_frame_type_bad", 1}, {"drv_data_crc_fail", 1}, {"drv_log_crc_fail", 1}, {"drv_tap_write_fail", 1},
    {"drv_sdio_read_fail", 1}, {"drv_sdio_write_fail", 1}, {"drv_sdio_timeout_host", 1}, {"drv_tx_no_buf", 3},
    {"drv_rx_queue_overflow", 1}, {"drv_log_set_timeout", 3}, {"drv_log_set_bad_ack", 3}, {"drv_log_dropped", 3},
    {"drv_ioctl_invalid", 1}, {"drv_log_wait_fail", 3}, {"drv_log_read_fail", 3}, {"drv_fw_download_fail", 1},
    {"drv_power_cycle_count", 3}, {"drv_registry_err", 3}, {"drv_irq_unhandled", 1}, {"drv_data_rx_bytes", 5},
    {"drv_data_tx_bytes", 5}, {"drv_sdio_queue_fail", 1}, {"drv_sdio_last_status", 1}, {"drv_irq_last_status", 3},
    {"chip_version", 5}, {"chip_rx_overrun", 1}, {"chip_frame_hdr_bad", 1}, {"chip_frame_crc_fail", 1},
    {"chip_frame_len_bad", 1}, {"chip_frame_type_bad", 1}, {"chip_data_crc_fail", 1}, {"chip_log_dropped", 3},
    {"chip_tx_no_buf", 3}, {"chip_sdio_load_fail", 1}, {"chip_sdio_timeout", 1}, {"chip_cmd_parse_err", 1},
    {"chip_data_rx_bytes", 5}, {"chip_data_tx_bytes", 5}, {"chip_pbuf_alloc_fail", 1}, {"chip_tx_queue_full", 3},
    {"chip_host_idle_ms", 5}, {"chip_host_idle_max_ms", 5}, {"drv_log_set_calls", 5}, {"drv_log_set_ok", 5},
    {"drv_log_set_fail", 3}, {"drv_log_get_event_calls", 5}, {"drv_log_get_event_fail", 3},
    {"drv_log_wait_calls", 5}, {"drv_log_wait_timeout", 3}, {"drv_log_read_calls", 5}, {"drv_log_read_bytes", 5},
    {"drv_log_read_zero", 3}, {"drv_log_append_calls", 5}, {"drv_log_append_bytes", 5},
    {"drv_log_append_dropped", 3}, {"drv_log_append_suppressed", 3}, {"drv_log_buf_used_max", 5},
    {"drv_log_level_drv_cur", 5}, {"drv_log_level_chip_cur", 5}, {"drv_log_level_chip_prev", 5},
    {"drv_log_filter_level", 5}, {"drv_log_subscribe_sent", 5}, {"drv_log_unsubscribe_sent", 5},
    {"drv_log_set_cmd_sent", 5}, {"drv_log_set_ack", 5}, {"drv_chip_log_frames", 5}, {"drv_chip_log_chunks", 5},
    {"drv_chip_log_crc_fail", 1}, {"drv_scan_evt_count", 5}, {"drv_scan_evt_len_last", 5},
    {"drv_last_err_log_set", 3}, {"drv_last_err_log_get_event", 3}, {"drv_last_err_log_read", 3},
    {"drv_last_err_log_wait", 3},
};

// Both offsets are in bytes, multiples of 4, and the last is included. The first must be at least
// 4: word 0 is the block's size and has no table entry. Offset 12 reads words[3] and kCounters[2],
// "drv_crc_rx_fail".
void addWords(const EspDriverStats& stats, uint32_t firstOffset, uint32_t lastOffset,
              std::vector<std::pair<int, std::string>>& lines)
{
  for (uint32_t offset = firstOffset; offset <= lastOffset; offset += 4) {
    const uint32_t value = stats.words[offset / 4];
    const sCounter& counter = kCounters[offset / 4 - 1];
    // A zero counter drops to detail priority 5, so an error counter stands out only once it has
    // counted something.
    lines.emplace_back(value ? counter.nonZeroPriority : 5, std::string(counter.key) + "=" + std::to_string(value));
  }
}

}  // namespace

// The order is for the reader: version and flags, then the four log level and filter words at 264
// to 276, then the rest. The four ranges hold 2, 4, 63 and 13 words, which gives each of the 82
// counters exactly once.
std::vector<std::pair<int, std::string>> formatEspDriverStats(const EspDriverStats& stats)
{
  std::vector<std::pair<int, std::string>> lines;
  addWords(stats, 4, 8, lines);
  addWords(stats, 264, 276, lines);
  addWords(stats, 12, 260, lines);
  addWords(stats, 280, 328, lines);
  return lines;
}

void logEspDriverStats(WebLogCallback log, void* logUser, uint32_t request)
{
  HANDLE device = CreateFile(L"ESP2:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    webLogPrintf(log, logUser, 1, WEB_CP_1251, "ESP_IOCTL_GET_STATS open failed: %lu",
                 static_cast<unsigned long>(GetLastError()));
    return;
  }
  // The first word, 8, equals the byte length of this input, much as words[0] below carries the
  // size of the output block.
  const uint32_t in[2] = {8, request};
  EspDriverStats stats;
  // Words that the driver does not fill are then logged as 0 and not as stack contents.
  memset(&stats, 0, sizeof(stats));
  stats.words[0] = sizeof(stats);
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, ESP_IOCTL_GET_STATS, const_cast<uint32_t*>(in), sizeof(in), &stats,
                                  sizeof(stats), &returned, nullptr);
  // Taken before CloseHandle, which may change the thread's last error.
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(device);
  if (!ok) {
    webLogPrintf(log, logUser, 1, WEB_CP_1251, "ESP_IOCTL_GET_STATS failed: %lu", static_cast<unsigned long>(error));
    return;
  }
  webLogPrintf(log, logUser, 5, WEB_CP_1251, "=== ESP8266 stats begin ===");
  for (const auto& [priority, line] : formatEspDriverStats(stats)) {
    // The line goes through "%s" so that its text is not read as a format.
    webLogPrintf(log, logUser, priority, WEB_CP_1251, "%s", line.c_str());
  }
  webLogPrintf(log, logUser, 5, WEB_CP_1251, "=== ESP8266 stats end ===");
}
