// The disk queries: whether the SD cards are there and their volume names, the USB disks and
// optical drives by volume name.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/usb/disk_stores.h"
#include "boardctl/usb/usb.h"
#include "boardctl/text/board_text.h"

#include <string>

namespace {

// The SD card of the slot ("Internal" or "External" profile): whether its store exists; the
// buffer gets its volume name when both buffer and length are given.
bool findSdCard(bool external, char* buffer, int length)
{
  std::wstring profile;
  if (!disk_sd_profile(external, profile)) {
    if (external) log_debug_output("user_GetExtDisk(): External Profile not found\r\n");
    return false;
  }
  bool found = false;
  disk_walk([&](const sDiskStore& disk) {
    if (disk.profile != profile) return true;
    if (buffer != nullptr && length > 0) board_copy_out(disk_volume_name(disk.store), buffer, length);
    found = true;
    return false;
  });
  return found;
}

// The volume names of the stores with the profile, joined by ';'; their count.
int listVolumes(const wchar_t* profile, char* buffer, int length)
{
  std::string list;
  int count = 0;
  disk_walk([&](const sDiskStore& disk) {
    if (disk.profile != profile) return true;
    const std::string name = disk_volume_name(disk.store);
    if (name.empty()) return true;
    if (count > 0) list += ';';
    list += name;
    ++count;
    return true;
  });
  board_copy_out(list, buffer, length);
  return count;
}

int boolExport(const char* name, bool result)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return = %s", name, result ? "TRUE" : "FALSE");
  return result ? 1 : 0;
}

int countExport(const char* name, int count)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return = %d", name, count);
  return count;
}

}  // namespace

extern "C" int user_GetExtDisk(char* buffer, int length)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  return boolExport(__func__, findSdCard(true, buffer, length));
}

extern "C" int user_GetIntDisk(char* buffer, int length)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  return boolExport(__func__, findSdCard(false, buffer, length));
}

extern "C" int user_GetUSBDisk(char* buffer, int length)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  return countExport(__func__, listVolumes(DISK_PROFILE_USB_HD, buffer, length));
}

extern "C" int user_GetCDDisk(char* buffer, int length)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  return countExport(__func__, listVolumes(DISK_PROFILE_USB_CD, buffer, length));
}

bool disk_profile_present(const char* profile)
{
  return disk_has_profile(board_widen(profile == nullptr ? "" : profile, 64));
}
