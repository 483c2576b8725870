// The store walk and the SD profiles.
#include "boardctl/usb/disk_stores.h"

#include "boardctl/text/board_text.h"
#include "platform/storemgr/storemgr.h"
#include "platform/registry/registry.h"
#include "platform/wince/handles.h"

namespace {

constexpr size_t kVolumeNameMax = 64;
constexpr const wchar_t* kSdClassKey = L"Drivers\\SDCARD\\ClientDrivers\\Class\\SDMemory_Class\\";

}  // namespace

void disk_walk(const std::function<bool(const sDiskStore&)>& visitor)
{
  DEVMGR_DEVICE_INFORMATION device{};
  device.dwSize = sizeof device;
  HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, L"DSK*", &device);
  if (search == INVALID_HANDLE_VALUE) return;
  bool more = true;
  do {
    HANDLE store = OpenStore(device.szLegacyName);
    if (store != INVALID_HANDLE_VALUE) {
      STOREINFO info{};
      info.cbSize = sizeof info;
      // A store that cannot be opened or read leaves more set, so it is skipped and the walk goes
      // on. When the visitor answers false, this handle and the search are still closed on the way
      // out.
      if (GetStoreInfo(store, &info)) more = visitor({device.szLegacyName, info.szProfile, store});
      CloseHandle(store);
    }
  } while (more && FindNextDevice(search, &device));
  FindClose(search);
}

bool disk_has_profile(const std::wstring& profile)
{
  bool found = false;
  disk_walk([&](const sDiskStore& disk) {
    // Each visit overwrites the flag, yet a match is kept because the same visit ends the walk.
    found = disk.profile == profile;
    return !found;
  });
  return found;
}

std::string disk_volume_name(HANDLE store)
{
  PARTINFO partition{};
  partition.cbSize = sizeof partition;
  HANDLE search = FindFirstPartition(store, &partition);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::wstring name;
  do {
    if ((partition.dwAttributes & PARTITION_ATTRIBUTE_MOUNTED) != 0 && partition.szVolumeName[0] != 0) {
      name = partition.szVolumeName;
      break;
    }
  } while (FindNextPartition(search, &partition));
  FindClose(search);
  // Cut before narrowing, so the limit counts wide characters: a 70-character name keeps its first
  // 64.
  return board_narrow(std::wstring_view(name).substr(0, kVolumeNameMax));
}

bool disk_sd_profile(bool external, std::wstring& profile)
{
  // Cleared first so that a failure leaves it empty; classify only logs the failure and then
  // relies on the empty string to skip the comparison.
  profile.clear();
  HKEY key = nullptr;
  const std::wstring path = std::wstring(kSdClassKey) + (external ? L"External" : L"Internal");
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t value[64] = {};
  // One element is held back so that the zeroed last one still ends a value stored without a
  // terminator: of 64, at most 63 are filled. A longer value fails the query and gives false.
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  const LONG result = RegQueryValueEx(key, L"Profile", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return false;
  profile = value;
  return !profile.empty();
}
