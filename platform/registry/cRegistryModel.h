// The registry's content in memory: keys by their full path (the root's name first, components
// joined by "\"), each with its values in the order they were first set. Paths and value names
// compare without regard to case and keep the case they were created with.
#pragma once

#include "platform/wince/wintypes.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// One value as the registry calls see it; string data is wchar_t units with their zero.
struct RegistryValue {
  std::wstring name;  // empty for the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

// One key: its path as first created, its values in the order first set.
struct RegistryKey {
  std::wstring path;
  std::vector<RegistryValue> values;
};

// The text of string data given as wchar_t bytes, up to its first zero (a partial last
// wchar_t is ignored).
std::wstring registry_string_from_data(const BYTE* data, size_t size);

// String data as it is stored and read back: the wchar_t units with a terminating zero.
std::vector<BYTE> registry_data_from_string(std::wstring_view text);

class cRegistryModel {
public:
  // Whether the key exists.
  bool hasKey(const std::wstring& path) const;

  // Creates the key and its missing parents; true when the key itself is new.
  bool createKey(const std::wstring& path);

  // Removes the key and every key below it; false when it does not exist.
  bool deleteTree(const std::wstring& path);

  // The value, or null when the key or the value does not exist.
  const RegistryValue* findValue(const std::wstring& path, const std::wstring& name) const;

  // The key's value at `index` in the order first set, or null past the last (or no key).
  const RegistryValue* valueAt(const std::wstring& path, size_t index) const;

  // Replaces or adds a value of an existing key; false when the key does not exist.
  bool setValue(const std::wstring& path, RegistryValue value);

  // Removes a value; false when it does not exist.
  bool deleteValue(const std::wstring& path, const std::wstring& name);

  // Every key, ordered by folded path (a parent before its children).
  const std::map<std::wstring, RegistryKey>& keys() const { return m_keys; }

private:
  std::map<std::wstring, RegistryKey> m_keys;
};
