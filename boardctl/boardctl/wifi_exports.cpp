// The Wi-Fi exports as they answer while the board has no Wi-Fi module object: before the
// bring-up they refuse as "not init", afterwards as "wifi == NULL". The manager that gives
// them a module forwards from the same entry points.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstdio>

namespace {

constexpr int kNotInit = -1;
constexpr int kNoModule = -2;

// Logs the entry and the refusal that applies: the first text before the bring-up, the
// second after it. Returns the failure value of the power-on family (-1 or -2).
int refuse(const char* name, const char* notInit, const char* noModule)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s+", name);
  if (!g_bInitialized) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, notInit, name);
    return kNotInit;
  }
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, noModule, name);
  return kNoModule;
}

int refusePowerOn(const char* name)
{
  return refuse(name, "%s- boardctl not init return error", "%s- wifi == NULL return error");
}

// Empties the caller's error buffer, then copies the text cut to its size.
void setError(char* error, int size, const char* text)
{
  if (error == nullptr || size <= 0) return;
  std::snprintf(error, static_cast<size_t>(size), "%s", text);
}

}  // namespace

extern "C" int wifi_GetStatus()
{
  refuse(__func__, "%s- boardctl not init return WIFI_POWER_OFF", "%s- wifi = NULL return WIFI_POWER_OFF");
  return 0;
}

extern "C" int wifi_GetScanList(int*, int)
{
  refuse(__func__, "%s- boardctl not init return 0", "%s- wifi == NULL return 0");
  return 0;
}

extern "C" void wifi_ConnectAsync(const WifiNetConfig*, int)
{
  refuse(__func__, "%s- boardctl not init return", "%s- wifi = NULL");
}

extern "C" void wifi_StopScan()
{
  refuse(__func__, "%s- boardctl not init return", "%s- wifi = NULL");
}

extern "C" void wifi_Disconnect() {}

extern "C" int wifi_GetConnected(WifiScanRecord*, char*)
{
  refuse(__func__, "%s- boardctl not init return false", "%s- wifi = NULL");
  return 0;
}

extern "C" void wifi_StartWps()
{
  refuse(__func__, "%s- boardctl not init", "%s- wifi = NULL");
}

extern "C" void wifi_GetWps(WifiWpsConfig*)
{
  refuse(__func__, "%s- boardctl not init", "%s- wifi = NULL");
}

extern "C" int wifi_SelectMode(int)
{
  refuse(__func__, "%s- boardctl not ready", "%s- boardctl not ready");
  return 0;
}

extern "C" int wifi_PowerOn()
{
  return refusePowerOn(__func__);
}

extern "C" int wifi_PowerOnMode(int)
{
  return refusePowerOn(__func__);
}

extern "C" int wifi_PowerOnForWps()
{
  return refusePowerOn(__func__);
}

extern "C" int wifi_PowerOnForProvisioning()
{
  return refusePowerOn(__func__);
}

extern "C" int wifi_PowerOnForFirmwareProgramming()
{
  return refusePowerOn(__func__);
}

extern "C" void wifi_PowerOff()
{
  refuse(__func__, "%s- boardctl not init return", "%s- wifi == NULL");
}

extern "C" int wifi_GetEsp8266FirmwareVersion(int* version, int* flags, char* error, int errorSize, int)
{
  if (version != nullptr) *version = 0;
  if (flags != nullptr) *flags = 0;
  setError(error, errorSize, "");
  if (version == nullptr) {
    setError(error, errorSize, "versionOut is NULL");
    return 0;
  }
  // Without a module the power-on for the live query cannot succeed.
  if (wifi_PowerOn() < 0) setError(error, errorSize, "wifi_PowerOn failed");
  return 0;
}

extern "C" int wifi_reg_from_chip_ver(int* version, int* flags, char* error, int errorSize)
{
  if (version != nullptr) *version = 0;
  if (flags != nullptr) *flags = 0;
  setError(error, errorSize, "live firmware version query failed");
  return 0;
}

extern "C" void wifi_EspLogDumpStatsOnce(int)
{
  HANDLE driver = CreateFile(L"ESP2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (driver == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "ESP_IOCTL_GET_STATS open failed: %lu",
         static_cast<unsigned long>(GetLastError()));
    return;
  }
  CloseHandle(driver);
}
