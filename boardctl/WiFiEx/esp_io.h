// Calls of the module driver "ESP2:": each opens the driver, makes one control call and
// closes it again, since the driver comes and goes with the module's power.
#pragma once

#include <cstddef>  // esp_driver.h uses size_t

#include "platform/board/wifi/esp_driver.h"
#include "platform/wince/wintypes.h"

// How one driver call ended.
enum eEspCall {
  eEspCallOk,
  eEspCallFailed,      // the control call failed; error holds its last error
  eEspCallNotOpened,   // "ESP2:" did not open; error holds the open's last error
};

struct sEspResult {
  eEspCall call = eEspCallNotOpened;
  DWORD error = 0;
  DWORD returned = 0;  // bytes the driver returned
  bool ok() const { return call == eEspCallOk; }
};

// One control call on a fresh handle of "ESP2:".
sEspResult esp_ioctl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize);

// Whether "ESP2:" opens now.
bool esp_driver_opens();

// Whether the module's flash is being written (the flash-state query); false when the driver
// is not there or does not answer.
bool esp_flash_active();

// The access point state; false when the query failed.
bool esp_query_ap_state(EspApState& state);

// The live firmware version: true with a version 1..0xFFFE when the driver gave 4 bytes.
bool esp_query_firmware_version(DWORD& version, sEspResult& result);

// A firmware version is valid when it is 1..0xFFFE.
constexpr bool esp_version_valid(DWORD version)
{
  return version >= 1 && version <= 0xFFFE;
}
