// What the voice installation tests share: a temporary device root, the log, voice packages
// on the external card made with minizip's writer, an installed voice folder and its marker,
// and registry values read back through the registry calls.
#pragma once

#include "app/zip/tests/zip_builder.h"
#include "platform/registry/registry.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voicetest {

constexpr const char* kPackage = "/External Card/Sapvox.zip";
constexpr const char* kMarker = "/Internal Card/Voices/Sapvox.zip.info";
constexpr const char* kVoice = "/Internal Card/Voices/Sapvox/";

// The engine's files of a voice, each holding `tag` so that a test can tell whose they are.
inline std::vector<std::pair<std::string, std::string>> voiceFiles(const std::string& version, const std::string& tag)
{
  return {
      {"ver.txt", "babile_ver=" + version + "\r\n"},
      {"libcwce.dll", "libcwce " + tag},
      {"babiledll.dll", "babiledll " + tag},
      {"Sapvox.dll", "Sapvox " + tag},
      {"voices/hqm-ref-Russian-Alyona-22khz/rur/rur_alyona_22k_ns.bvcu.ini", "voice data " + tag},
  };
}

class cVoiceTest : public ::testing::Test {
protected:
  // A package of the voice files below "Sapvox/", the version file first and stored, as the
  // maker's packages are, so that its version text lies in the package's first bytes. Extra
  // entries follow. Returns the package size.
  uint64_t writePackage(const std::string& version, const std::string& tag,
                        std::vector<ziptest::Entry> extra = {})
  {
    std::vector<ziptest::Entry> entries;
    for (const auto& [name, data] : voiceFiles(version, tag)) {
      entries.push_back(ziptest::item("Sapvox/" + name, data, name == "ver.txt" ? 0 : Z_DEFLATED));
    }
    ziptest::Entry folder = ziptest::item("Sapvox/empty/", "", 0);
    folder.external = 0x10;
    entries.push_back(folder);
    for (ziptest::Entry& entry : extra) entries.push_back(std::move(entry));
    EXPECT_TRUE(ziptest::writeZip(m_root.hostPath(kPackage), entries));
    return std::filesystem::file_size(m_root.hostPath(kPackage));
  }

  // An installed voice folder with one file that no package holds.
  void installVoice(const std::string& version, const std::string& tag)
  {
    for (const auto& [name, data] : voiceFiles(version, tag)) m_root.writeFile(std::string(kVoice) + name, data);
    m_root.writeFile(std::string(kVoice) + "only-installed.txt", "old");
  }

  void writeMarker(uint64_t size)
  {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(size >> (8 * i));
    m_root.writeFile(kMarker, bytes);
  }

  // The marker's value; -1 when it is missing or not 8 bytes.
  int64_t markerValue() const
  {
    if (!m_root.exists(kMarker)) return -1;
    const std::string bytes = m_root.readFile(kMarker);
    if (bytes.size() != 8) return -1;
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<int64_t>(size);
  }

  // A REG_SZ value read back through the registry calls; "<missing>" when absent.
  static std::wstring registryString(HKEY root, const wchar_t* key, const wchar_t* name)
  {
    HKEY opened = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return L"<missing>";
    DWORD type = 0;
    DWORD size = 0;
    std::wstring value;
    if (RegQueryValueEx(opened, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size % sizeof(wchar_t) == 0 && size > 0) {
      value.resize(size / sizeof(wchar_t));
      RegQueryValueEx(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
      if (!value.empty() && value.back() == L'\0') value.pop_back();
    } else {
      value = L"<missing>";
    }
    RegCloseKey(opened);
    return value;
  }

  static std::wstring tokenName()
  {
    return registryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice", nullptr);
  }

  bool registered() const { return m_root.exists("/Windows/registry.ini") && tokenName() == L"Sapvox Voice"; }

  cTempDeviceRoot m_root;
  cLogCapture m_log;
};

}  // namespace voicetest
