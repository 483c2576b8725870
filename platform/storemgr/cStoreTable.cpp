// The process-wide table of simulated stores.
#include "platform/storemgr/cStoreTable.h"

#include <cwctype>

std::wstring storage_upper(const std::wstring& text)
{
  std::wstring upper = text;
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return upper;
}

cStoreTable& cStoreTable::instance()
{
  static cStoreTable table;
  return table;
}

void cStoreTable::attach(const sSimStore& store)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_stores[storage_upper(store.deviceName)] = store;
}

bool cStoreTable::detach(const std::wstring& deviceName)
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stores.erase(storage_upper(deviceName)) > 0;
}

void cStoreTable::clear()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_stores.clear();
}

std::optional<sSimStore> cStoreTable::find(const std::wstring& deviceName) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_stores.find(storage_upper(deviceName));
  if (it == m_stores.end()) return std::nullopt;
  return it->second;
}

std::vector<sSimStore> cStoreTable::stores() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<sSimStore> all;
  for (const auto& [name, store] : m_stores) all.push_back(store);
  return all;
}

std::optional<sSimStore> cStoreTable::findByVolume(const std::wstring& volumeName) const
{
  const std::wstring wanted = storage_upper(volumeName);
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& [name, store] : m_stores) {
    for (const sSimPartition& partition : store.partitions) {
      if (partition.mounted && storage_upper(partition.volumeName) == wanted) return store;
    }
  }
  return std::nullopt;
}
