/*
 * Holds the registry keys that let COM find and load the engine, and the one module object of its
 * server. In the table two ProgIDs lead to the class id, whose key names them in return along with
 * the library to load and its threading model; the type library's keys follow.
 */
#include "sapvox/engine/sapvox_registration.h"

// String macros, so that adjacent literals join into key paths. The class id must stay equal to
// CLSID_SapvoxEngine, which DllGetClassObject serves.
#define SAPVOX_CLSID L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}"
#define SAPVOX_TYPELIB L"{29DF3894-FEBD-4632-AF09-1C06C9D8F417}"

const std::vector<sComRegKey>& sapvoxRegistrationTable()
{
  // Each key stands before its subkeys. A null value name means the key's default value.
  static const std::vector<sComRegKey> table = {
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine.1", false, {{nullptr, L"SapvoxEngine Class"}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine.1\\CLSID", false, {{nullptr, SAPVOX_CLSID}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine", false, {{nullptr, L"SapvoxEngine Class"}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine\\CLSID", false, {{nullptr, SAPVOX_CLSID}}},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine\\CurVer", false, {{nullptr, L"TtsEng.SapvoxEngine.1"}}},
      // The shared CLSID key is never in the table, so unregistration leaves it.
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID, false, {{nullptr, L"SapvoxEngine Class"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\ProgID", false, {{nullptr, L"TtsEng.SapvoxEngine.1"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\VersionIndependentProgID", false,
       {{nullptr, L"TtsEng.SapvoxEngine"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\InprocServer32", false,
       {{nullptr, L"%MODULE%"}, {L"ThreadingModel", L"Both"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" SAPVOX_CLSID L"\\TypeLib", false, {{nullptr, SAPVOX_TYPELIB}}},
      // The type library (SAPVOXENGLib) exists only as its registry entry.
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB, false, {}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0", false, {{nullptr, L"Sapvox Engine 1.0 Type Library"}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0\\0\\win32", false, {{nullptr, L"%MODULE%"}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0\\FLAGS", false, {{nullptr, L"0"}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" SAPVOX_TYPELIB L"\\1.0\\HELPDIR", false, {{nullptr, L"%MODULE%"}}},
  };
  return table;
}

cComModule& sapvoxModule()
{
  // Made on first use and shared, so that DllCanUnloadNow asks the same object that
  // DllGetClassObject was given.
  static cComModule module;
  return module;
}
