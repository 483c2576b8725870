// The volume serial number of a USB disk, taken from the first file under a folder.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/usb/disk_stores.h"
#include "boardctl/text/board_text.h"
#include "platform/storemgr/storemgr.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kPathMax = 255;

// The first file under the folder, depth first in listing order; empty when there is none.
std::wstring firstFile(const std::wstring& folder)
{
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  std::vector<WIN32_FIND_DATA> entries;
  WIN32_FIND_DATA data{};
  HANDLE search = FindFirstFile((base + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return {};
  do {
    entries.push_back(data);
  } while (FindNextFile(search, &data));
  // The listing is complete and its handle closed before any subfolder is entered, so the
  // recursion holds one search open at a time, however deep it goes.
  FindClose(search);

  for (const WIN32_FIND_DATA& entry : entries) {
    const std::wstring path = base + entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return path;
    // An empty result means that this subfolder holds no file at any depth, so the loop goes on
    // with the next entry.
    std::wstring inner = firstFile(path);
    if (!inner.empty()) return inner;
  }
  return {};
}

}  // namespace

// The walk only decides whether a USB disk exists; the folder to search comes from the caller.
// Without such a disk, a file or its information the result is 0.
extern "C" unsigned int user_usbinfo(const char* folder)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  const std::wstring path = board_widen(folder == nullptr ? "" : folder, kPathMax);
  bool usbDisk = false;
  disk_walk([&](const sDiskStore& disk) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "disk: %s, profile: %s", board_narrow(disk.deviceName).c_str(),
         board_narrow(disk.profile).c_str());
    usbDisk = disk.profile == DISK_PROFILE_USB_HD;
    // Returning false ends the walk at the first USB disk, which also keeps a later store from
    // resetting the flag.
    return !usbDisk;
  });
  unsigned int serial = 0;
  if (usbDisk) {
    const std::wstring file = firstFile(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.empty() && GetFileInformationByPath(file.c_str(), &info)) serial = info.dwVolumeSerialNumber;
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return = %d", __func__, static_cast<int>(serial));
  return serial;
}
