// The check of the Wi-Fi module's firmware package "\Internal Card\ESP8266": the manifest, the
// four images against their MD5 sums, the version the module runs and the flashing state kept
// in the registry, and from these whether the module must be flashed. Used by the start-up
// update and by the spoken version report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The package's folder and its manifest, as both callers pass them.
constexpr const wchar_t* kEspPackageRoot = L"\\Internal Card\\ESP8266";
constexpr const wchar_t* kEspManifestName = L"fw-manifest.txt";

// One image of the package.
struct EspFirmwareFileEntry {
  std::wstring name;         // as the manifest names it
  std::wstring path;         // the device path checked
  std::wstring manifestMd5;
  std::wstring actualMd5;    // 32 lower-case digits once computed
  bool exists = false;
  bool md5Valid = false;
};

// The result of the package check.
struct EspFirmwareUpdateInfo {
  std::wstring root;
  std::wstring manifestPath;
  bool manifestValid = false;
  bool filesValid = false;
  bool chipValid = false;
  bool registryValid = false;
  bool driverValid = false;
  bool targetValid = false;
  bool forceValid = false;
  bool flashValid = false;
  bool updateRequired = false;
  uint32_t manifestVersion = 0;
  uint32_t chipVersion = 0;
  uint32_t registryVersion = 0;
  uint32_t driverVersion = 0;
  uint32_t targetVersion = 0;
  uint32_t forceValue = 0;
  uint32_t flashState = 0;
  EspFirmwareFileEntry boot;
  EspFirmwareFileEntry user1;
  EspFirmwareFileEntry init;
  EspFirmwareFileEntry blank;
  std::string chipError;
  std::string error;
};

// A module firmware version is valid when it is 1..0xFFFE.
constexpr bool EspIsValidVersion(uint32_t version)
{
  return version != 0 && version <= 0xFFFE;
}

// Whether an image name stays inside the package folder: not absolute ("\", "/" first, or a
// drive's ":" second) and without a ".." component.
bool EspIsConfinedName(std::wstring_view name);

// The MD5 of the whole file at the UTF-16 device path as 32 lower-case hex digits; false
// (logged) when the file cannot be opened or read.
bool EspMd5FileHex(const std::wstring& path, std::wstring& out);

// Checks one image named by the manifest against its manifest MD5 into `entry`; true when the
// file exists inside the package folder and its sum matches (case of A-F ignored).
bool EspCheckFirmwareFile(const EspFirmwareUpdateInfo& info, const std::wstring& name, const std::wstring& manifestMd5,
                          EspFirmwareFileEntry& entry);

// The module's firmware version from boardctl (live: from the module itself, otherwise the
// library may answer from its cache); false with `error` saying why.
bool EspGetChipFirmwareVersion(uint32_t* version, std::string& error, bool live);

// The version the module runs now, read without powering anything; false with `error`.
bool EspGetRegisteredChipVersion(uint32_t* version, std::string& error);

// Whether the module must be flashed with a valid package: its version read from the module
// differs; or, without it, the registry does not confirm a completed flash of this version.
bool EspUpdateRequired(const EspFirmwareUpdateInfo& info);

// The package's half of the check (steps that need no hardware): the manifest and the four
// images, broken images named aloud; false only when the manifest could not be read.
bool EspCheckPackageFromRoot(EspFirmwareUpdateInfo& info, const wchar_t* root, const wchar_t* manifestName);

// The module's half, after the package's: the version the module runs (stored as the
// registry's "CurrentVersion" when read), the registry state, whether an update is required
// and the error text; true when the manifest and all four images are valid.
bool EspCheckModule(EspFirmwareUpdateInfo& info, bool live);

// The package check; true when the manifest and all four images are valid. Broken images
// are named aloud. `info.error` tells why it failed.
bool EspGetFirmwareUpdateInfoFromRoot(EspFirmwareUpdateInfo& info, const wchar_t* root, const wchar_t* manifestName,
                                      bool live);

// Logs the check's result under `tag` ("before", "failed", "config-source").
void EspLogUpdateInfo(const EspFirmwareUpdateInfo& info, const char* tag);
