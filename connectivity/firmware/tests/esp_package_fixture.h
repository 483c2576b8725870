// A firmware package laid in a test's device root: four small images, their MD5 sums
// computed independently (OpenSSL) and a manifest that names them.
#pragma once

#include "boardctl/WiFiEx/tests/firmware_registry.h"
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

// The firmware state in the registry.
using firmware_registry::dword;
using firmware_registry::setDword;
using firmware_registry::text;

}  // namespace esp_test
