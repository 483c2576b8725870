/*
 * Sends each request through esp_ioctl, which reports the outcome as an sEspResult. The flash and
 * version queries also check the returned byte count before they believe the data. No handle or
 * other state is kept between calls.
 */
#include "boardctl/WiFiEx/esp_io.h"

#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstddef>
#include <cstring>

namespace {

HANDLE openDriver()
{
  return CreateFile(L"ESP2:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
}

}  // namespace

sEspResult esp_ioctl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize)
{
  sEspResult result;
  HANDLE driver = openDriver();
  if (driver == INVALID_HANDLE_VALUE) {
    // The call field keeps its default, eEspCallNotOpened.
    result.error = GetLastError();
    return result;
  }
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(driver, code, in, inSize, out, outSize, &returned, nullptr);
  // Read before CloseHandle, which may change the last error; it is set again below for callers
  // that use GetLastError.
  result.error = ok ? ERROR_SUCCESS : GetLastError();
  result.returned = returned;
  result.call = ok ? eEspCallOk : eEspCallFailed;
  CloseHandle(driver);
  if (!ok) SetLastError(result.error);
  return result;
}

bool esp_driver_opens()
{
  HANDLE driver = openDriver();
  if (driver == INVALID_HANDLE_VALUE) return false;
  CloseHandle(driver);
  return true;
}

bool esp_flash_active()
{
  DWORD in[2] = {8, 0};
  EspFlashStatus status{};
  status.size = sizeof status;
  const sEspResult result = esp_ioctl(ESP_IOCTL_WAIT_FLASHDONE, in, sizeof in, &status, sizeof status);
  // The answer must reach past all four bytes of flashState; a shorter one counts as no flash.
  return result.ok() && result.returned >= offsetof(EspFlashStatus, flashState) + 4 && status.flashState == 1;
}

bool esp_query_ap_state(EspApState& state)
{
  std::memset(&state, 0, sizeof state);
  state.size = sizeof state;
  return esp_ioctl(ESP_IOCTL_GET_AP_STATE, nullptr, 0, &state, sizeof state).ok();
}

bool esp_query_firmware_version(DWORD& version, sEspResult& result)
{
  version = 0;
  result = esp_ioctl(ESP_IOCTL_GETFWVER, nullptr, 0, &version, sizeof version);
  // A false result can leave a rejected number in version: 0xFFFF arrives as 4 bytes but is out of
  // range, so callers must test the result.
  return result.ok() && result.returned == sizeof version && esp_version_valid(version);
}
