// What the device reports ask of the hardware bridge, the Wi-Fi module, the USB modem router
// and the voice installation. Those subsystems install their answers at start-up; a missing
// answer counts as a failed query.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>
#include <optional>
#include <string>

class cComplexPhrase;

struct DeviceReportSources {
  // The board's version text (at most 128 bytes); false when the bridge failed.
  std::function<bool(std::string& text)> boardVersionText;
  // The cached hardware identity: board number and microcontroller firmware number.
  std::function<bool(unsigned& board, unsigned& firmware)> cachedHardware;
  // The Wi-Fi module's firmware version asked of the chip; false with an error text.
  std::function<bool(unsigned& version, std::string& error)> espChipFirmwareVersion;
  // The firmware version a valid manifest file `manifest` in folder `root` names; none when
  // it cannot be read or names none.
  std::function<std::optional<unsigned>(const char* root, const char* manifest)> espManifestVersion;
  // Appends the USB modem router's status in words to `status`.
  std::function<void(cComplexPhrase& status)> routerStatus;
  // The installed synthesiser's version text; empty when none is installed.
  std::function<std::string()> synthesiserVersion;
};

// The slot of the device report sources.
cHookSlot<DeviceReportSources>& device_report_sources();
