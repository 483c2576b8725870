// The disk stores the simulated board has attached, process-wide: what the storage-manager
// calls of storemgr.h answer from. cSimStorage fills it; the calls read copies.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/wince/wintypes.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sSimPartition {
  std::wstring volumeName;  // also the folder under the device root that holds its files
  bool mounted = true;
};

struct sSimStore {
  std::wstring deviceName;  // "DSK1:"
  std::wstring profile;     // "USBHDProfile", "USBCDProfile", "SDMemoryExternal" ...
  std::vector<sSimPartition> partitions;
  DWORD volumeSerial = 0;
};

class cStoreTable {
public:
  // The table of the process.
  static cStoreTable& instance();

  // Adds or replaces the store of its device name.
  void attach(const sSimStore& store);

  // Removes the store; whether it was there.
  bool detach(const std::wstring& deviceName);

  // Removes every store.
  void clear();

  // A copy of the store of the device (names compare without case), if attached.
  std::optional<sSimStore> find(const std::wstring& deviceName) const;

  // Copies of every store, in device-name order.
  std::vector<sSimStore> stores() const;

  // The store one of whose mounted volumes is the name (case ignored), if any.
  std::optional<sSimStore> findByVolume(const std::wstring& volumeName) const;

  // Faults of OpenStore and GetFileInformationByPath.
  cFaultSwitch& openFaults() { return m_openFaults; }
  cFaultSwitch& fileFaults() { return m_fileFaults; }

private:
  mutable std::mutex m_lock;
  std::map<std::wstring, sSimStore> m_stores;  // by case-folded device name
  cFaultSwitch m_openFaults;
  cFaultSwitch m_fileFaults;
};
