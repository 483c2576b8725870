// A firmware package laid in a test's device root: four small images, their MD5 sums
// computed independently (OpenSSL) and a manifest that names them.
#pragma once

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace esp_test {

inline std::string md5Hex(const std::string& bytes)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The package's standard image names and a content of their own for each.
struct sImage {
  const char* key;
  const char* name;
  std::string bytes;
};

inline sImage kImages[] = {
    {"boot", "boot_v1.6.bin", std::string("boot image\0\x01\x02", 13)},
    {"user1", "user1.4096.new.4.bin", std::string(5000, '\x5a')},
    {"init", "esp_init_data_default.bin", std::string(128, '\x07')},
    {"blank", "blank.bin", std::string(4096, '\xff')},
};

constexpr const char* kFolder = "/Internal Card/ESP8266/";

// Writes the four images and returns a manifest text naming them with their sums.
inline std::string writeImages(const cTempDeviceRoot& root)
{
  std::string manifest;
  for (const sImage& image : kImages) {
    root.writeFile(std::string(kFolder) + image.name, image.bytes);
    manifest += std::string(image.key) + "=" + image.name + "\n";
    manifest += std::string(image.key) + "_md5=" + md5Hex(image.bytes) + "\n";
  }
  return manifest;
}

// A complete valid package of `version`.
inline void writePackage(const cTempDeviceRoot& root, unsigned version)
{
  const std::string manifest = "version=" + std::to_string(version) + "\n" + writeImages(root);
  root.writeFile(std::string(kFolder) + "fw-manifest.txt", manifest);
}

inline void writeManifest(const cTempDeviceRoot& root, const std::string& text)
{
  root.writeFile(std::string(kFolder) + "fw-manifest.txt", text);
}

}  // namespace esp_test

#include "platform/registry/registry.h"

#include <optional>

namespace esp_test {

constexpr const wchar_t* kFirmwareKey = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";

inline void setDword(const wchar_t* name, DWORD value)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kFirmwareKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

inline std::optional<DWORD> dword(const wchar_t* name)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirmwareKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

inline std::optional<std::wstring> text(const wchar_t* name)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirmwareKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[256] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(buffer);
}

}  // namespace esp_test
