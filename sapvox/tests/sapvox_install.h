// A device root on which the Sapvox voice is installed as the device's voice installation
// leaves it: the voice folder with its .ini, databases and the engine server (the built library
// under the name the registration gives), and the registration of the voice token, the user's
// default voice and the engine class. Shared by the end-to-end test and the benchmark.
#pragma once

#include "platform/registry/registry.h"
#include "testsupport/cTempDeviceRoot.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sapvoxinstall {

constexpr const wchar_t* kClsid = L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}";
constexpr const wchar_t* kToken = L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice";
constexpr const char* kVoiceFolder = "/Internal Card/Voices/Sapvox/voices/hqm-ref-Russian-Alyona-22khz/rur/";
constexpr const wchar_t* kVoiceData =
    L"\\internal card\\Voices\\Sapvox\\voices\\hqm-ref-Russian-Alyona-22khz\\rur\\rur_alyona_22k_ns.bvcu.ini";
constexpr const char* kServer = "/Internal Card/Voices/Sapvox/Sapvox.dll";
constexpr const wchar_t* kServerW = L"\\internal card\\Voices\\Sapvox\\Sapvox.dll";

using Values = std::vector<std::pair<const wchar_t*, std::wstring>>;

inline bool writeKey(HKEY root, const std::wstring& path, const Values& values)
{
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool written = true;
  for (const auto& [name, data] : values) {
    written = written && RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return written;
}

// Installs the voice with `library` (the built server) as its engine; false when a step failed.
inline bool installVoice(const cTempDeviceRoot& root, const std::string& library)
{
  const std::string folder = kVoiceFolder;
  root.writeFile(folder + "rur_alyona_22k_ns.bvcu.ini",
                 "; Alyona, 22 kHz\r\n"
                 "Language = \"rur\"\r\n"
                 "MBR \"rur_alyona_22k.mbr\" [FILEMAP]\r\n"
                 "BNF \"rur.bnf\"\r\n"
                 "DIC \"rur.dic\" [RAM_PROTECTED]\r\n");
  root.writeFile(folder + "rur_alyona_22k.mbr", "diphones");
  root.writeFile(folder + "rur.bnf", "grammar");
  root.writeFile(folder + "rur.dic", "dictionary");
  std::error_code error;
  if (!std::filesystem::copy_file(library, root.hostPath(kServer), std::filesystem::copy_options::overwrite_existing,
                                  error)) {
    return false;
  }
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + kClsid;
  return writeKey(HKEY_LOCAL_MACHINE, kToken,
                  {{nullptr, L"Sapvox Voice"}, {L"409", L"Sapvox Voice"}, {L"CLSID", kClsid}, {L"VoiceData", kVoiceData}}) &&
         writeKey(HKEY_LOCAL_MACHINE, std::wstring(kToken) + L"\\Attributes",
                  {{L"Gender", L"Female"}, {L"Language", L"419"}, {L"Age", L"Adult"}, {L"Vendor", L"Quorvane"},
                   {L"Name", L"SapvoxVoice"}}) &&
         writeKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices",
                  {{L"DefaultTokenId", std::wstring(L"HKEY_LOCAL_MACHINE\\") + kToken}}) &&
         writeKey(HKEY_CLASSES_ROOT, clsidKey, {{nullptr, L"SapvoxEngine Class"}}) &&
         writeKey(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", {{nullptr, kServerW}, {L"ThreadingModel", L"Both"}}) &&
         writeKey(HKEY_CLASSES_ROOT, clsidKey + L"\\ProgID", {{nullptr, L"TtsEng.SapvoxEngine.1"}});
}

}  // namespace sapvoxinstall
