/*
 * Writes a fixed table of power interface classes into the registry, one string value per class,
 * named by its GUID in braces.
 */
#include "platform/board/power/power_interfaces.h"

#include "platform/registry/registry.h"

#include <cstdio>
#include <string>

namespace {

struct sPowerClass {
  GUID guid;
  const wchar_t* description;
};

constexpr sPowerClass kClasses[] = {
    {POWER_CLASS_GENERIC, L"Generic power-manageable devices"},
    {POWER_CLASS_BLOCK, L"Power-manageable block devices"},
    {POWER_CLASS_NDIS, L"Power-manageable NDIS miniports"},
};

std::wstring classText(const GUID& guid)
{
  wchar_t text[40];
  // The text is 38 characters, so 40 leave room for the terminator.
  std::swprintf(text, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace

bool sim_list_power_interfaces()
{
  HKEY key = nullptr;
  // An existing key is opened with its values intact, so a repeated call only overwrites its own
  // entries.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, POWER_INTERFACES_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool written = true;
  for (const sPowerClass& powerClass : kClasses) {
    const std::wstring description = powerClass.description;
    // The write stands before "&& written", so a failed class does not stop the later ones, yet
    // still makes the result false.
    written = RegSetValueEx(key, classText(powerClass.guid).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(description.c_str()),
                            static_cast<DWORD>((description.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
              written;
  }
  RegCloseKey(key);
  return written;
}
