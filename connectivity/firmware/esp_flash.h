// Flashing the Wi-Fi module: the configuration the module's driver reads from the registry
// before a programming power-on, and the wait for the driver to report the end of flashing.
#pragma once

#include "platform/board/wifi/esp_driver.h"

#include <string>

struct EspFirmwareUpdateInfo;

// The bound of the whole wait for the driver: opening it and the flash-done request.
constexpr DWORD kEspFlashWaitMs = 120000;

// Writes the flashing configuration of a checked package ("AutoUpdate" 1, "ForceUpdate" 1,
// "FlashState" 0, empty "FlashError", "TargetVersion", the four image paths and their MD5
// texts); true when the key opened and every write succeeded.
bool EspWriteFirmwareConfig(const EspFirmwareUpdateInfo& info);

// The module driver's device name: "ESP<Index>:" from the registry, else "ESP2:".
std::wstring EspDriverDeviceName();

// Waits up to `timeoutMs` in all for the driver to open and report the end of flashing;
// true with `status` filled when the driver answered.
bool EspWaitFlashDone(DWORD timeoutMs, EspFlashStatus& status);
