// The storage-manager calls over the simulator's store table and the device root's folders.
#include "platform/storemgr/storemgr.h"

#include "platform/storemgr/cStoreTable.h"
#include "platform/devroot/devroot.h"
#include "platform/registry/registry_text.h"
#include "platform/wince/cDeviceModel.h"
#include "platform/wince/field_text.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A search handle's object: the items found up front, handed out one by one.
template <class T>
class cSearch : public cKernelObject {
public:
  // The items are fixed here, so devices, partitions or files that come and go during a search do
  // not change what it hands out.
  explicit cSearch(std::vector<T> items) : m_items(std::move(items)) {}
  bool next(T& item)
  {
    if (m_next >= m_items.size()) return false;
    item = m_items[m_next++];
    return true;
  }

private:
  std::vector<T> m_items;
  size_t m_next = 0;
};

// Keeps the device name and not a copy of the store. Each call looks the store up again, so a
// handle may outlive its store, and works again once a store is attached under the same name.
class cStoreHandle : public cKernelObject {
public:
  explicit cStoreHandle(std::wstring deviceName) : m_deviceName(std::move(deviceName)) {}
  const std::wstring& deviceName() const { return m_deviceName; }

private:
  const std::wstring m_deviceName;
};

// '*' and '?' wildcards, Latin and Cyrillic case ignored.
bool wildcardMatch(const std::wstring& pattern, const std::wstring& text)
{
  const std::wstring p = regtext::fold(pattern);
  const std::wstring t = regtext::fold(text);
  // starP is the last '*' met and starT the text position up to which it has swallowed characters.
  // With "DSK*:" and "DSK10:" the star is met at position 3 and first takes nothing; ':' fails
  // against '1' and then '0', so the star takes both, and ':' matches at position 5.
  size_t pi = 0, ti = 0, starP = std::wstring::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == L'*') {
      starP = pi++;
      starT = ti;
    } else if (starP != std::wstring::npos) {
      // A mismatch after a star: the star swallows one more character and the rest of the pattern
      // starts over behind it. Going back to the last star is enough, since an earlier one could
      // gain nothing by taking more.
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  // Stars left at the end match nothing and were skipped above; anything else left over means the
  // text was too short.
  return pi == p.size();
}

// Sets the last error and gives the failure result.
template <class R>
R failWith(DWORD error, R result)
{
  SetLastError(error);
  return result;
}

template <class T>
HANDLE openSearch(std::vector<T> items, T* first, DWORD emptyError)
{
  // An empty result opens no handle, so there is nothing to close after a failure. Callers choose
  // the error, as a file search reports it differently from device and partition searches.
  if (items.empty()) return failWith(emptyError, INVALID_HANDLE_VALUE);
  auto search = std::make_shared<cSearch<T>>(std::move(items));
  // The first item goes out together with the handle, so the next call on it starts at the second.
  // The caller must have checked that first is not null.
  search->next(*first);
  return wince_handle_open(search);
}

template <class T>
BOOL nextOf(HANDLE handle, T* item)
{
  // Device, partition and file searches are different types here, so the handle is asked for as
  // the kind of search that fits the item.
  auto search = wince_handle_object_as<cSearch<T>>(handle);
  if (!search || item == nullptr) return FALSE;
  if (!search->next(*item)) return failWith(ERROR_NO_MORE_FILES, FALSE);
  return TRUE;
}

// The first component of a device path: the volume (folder under the device root) it is on.
std::wstring volumeOfPath(const std::wstring& path)
{
  // For "\USB Disk\a.txt" start is 1 and end is 9, which gives "USB Disk". A path of separators
  // alone, or an empty one, gives an empty name.
  const size_t start = path.find_first_not_of(L"\\/");
  if (start == std::wstring::npos) return {};
  const size_t end = path.find_first_of(L"\\/", start);
  return path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

}  // namespace

HANDLE FindFirstDevice(DeviceSearchType type, LPCVOID searchParam, DEVMGR_DEVICE_INFORMATION* info)
{
  if (type != DeviceSearchByLegacyName || searchParam == nullptr || info == nullptr)
      return failWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const std::wstring pattern = static_cast<const wchar_t*>(searchParam);
  std::vector<DEVMGR_DEVICE_INFORMATION> found;
  // Folded names already added, so that a registered device is not listed twice when its name
  // differs only in case.
  std::vector<std::wstring> listed;
  const auto add = [&](const std::wstring& name) {
    DEVMGR_DEVICE_INFORMATION item{};
    item.dwSize = sizeof item;
    wince_set_field_text(item.szLegacyName, name);
    wince_set_field_text(item.szDeviceKey, L"Drivers\\Active\\" + name);
    found.push_back(item);
    listed.push_back(regtext::fold(name));
  };
  for (const sSimStore& store : cStoreTable::instance().stores())
    if (wildcardMatch(pattern, store.deviceName)) add(store.deviceName);
  // Other stream drivers ("ESP2:", "GPI1:" ...) follow. Disks are the store table's alone: a
  // card reader registered while its card is out is no active disk.
  for (const std::wstring& name : wince_registered_devices()) {
    // Searching backwards from position 0 can only find a match at the very start, so this is a
    // prefix test.
    if (regtext::fold(name).rfind(L"DSK", 0) == 0 || !wildcardMatch(pattern, name)) continue;
    if (std::find(listed.begin(), listed.end(), regtext::fold(name)) != listed.end()) continue;
    add(name);
  }
  return openSearch(std::move(found), info, ERROR_NO_MORE_FILES);
}

BOOL FindNextDevice(HANDLE search, DEVMGR_DEVICE_INFORMATION* info)
{
  return nextOf(search, info);
}

BOOL FindClose(HANDLE search)
{
  return CloseHandle(search);
}

HANDLE OpenStore(LPCWSTR deviceName)
{
  cStoreTable& table = cStoreTable::instance();
  if (deviceName == nullptr || !table.find(deviceName)) return failWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // Asked only once the store is known to exist, so opening a missing device does not reach the
  // fault switch.
  if (const DWORD fault = table.openFaults().take(); fault != ERROR_SUCCESS)
      return failWith(fault, INVALID_HANDLE_VALUE);
  return wince_handle_open(std::make_shared<cStoreHandle>(deviceName));
}

BOOL GetStoreInfo(HANDLE store, STOREINFO* info)
{
  auto handle = wince_handle_object_as<cStoreHandle>(store);
  if (!handle) return FALSE;
  if (info == nullptr) return failWith(ERROR_INVALID_PARAMETER, FALSE);
  const auto current = cStoreTable::instance().find(handle->deviceName());
  if (!current) return failWith(ERROR_NOT_READY, FALSE);
  *info = STOREINFO{};
  info->cbSize = sizeof *info;
  wince_set_field_text(info->szDeviceName, current->deviceName);
  wince_set_field_text(info->szStoreName, L"Store " + current->deviceName);
  wince_set_field_text(info->szProfile, current->profile);
  info->dwPartitionCount = static_cast<DWORD>(current->partitions.size());
  // Counts the mounted partitions only: a store with three partitions, one of them unmounted,
  // gives a partition count of 3 and a mount count of 2.
  info->dwMountCount = static_cast<DWORD>(
      std::count_if(current->partitions.begin(), current->partitions.end(),
                    [](const sSimPartition& partition) { return partition.mounted; }));
  return TRUE;
}

HANDLE FindFirstPartition(HANDLE store, PARTINFO* info)
{
  auto handle = wince_handle_object_as<cStoreHandle>(store);
  if (!handle) return INVALID_HANDLE_VALUE;
  if (info == nullptr) return failWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::vector<PARTINFO> found;
  // A store that has left gives an empty list and so ERROR_NO_MORE_FILES, the same as a store
  // without partitions; GetStoreInfo is the call that tells the two apart.
  if (const auto current = cStoreTable::instance().find(handle->deviceName())) {
    // Numbers follow the order in the store and include unmounted partitions, so a partition keeps
    // its name when another is unmounted.
    int index = 1;
    for (const sSimPartition& partition : current->partitions) {
      PARTINFO item{};
      item.cbSize = sizeof item;
      wince_set_field_text(item.szPartitionName, L"Part" + std::to_wstring(index++));
      wince_set_field_text(item.szFileSys, L"FATFS");
      wince_set_field_text(item.szVolumeName, partition.volumeName);
      item.dwAttributes = partition.mounted ? PARTITION_ATTRIBUTE_MOUNTED : 0;
      found.push_back(item);
    }
  }
  return openSearch(std::move(found), info, ERROR_NO_MORE_FILES);
}

BOOL FindNextPartition(HANDLE search, PARTINFO* info)
{
  return nextOf(search, info);
}

HANDLE FindFirstFile(LPCWSTR pattern, WIN32_FIND_DATA* data)
{
  if (pattern == nullptr || data == nullptr) return failWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const std::wstring text = pattern;
  // "\USB Disk\*.txt" splits into the folder "\USB Disk" and the mask "*.txt". Wildcards work in
  // the mask only, as the folder is used literally. A pattern such as "\*", or one without a
  // separator, leaves the folder empty and searches the device root.
  const size_t slash = text.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : text.substr(0, slash);
  const std::wstring mask = slash == std::wstring::npos ? text : text.substr(slash + 1);
  std::string host;
  std::error_code error;
  if (!devroot_join(regtext::toUtf8(folder.empty() ? L"/" : folder), host) || !fs::is_directory(host, error)) {
    return failWith(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  std::vector<WIN32_FIND_DATA> found;
  // The iterator leaves out "." and ".." by itself. If the folder cannot be opened it yields no
  // entries, and the search ends as ERROR_FILE_NOT_FOUND.
  for (const fs::directory_entry& entry : fs::directory_iterator(host, error)) {
    const std::wstring name = regtext::fromUtf8(entry.path().filename().string());
    if (!wildcardMatch(mask, name)) continue;
    WIN32_FIND_DATA item{};
    // is_directory follows links, so the second test is what keeps a link to a folder from being
    // listed as a folder.
    const bool directory = entry.is_directory(error) && !entry.is_symlink(error);
    item.dwFileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!directory) item.nFileSizeLow = static_cast<DWORD>(entry.file_size(error));
    wince_set_field_text(item.cFileName, name);
    found.push_back(item);
  }
  // The file system gives entries in no particular order. The comparison is by character code, so
  // "B.txt" comes before "a.txt".
  std::sort(found.begin(), found.end(), [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
    return std::wcscmp(a.cFileName, b.cFileName) < 0;
  });
  return openSearch(std::move(found), data, ERROR_FILE_NOT_FOUND);
}

BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA* data)
{
  return nextOf(search, data);
}

BOOL GetFileInformationByPath(LPCWSTR path, BY_HANDLE_FILE_INFORMATION* info)
{
  if (path == nullptr || info == nullptr) return failWith(ERROR_INVALID_PARAMETER, FALSE);
  cStoreTable& table = cStoreTable::instance();
  // Taken before the path is looked at, so a fault that was set shows even for a path that does
  // not exist, unlike in OpenStore.
  if (const DWORD fault = table.fileFaults().take(); fault != ERROR_SUCCESS) return failWith(fault, FALSE);
  std::string host;
  if (!devroot_join(regtext::toUtf8(path), host)) return failWith(ERROR_PATH_NOT_FOUND, FALSE);
  std::error_code error;
  // Looks at the link itself and not at its target, so a link to a folder is not reported as a
  // folder, in keeping with FindFirstFile.
  const fs::file_status status = fs::symlink_status(host, error);
  if (error || !fs::exists(status)) return failWith(ERROR_FILE_NOT_FOUND, FALSE);
  *info = BY_HANDLE_FILE_INFORMATION{};
  const bool directory = fs::is_directory(status);
  info->dwFileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!directory) info->nFileSizeLow = static_cast<DWORD>(fs::file_size(host, error));
  info->nNumberOfLinks = 1;
  // The serial number stays 0 from the reset above when no mounted volume bears the name of the
  // path's first component, which includes a volume that is attached but unmounted.
  if (const auto store = table.findByVolume(volumeOfPath(path))) info->dwVolumeSerialNumber = store->volumeSerial;
  return TRUE;
}
