// The Wi-Fi module's firmware manifest "fw-manifest.txt": a text of "key = value" lines naming
// the package's version and its four images with their MD5 sums.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a manifest says; names and sums are UTF-16 (one unit per wchar_t), names as written.
struct EspFirmwareManifest {
  bool versionValid = false;  // at least one digit was read for "version"
  uint32_t version = 0;
  std::wstring boot;
  std::wstring user1;
  std::wstring init;
  std::wstring blank;
  std::wstring bootMd5;
  std::wstring user1Md5;
  std::wstring initMd5;
  std::wstring blankMd5;
};

// Parses the manifest text (Windows-1251, lines separated by LF) into `manifest`, which is
// reset first. Never fails: unknown keys and malformed lines are skipped; a later key wins.
void EspParseManifest(std::string_view text, EspFirmwareManifest& manifest);

// Returns the key of a manifest line in its compared form: ASCII capitals made small and
// every "_", "-", blank and tab removed ("Boot_MD5" and "bootmd5" are the same key).
std::string EspManifestKey(std::string_view key);

// Reads and parses the manifest at the UTF-16 device path. False with `error` set to
// "manifest open failed", "manifest is empty" or "manifest read failed".
bool EspLoadManifest(const std::wstring& path, EspFirmwareManifest& manifest, std::string& error);

// Whether the text is exactly 32 hexadecimal digits (either case).
bool EspIsMd5Text(std::wstring_view text);
