// The firmware package's answers to the spoken version report (the device report sources'
// espChipFirmwareVersion and espManifestVersion): start-up installs these two.
#pragma once

#include <optional>
#include <string>

// The version the module runs, asked of the module itself; false with the reason.
bool EspReportChipVersion(unsigned& version, std::string& error);

// The version a valid manifest `manifest` in folder `root` (Windows-1251 device paths) names;
// none when it cannot be read or is not valid.
std::optional<unsigned> EspReportManifestVersion(const char* root, const char* manifest);
