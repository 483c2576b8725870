// The process-wide table of simulated stores.
#include "platform/storemgr/cStoreTable.h"

#include "platform/registry/registry_text.h"

// Holds the attached stores in one map keyed by the case-folded device name, so attaching,
// detaching and finding all fold the name they are given first. Everything that touches the map
// takes the same lock, and results leave as copies. A caller can therefore use a store without the
// lock, but has to ask again to see later changes.
cStoreTable& cStoreTable::instance()
{
  static cStoreTable table;
  return table;
}

void cStoreTable::attach(const sSimStore& store)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_stores[regtext::fold(store.deviceName)] = store;
}

bool cStoreTable::detach(const std::wstring& deviceName)
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stores.erase(regtext::fold(deviceName)) > 0;
}

void cStoreTable::clear()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_stores.clear();
}

std::optional<sSimStore> cStoreTable::find(const std::wstring& deviceName) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_stores.find(regtext::fold(deviceName));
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
  const std::wstring wanted = regtext::fold(volumeName);
  std::lock_guard<std::mutex> guard(m_lock);
  // Unmounted partitions do not count. If two stores have a mounted volume of the same name, the
  // one whose folded device name sorts first wins.
  for (const auto& [name, store] : m_stores) {
    for (const sSimPartition& partition : store.partitions) {
      if (partition.mounted && regtext::fold(partition.volumeName) == wanted) return store;
    }
  }
  return std::nullopt;
}
