/*
 * Keeps the registry tree as a flat map from folded path to key, so a lookup is one map search and
 * a subtree is the set of entries whose path starts with the parent's path and a backslash.
 * Callers pass paths in any case; each method folds them before it touches the map, while the key
 * keeps its first spelling. Nothing here locks or writes to disk, and pointers to values last only
 * until the model changes.
 */
#include "platform/registry/cRegistryModel.h"

#include "platform/registry/registry_text.h"

#include <algorithm>
#include <cstring>

namespace {

// Folds both sides of the comparison and searches linearly, since values stay in the order they
// were set rather than sorted by name.
std::vector<RegistryValue>::const_iterator findIn(const std::vector<RegistryValue>& values,
                                                  const std::wstring& name)
{
  const std::wstring folded = regtext::fold(name);
  return std::find_if(values.begin(), values.end(), [&](const RegistryValue& value) {
    return regtext::fold(value.name) == folded;
  });
}

}  // namespace

// With a 4-byte wchar_t, 10 bytes give two characters and the last 2 bytes are dropped. Null data
// is fine when size is zero, because the copy is then skipped.
std::wstring registry_string_from_data(const BYTE* data, size_t size)
{
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return text;
}

std::vector<BYTE> registry_data_from_string(std::wstring_view text)
{
  std::vector<BYTE> data((text.size() + 1) * sizeof(wchar_t), 0);
  if (!text.empty()) std::memcpy(data.data(), text.data(), text.size() * sizeof(wchar_t));
  return data;
}

bool cRegistryModel::hasKey(const std::wstring& path) const
{
  return m_keys.count(regtext::fold(path)) != 0;
}

bool cRegistryModel::createKey(const std::wstring& path)
{
  bool created = false;
  size_t end = 0;
  while (end != std::wstring::npos) {
    end = path.find(L'\\', end + 1);
    const std::wstring prefix = path.substr(0, end);
    // For "A\B\C" the loop emplaces "A", "A\B" and "A\B\C" in turn. emplace leaves an existing key
    // and its values alone, and the last round is the full path, so its result is the one
    // returned.
    created = m_keys.emplace(regtext::fold(prefix), RegistryKey{prefix, {}}).second;
  }
  return created;
}

bool cRegistryModel::deleteTree(const std::wstring& path)
{
  const std::wstring folded = regtext::fold(path);
  if (m_keys.erase(folded) == 0) return false;
  // The backslash keeps siblings out: deleting "a\b" takes "a\b\c" but leaves "a\bc".
  const std::wstring below = folded + L'\\';
  std::erase_if(m_keys, [&](const auto& entry) { return entry.first.starts_with(below); });
  return true;
}

const RegistryValue* cRegistryModel::findValue(const std::wstring& path,
                                               const std::wstring& name) const
{
  const auto key = m_keys.find(regtext::fold(path));
  if (key == m_keys.end()) return nullptr;
  const auto value = findIn(key->second.values, name);
  return value == key->second.values.end() ? nullptr : &*value;
}

const RegistryValue* cRegistryModel::valueAt(const std::wstring& path, size_t index) const
{
  const auto key = m_keys.find(regtext::fold(path));
  if (key == m_keys.end() || index >= key->second.values.size()) return nullptr;
  return &key->second.values[index];
}

bool cRegistryModel::setValue(const std::wstring& path, RegistryValue value)
{
  const auto key = m_keys.find(regtext::fold(path));
  if (key == m_keys.end()) return false;
  std::vector<RegistryValue>& values = key->second.values;
  const auto existing = findIn(values, value.name);
  if (existing == values.end()) {
    values.push_back(std::move(value));
  } else {
    // The name keeps the case it was first written with, as the device's registry does.
    value.name = existing->name;
    // Overwriting in place keeps the value's index, so enumeration order does not shift when a
    // value is set again.
    values[existing - values.begin()] = std::move(value);
  }
  return true;
}

bool cRegistryModel::deleteValue(const std::wstring& path, const std::wstring& name)
{
  const auto key = m_keys.find(regtext::fold(path));
  if (key == m_keys.end()) return false;
  std::vector<RegistryValue>& values = key->second.values;
  const auto existing = findIn(values, name);
  if (existing == values.end()) return false;
  values.erase(existing);
  return true;
}
