// Shorthands of the registry tests and their second process: one value written or read
// through a key opened for the call.
#pragma once

#include "platform/registry/registry.h"

#include <string>
#include <vector>

namespace regtest {

inline LONG setValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type,
                     const void* data, DWORD size)
{
  HKEY opened = nullptr;
  LONG result = RegCreateKeyEx(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                               &opened, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueEx(opened, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(opened);
  return result;
}

inline LONG setDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value)
{
  return setValue(root, key, name, REG_DWORD, &value, sizeof value);
}

inline LONG setString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
  return setValue(root, key, name, REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The value's type and bytes; the result of the failing call otherwise.
inline LONG getValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD& type,
                     std::vector<BYTE>& data)
{
  HKEY opened = nullptr;
  LONG result = RegOpenKeyEx(root, key, 0, KEY_READ, &opened);
  if (result != ERROR_SUCCESS) return result;
  DWORD size = 0;
  result = RegQueryValueEx(opened, name, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    data.assign(size, 0);
    result = RegQueryValueEx(opened, name, nullptr, &type, data.data(), &size);
  }
  RegCloseKey(opened);
  return result;
}

// The text of a REG_SZ value, or "" when it cannot be read as one.
inline std::wstring getString(HKEY root, const wchar_t* key, const wchar_t* name)
{
  DWORD type = 0;
  std::vector<BYTE> data;
  if (getValue(root, key, name, type, data) != ERROR_SUCCESS || type != REG_SZ) return L"";
  if (data.size() < sizeof(wchar_t)) return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
}

// The number of a REG_DWORD value, or `fallback` when it cannot be read as one.
inline DWORD getDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD fallback)
{
  DWORD type = 0;
  std::vector<BYTE> data;
  if (getValue(root, key, name, type, data) != ERROR_SUCCESS || type != REG_DWORD) return fallback;
  if (data.size() != sizeof(DWORD)) return fallback;
  return *reinterpret_cast<const DWORD*>(data.data());
}

}  // namespace regtest
