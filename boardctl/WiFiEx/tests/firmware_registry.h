// The Wi-Fi module's firmware state as the tests read and seed it in the registry, apart from
// the code under test.
#pragma once

#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace firmware_registry {

constexpr const wchar_t* kKey = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";

// Creates the key if it is absent, so a test can seed an empty registry. A failed ASSERT_EQ
// returns from this helper only; the calling test runs on.
inline void setDword(const wchar_t* name, DWORD value)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// An absent key, an absent value and a value of another type all give nullopt, which keeps them
// apart from a stored 0.
inline std::optional<DWORD> dword(const wchar_t* name)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // Closed before the status is examined, so both outcomes release the key.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

inline std::optional<std::wstring> text(const wchar_t* name)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[256] = {};
  // The size is in bytes, not characters. A longer text makes the query fail and gives nullopt,
  // never a cut string.
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(buffer);
}

}  // namespace firmware_registry
