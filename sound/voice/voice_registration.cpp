// The engine's libraries in the Windows folder and the SAPI and COM registration of Sapvox.
// Only files are copied and registry values written; nothing here loads or runs them.
#include "sound/voice/voice_install.h"
#include "sound/voice/voice_paths.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/registry/registry.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Copies the engine's two libraries into the Windows folder and then writes the registration from
// one static table. register_babile makes sure that the folder exists before it copies, and goes
// on to the registry even when a copy fails. user_set_Alyona hands the table row by row to
// writeKey and stops at the first failure, without taking back what is already written. Running it
// again sets the same values, so it can be repeated at each start.
#define SAPVOX_CLSID L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}"
// These three are macros because the table joins them with neighbouring literals at compile time,
// as in L"CLSID\\" SAPVOX_CLSID, which a constant pointer does not allow.
#define SAPVOX_TYPELIB L"{29DF3894-FEBD-4632-AF09-1C06C9D8F417}"
#define SAPVOX_TOKEN L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice"

constexpr const wchar_t* kVoiceData =
    L"\\internal card\\Voices\\Sapvox\\voices\\hqm-ref-Russian-Alyona-22khz\\rur\\rur_alyona_22k_ns.bvcu.ini";
// Used for InprocServer32 and for the win32 and HELPDIR keys of the type library, so the three
// stay the same.
constexpr const wchar_t* kEngineServer = L"\\internal card\\Voices\\Sapvox\\Sapvox.dll";
constexpr const wchar_t* kEngineClass = L"SapvoxEngine Class";
constexpr const wchar_t* kProgId = L"TtsEng.SapvoxEngine.1";
constexpr const wchar_t* kIndependentProgId = L"TtsEng.SapvoxEngine";

// Holds bare pointers, so name and data must outlive the static table; string literals do.
struct RegistryValue {
  const wchar_t* name;  // null: the key's default value
  const wchar_t* data;
};

struct RegistryKey {
  HKEY root;
  const wchar_t* path;
  bool openFirst;  // opened when it exists, created only when not
  std::vector<RegistryValue> values;
};

// The registration, key by key in the order it is written.
const std::vector<RegistryKey>& registrationTable()
{
  // Built on the first call and kept, so the returned reference stays valid. A value added here
  // also needs a row in the registration test.
  static const std::vector<RegistryKey> table = {
      {HKEY_LOCAL_MACHINE, SAPVOX_TOKEN, false,
       {{nullptr, L"Sapvox Voice"}, {L"409", L"Sapvox Voice"}, {L"CLSID", SAPVOX_CLSID}, {L"VoiceData", kVoiceData}}},
      {HKEY_LOCAL_MACHINE, SAPVOX_TOKEN L"\\Attributes", false,
       {{L"Gender", L"Female"},
        {L"Language", L"419"},
        {L"Age", L"Adult"},
        {L"Vendor", L"Quorvane"},
        {L"Name", L"SapvoxVoice"}}},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", true,
       {{L"DefaultTokenId", L"HKEY_LOCAL_MACHINE\\" SAPVOX_TOKEN}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID, false, {{nullptr, kEngineClass}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\InprocServer32", false,
       {{nullptr, kEngineServer}, {L"ThreadingModel", L"Both"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\ProgID", false, {{nullptr, kProgId}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\TypeLib", false, {{nullptr, SAPVOX_TYPELIB}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\VersionIndependentProgID", false,
       {{nullptr, kIndependentProgId}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine", false, {{nullptr, kEngineClass}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine\\CLSID", false, {{nullptr, SAPVOX_CLSID}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine\\CurVer", false, {{nullptr, kProgId}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine.1", false, {{nullptr, kEngineClass}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine.1\\CLSID", false, {{nullptr, SAPVOX_CLSID}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0", false, {{nullptr, L"Sapvox Engine 1.0 Type Library"}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0\\0\\win32", false, {{nullptr, kEngineServer}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0\\HELPDIR", false, {{nullptr, kEngineServer}}},
  };
  return table;
}

#undef SAPVOX_CLSID
#undef SAPVOX_TYPELIB
#undef SAPVOX_TOKEN

bool writeKey(const RegistryKey& row)
{
  HKEY key = nullptr;
  // For a row without openFirst the open is not even tried. The user's key is opened when present,
  // and a failed open falls through to the creation below.
  bool opened = row.openFirst && RegOpenKeyEx(row.root, row.path, 0, KEY_WRITE, &key) == ERROR_SUCCESS;
  if (!opened && RegCreateKeyEx(row.root, row.path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                nullptr) != ERROR_SUCCESS) {
    // Neither call gave a key, so there is nothing to close.
    return false;
  }
  bool written = true;
  for (const RegistryValue& value : row.values) {
    // REG_SZ data is measured in bytes with its terminating null: L"Both" has 4 + 1 units, 10
    // bytes where wchar_t has two.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(value.data) + 1) * sizeof(wchar_t));
    if (RegSetValueEx(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data), bytes) !=
        ERROR_SUCCESS) {
      // Leaves the loop instead of returning, so that the key is still closed. Values set before
      // the failure stay.
      written = false;
      break;
    }
  }
  RegCloseKey(key);
  return written;
}

// The Windows folder sits directly under the device root; a fresh device root may lack it.
void ensureWindowsFolder()
{
  // The result of the creation is not checked here; if the folder is still lacking, the copies
  // that follow fail and are reported.
  if (!is_directory_a("\\Windows", eIoReportSilent, false)) win_create_directory_a("\\Windows");
}

void copyEngineFile(const char* name, const char* target)
{
  const std::string source = std::string(voice_paths::kVoicesFolder) + name;
  // FALSE lets the copy overwrite an existing target, which a renewed voice needs to replace the
  // older library.
  if (win_copy_file_a(source.c_str(), target, FALSE)) return;
  io_report_win32_error(source.c_str(), eIoReportSilent, nullptr, "CopyFileA", true);
}

}  // namespace

void register_babile()
{
  // Must come first, because CopyFile does not create the target's folder.
  ensureWindowsFolder();
  copyEngineFile("Sapvox\\libcwce.dll", "\\Windows\\libcwce.dll");
  copyEngineFile("Sapvox\\babiledll.dll", "\\Windows\\babiledll.dll");
  if (user_set_Alyona() == 0) sdlog_error("%s: user_set_Alyona failed!", "register_babile");
}

int user_set_Alyona()
{
  for (const RegistryKey& row : registrationTable()) {
    // Rows after the failing one are not tried, so a result of 0 can leave part of the
    // registration written.
    if (!writeKey(row)) return 0;
  }
  return 1;
}
