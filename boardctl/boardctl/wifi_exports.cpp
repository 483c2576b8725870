// The Wi-Fi exports: each checks the bring-up and the Wi-Fi manager, then forwards to the one
// manager. Around the power-ons they keep the firmware state of the registry and the Wi-Fi
// request on the shared radio power pin.
#include "boardctl/WiFiEx/CWiFiEx.h"
#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/WiFiEx/wifi_firmware_state.h"
#include "boardctl/WiFiEx/wifi_object.h"
#include "boardctl/WiFiEx/wifi_stats.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/CLoggerQueue.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/radio_power.h"
#include "boardctl/stm32/stm32.h"
#include "platform/clock/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// The refusals and the failure are negative because the power-on calls answer 0 or a firmware
// version on success. Callers can therefore test for a result below 0.
constexpr int kNotInit = -1;
constexpr int kNoModule = -2;
constexpr int kPowerOnFailed = -3;
constexpr DWORD kNormalTimeoutMs = 10000;
constexpr DWORD kModeTimeoutMs = 30000;
constexpr DWORD kRetryDelayMs = 500;

// Bluetooth can only hold the shared pin on kind 320.
bool btRequested()
{
  return IsBtPowerRequested320();
}

// The manager after the export's checks, or null with the refusal logged: the first text
// before the bring-up, the second without a manager.
CWiFiEx* checked(const char* name, const char* notInit, const char* noModule)
{
  if (!g_bInitialized) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, notInit, name);
    return nullptr;
  }
  CWiFiEx* wifi = wifi_object();
  if (wifi == nullptr) BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, noModule, name);
  return wifi;
}

// The -1 / -2 checks of the power-on family; 0 when both passed.
int powerOnRefusal(const char* name)
{
  if (!g_bInitialized) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s- boardctl not init return error", name);
    return kNotInit;
  }
  if (wifi_object() == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s- wifi == NULL return error", name);
    return kNoModule;
  }
  return 0;
}

// Hands the result back unchanged, so an export can log and return in one statement.
int logResult(const char* name, int result)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return %d", name, result);
  return result;
}

// Answers the module's firmware version, 0 when the module is on but its version is unknown or it
// is being flashed, or -3 when the power-on failed.
int powerOnNormal(CWiFiEx& wifi)
{
  static const char* const kName = "wifi_PowerOnNormal";
  // The preparation runs only when neither radio has asked for the shared supply, that is, on a
  // cold start. The test has to come before the request below, which would otherwise count as a
  // holder of the pin.
  if (!wifi_power_requested() && !btRequested()) WifiFirmwarePrepareRuntimePowerOn("wifi_PowerOn");
  wifi_power_request(true);
  if (!wifi.PowerOnNormal(kNormalTimeoutMs)) {
    // After a failed power-on the cached version is dropped, so a later query cannot answer from
    // it. The power request is not withdrawn here; that is left to the caller.
    WifiFirmwareDeleteVersionCache();
    return kPowerOnFailed;
  }
  // A module being flashed reports no version worth caching.
  if (esp_flash_active()) return 0;
  const DWORD runtime = wifi.GetFirmwareVersion();
  if (esp_version_valid(runtime)) {
    // A failed cache write is only logged, because the version itself is good and is still
    // returned.
    if (!WifiFirmwareWriteVersionCache(runtime)) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: failed to write runtime firmware version cache %u", kName,
           static_cast<unsigned>(runtime));
    }
    return static_cast<int>(runtime);
  }
  // The manager had no valid version, so the chip is asked instead. The cached result is required
  // by the call but ignored here. If this query fails too, the answer is 0 and not an error, since
  // the power-on did succeed.
  DWORD live = 0;
  bool cached = false;
  return WifiFirmwareQueryChipVersion(live, cached) ? static_cast<int>(live) : 0;
}

int powerOnProgramming(CWiFiEx& wifi)
{
  // The flash state is cleared only on a cold start. If Wi-Fi or Bluetooth already holds the pin,
  // the state is left as it is.
  if (!wifi_power_requested() && !btRequested()) WifiFirmwareClearFlashStateOnColdPowerOn();
  wifi_power_request(true);
  if (!wifi.PowerOnForFirmwareProgramming(kModeTimeoutMs)) {
    WifiFirmwareDeleteVersionCache();
    return kPowerOnFailed;
  }
  return 0;
}

int powerOnWps(CWiFiEx& wifi)
{
  // Unlike the normal mode, this one prepares the registry state on each call, even when the
  // supply is already requested.
  WifiFirmwarePrepareRuntimePowerOn("wifi_PowerOnForWps");
  // Both requests are read before Wi-Fi makes its own, so the log shows the state found on entry.
  // chipPowerWasAbsent is 1 only when both are false.
  const bool wifiReq = wifi_power_requested();
  const bool btReq = btRequested();
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266,
       "%s: request power for WPS hard=%d chipPowerWasAbsent=%u wifiReq=%d btReq=%d", "wifi_PowerOnForWps",
       stm32HardwareKind(), (!wifiReq && !btReq) ? 1u : 0u, wifiReq ? 1 : 0, btReq ? 1 : 0);
  wifi_power_request(true);
  if (!wifi.PowerOnForWps(kModeTimeoutMs)) {
    WifiFirmwareDeleteVersionCache();
    return kPowerOnFailed;
  }
  return 0;
}

int powerOnProvisioning(CWiFiEx& wifi)
{
  WifiFirmwarePrepareRuntimePowerOn("wifi_PowerOnForProvisioning");
  wifi_power_request(true);
  if (!wifi.PowerOnForProvisioning(kModeTimeoutMs)) {
    WifiFirmwareDeleteVersionCache();
    return kPowerOnFailed;
  }
  return 0;
}

// Makes one attempt in the given mode. An unknown mode gives -3 without touching the power
// request.
int powerOnOnce(CWiFiEx& wifi, int mode)
{
  switch (mode) {
  case 1:
    return powerOnNormal(wifi);
  case 2:
    return powerOnWps(wifi);
  case 3:
    return powerOnProvisioning(wifi);
  case 4:
    return powerOnProgramming(wifi);
  default:
    return kPowerOnFailed;
  }
}

// Modes 1 to 3 get a second try after a failed first one.
int powerOnMode(const char* name, int mode)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+ mode=%d", name, mode);
  const int refusal = powerOnRefusal(name);
  if (refusal != 0) return refusal;
  // The refusal check above has just found a manager, so the pointer is not null.
  CWiFiEx& wifi = *wifi_object();
  int result = powerOnOnce(wifi, mode);
  // Only -3 leads to a second try; 0 or a version ends the call at once. Mode 2 failing once waits
  // 500 ms and then returns whatever the second attempt gives. Mode 4 and unknown modes, such as
  // 7, return -3 without the wait.
  if (result == kPowerOnFailed && mode >= 1 && mode <= 3) {
    Sleep(kRetryDelayMs);
    result = powerOnOnce(wifi, mode);
  }
  return logResult(name, result);
}

// A power-on export of one mode, without the second try.
int powerOnSingle(const char* name, int mode)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", name);
  const int refusal = powerOnRefusal(name);
  if (refusal != 0) return refusal;
  return logResult(name, powerOnOnce(*wifi_object(), mode));
}

// Empties the caller's buffer, then copies the text cut to its size, always terminated.
void setError(char* error, int size, const char* text)
{
  if (error == nullptr || size <= 0) return;
  // The text passes through "%s" so that a percent sign in it is not taken as a format. With size
  // 8, "wifi_PowerOn failed" becomes "wifi_Po" and the terminator.
  std::snprintf(error, static_cast<size_t>(size), "%s", text);
}

}  // namespace

extern "C" int wifi_GetStatus()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi =
      checked(__func__, "%s- boardctl not init return WIFI_POWER_OFF", "%s- wifi = NULL return WIFI_POWER_OFF");
  // A refusal answers 0, the value the log text calls WIFI_POWER_OFF, so the caller cannot tell it
  // from that status.
  if (wifi == nullptr) return 0;
  return logResult(__func__, static_cast<int>(wifi->GetStatus()));
}

extern "C" int wifi_GetScanList(int* out, int maxRecords)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init return 0", "%s- wifi == NULL return 0");
  // A refusal returns 0 and leaves the caller's array untouched.
  if (wifi == nullptr) return 0;
  return logResult(__func__, wifi->GetScanList(out, maxRecords));
}

extern "C" void wifi_ConnectAsync(const WifiNetConfig* networks, int count)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init return", "%s- wifi = NULL");
  // The export returns nothing, so a refusal shows only in the log.
  if (wifi == nullptr) return;
  wifi->ConnectAsync(networks, count);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", __func__);
}

extern "C" void wifi_StopScan()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init return", "%s- wifi = NULL");
  if (wifi == nullptr) return;
  wifi->StopScan();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", __func__);
}

extern "C" void wifi_Disconnect()
{
  // Before the bring-up, or without a manager, it does nothing and says nothing.
  CWiFiEx* wifi = g_bInitialized ? wifi_object() : nullptr;
  if (wifi == nullptr) return;
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  wifi->Disconnect();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", __func__);
}

extern "C" int wifi_GetConnected(WifiScanRecord* network, char* ipAddress)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init return false", "%s- wifi = NULL");
  // On a refusal neither the network record nor the address buffer is written.
  if (wifi == nullptr) return 0;
  const bool connected = wifi->GetConnected(network, ipAddress);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return %s", __func__, connected ? "TRUE" : "FALSE");
  return connected ? 1 : 0;
}

extern "C" void wifi_StartWps()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init", "%s- wifi = NULL");
  if (wifi == nullptr) return;
  wifi->StartWps();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", __func__);
}

extern "C" void wifi_GetWps(WifiWpsConfig* config)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init", "%s- wifi = NULL");
  // On a refusal the caller's config keeps its old content.
  if (wifi == nullptr) return;
  wifi->GetWps(config);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", __func__);
}

extern "C" int wifi_SelectMode(int mode)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+ mode=%d", __func__, mode);
  // Both refusals log the same text, so the log does not tell which check failed.
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not ready", "%s- boardctl not ready");
  if (wifi == nullptr) return 0;
  const bool selected = wifi->SetMode(static_cast<DWORD>(mode));
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return %s", __func__, selected ? "TRUE" : "FALSE");
  return selected ? 1 : 0;
}

// Normal power-on with the second try. The answer is a firmware version, 0, or one of the negative
// codes.
extern "C" int wifi_PowerOn()
{
  return powerOnMode(__func__, 1);
}

extern "C" int wifi_PowerOnMode(int mode)
{
  return powerOnMode(__func__, mode);
}

extern "C" int wifi_PowerOnForWps()
{
  return powerOnSingle(__func__, 2);
}

extern "C" int wifi_PowerOnForProvisioning()
{
  return powerOnSingle(__func__, 3);
}

extern "C" int wifi_PowerOnForFirmwareProgramming()
{
  return powerOnSingle(__func__, 4);
}

extern "C" void wifi_PowerOff()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", __func__);
  CWiFiEx* wifi = checked(__func__, "%s- boardctl not init return", "%s- wifi == NULL");
  if (wifi == nullptr) return;
  // The manager shuts down first, before the request for its supply is withdrawn.
  wifi->PowerOff();
  // Cutting the supply in the middle of a flash write would leave the module unbootable.
  if (esp_flash_active()) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: flash is still active, keep ESP8266 power on", __func__);
  } else {
    // This takes back only the Wi-Fi request; Bluetooth has its own request on the shared pin.
    wifi_power_request(false);
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", __func__);
}

// Answers 1 with the version, or 0 with an error text. The flags are a sum: 1 answered from the
// cache, 2 read from the chip, 4 Wi-Fi power was already requested, 8 powered on for this query,
// 16 powered off again, 32 cache written. A live query on an unpowered module gives 8 + 2 + 32 +
// 16 = 58; on a powered one it gives 4 + 2 + 32 = 38.
extern "C" int wifi_GetEsp8266FirmwareVersion(int* version, int* flags, char* error, int errorSize, int live)
{
  static const char* const kName = "wifi_GetEsp8266FirmwareVersion";
  int outFlags = 0;
  // Captures outFlags by reference, so the caller gets the bits as they stand at the return.
  // Returns that bypass it leave *flags at 0.
  auto answer = [&](int result) {
    if (flags != nullptr) *flags = outFlags;
    return result;
  };
  // The outputs are reset first, so each failure leaves version 0 and no stale text from an
  // earlier call.
  if (version != nullptr) *version = 0;
  if (flags != nullptr) *flags = 0;
  setError(error, errorSize, "");
  if (version == nullptr) {
    setError(error, errorSize, "versionOut is NULL");
    return 0;
  }
  DWORD cached = 0;
  // A nonzero live skips the cache altogether. Otherwise a cached version is returned without
  // powering the module, with flags 1, or 5 when the power is already requested.
  if (live == 0 && WifiFirmwareCachedVersion(cached)) {
    *version = static_cast<int>(cached);
    outFlags = 1 | (wifi_power_requested() ? 4 : 0);
    return answer(1);
  }
  // Remembered before the power-on below changes the request. It decides whether this call has to
  // switch the module off again.
  const bool poweredHere = !wifi_power_requested();
  if (!poweredHere) {
    outFlags = 4;
  } else {
    // Only negative results are failures; 0 means powered on with no known version, and the query
    // goes on.
    if (wifi_PowerOn() < 0) {
      WifiFirmwareDeleteVersionCache();
      // A failed power-on can leave its request standing, so it is taken back here. Bit 8 is not
      // set on this path, which gives 16 or 0.
      if (wifi_power_requested()) {
        wifi_PowerOff();
        outFlags |= 16;
      }
      setError(error, errorSize, "wifi_PowerOn failed");
      return answer(0);
    }
    outFlags = 8;
  }
  // Restores the power state found on entry and does nothing if the module was already on. Each
  // path must call it at most once, because the bit is added and not ORed: a second 16 would turn
  // into 32. It must also run before answer, or the caller's flags would lack the bit.
  auto powerOffAgain = [&] {
    if (!poweredHere) return;
    wifi_PowerOff();
    outFlags += 16;
  };
  DWORD chip = 0;
  sEspResult result;
  const bool valid = esp_query_firmware_version(chip, result);
  // Checked before the validity, so that a driver that could not be opened gets its own error
  // text.
  if (result.call == eEspCallNotOpened) {
    WifiFirmwareDeleteVersionCache();
    setError(error, errorSize, FormatStdString("CreateFile(ESP2:) failed, error %u", static_cast<unsigned>(result.error)).c_str());
    powerOffAgain();
    return answer(0);
  }
  // Covers both a failed control and a returned version that was not accepted; the text carries
  // the details of either.
  if (!valid) {
    WifiFirmwareDeleteVersionCache();
    setError(error, errorSize,
             FormatStdString("ESP_IOCTL_GETFWVER failed: ok=%u bytes=%u version=%u error=%u", result.ok() ? 1u : 0u,
                             static_cast<unsigned>(result.returned), static_cast<unsigned>(chip),
                             static_cast<unsigned>(result.error)).c_str());
    powerOffAgain();
    return answer(0);
  }
  if (WifiFirmwareWriteVersionCache(chip)) {
    outFlags += 32 + 2;
  } else {
    // Failing to store the version does not fail the query; only bit 32 is left out.
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: failed to write firmware version cache %u", kName,
         static_cast<unsigned>(chip));
    outFlags += 2;
  }
  powerOffAgain();
  *version = static_cast<int>(chip);
  return answer(1);
}

// Asks through WifiFirmwareQueryChipVersion and does no power-on of its own. Unlike
// wifi_GetEsp8266FirmwareVersion, it accepts a null version pointer.
extern "C" int wifi_reg_from_chip_ver(int* version, int* flags, char* error, int errorSize)
{
  if (version != nullptr) *version = 0;
  if (flags != nullptr) *flags = 0;
  setError(error, errorSize, "");
  DWORD chip = 0;
  bool cached = false;
  if (!WifiFirmwareQueryChipVersion(chip, cached)) {
    setError(error, errorSize, "live firmware version query failed");
    return 0;
  }
  if (version != nullptr) *version = static_cast<int>(chip);
  // Uses the same bits as the export above: 34 is 2 + 32, and 2 alone means the cached result was
  // false.
  if (flags != nullptr) *flags = cached ? 34 : 2;
  return 1;
}

// Reads the driver's counters directly, so it needs neither the bring-up nor the manager.
extern "C" void wifi_EspLogDumpStatsOnce(int argument)
{
  DWORD in[2] = {8, static_cast<DWORD>(argument)};
  uint32_t words[ESP_STATS_WORDS] = {};
  words[0] = ESP_STATS_BYTES;
  const sEspResult result = esp_ioctl(ESP_IOCTL_GET_STATS, in, sizeof in, words, sizeof words);
  if (result.call == eEspCallNotOpened) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "ESP_IOCTL_GET_STATS open failed: %lu", static_cast<unsigned long>(result.error));
    return;
  }
  if (!result.ok()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "ESP_IOCTL_GET_STATS failed: %lu", static_cast<unsigned long>(result.error));
    return;
  }
  // The lines go straight to the logger queue, so the level is checked here: a line whose level is
  // above the current one is dropped before it is formatted.
  auto push = [](int level, const std::string& text) {
    if (level > log_level_get()) return;
    const std::string line = wifi_stats_format(level, text);
    GetLogger()->push(level, line.c_str(), static_cast<int>(line.size()));
  };
  push(LOG_LEVEL_INFO, "=== ESP8288 stats begin ===");
  // Each line brings its own level, so a lower log level can show just part of the block.
  for (const sWifiStatLine& line : wifi_stats_lines(words)) push(line.level, line.text);
}
