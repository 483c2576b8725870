// Looks into HKEY_CLASSES_ROOT of the registry stand-in, for tests of servers that register
// themselves.
#pragma once

#include "platform/registry/registry.h"

#include <string>

namespace com_test {

inline bool classKeyExists(const std::wstring& path)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The default (null name) or named string value of HKEY_CLASSES_ROOT\path; "<missing>" when absent.
inline std::wstring classValue(const std::wstring& path, const wchar_t* name = nullptr)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<missing>";
  wchar_t data[1024] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::wstring(data) : L"<missing>";
}

}  // namespace com_test
