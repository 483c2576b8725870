// The module's firmware state in the registry key "SOFTWARE\VOCAMOR\ESP8266\Firmware", shared
// with the driver and the firmware updater: "ForceUpdate", "FlashState", "FlashError" and the
// cached "CurrentVersion".
#pragma once

#include "platform/wince/wintypes.h"

// Before a programming power-on from cold: clears "FlashState" and "FlashError" unless an
// update is forced.
void WifiFirmwareClearFlashStateOnColdPowerOn();

// Before a runtime power-on: clears "ForceUpdate", "FlashState" and "FlashError".
void WifiFirmwarePrepareRuntimePowerOn(const char* reason);

// The live version from the chip, cached on success (cacheWritten tells whether the write
// worked) and removed from the cache on failure. False when no valid version was read.
bool WifiFirmwareQueryChipVersion(DWORD& version, bool& cacheWritten);

// "CurrentVersion" when it holds a valid version.
bool WifiFirmwareCachedVersion(DWORD& version);

// Writes "CurrentVersion"; false when the registry refused.
bool WifiFirmwareWriteVersionCache(DWORD version);

// Deletes "CurrentVersion".
void WifiFirmwareDeleteVersionCache();
