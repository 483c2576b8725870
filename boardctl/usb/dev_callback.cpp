// What the device notifications and polls become for the application: MESSAGE_DEVICE posts.
// Stores are told apart by their storage profile while they are attached; the device names
// remembered then recognise an optical drive that leaves.
#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/usb/disk_stores.h"
#include "boardctl/usb/usb.h"
#include "boardctl/text/board_text.h"
#include "platform/storemgr/storemgr.h"
#include "platform/registry/registry.h"
#include "platform/wince/devnotify.h"
#include "platform/wince/handles.h"
#include "platform/wince/msgqueue.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum eDiskClass { eDiskNone, eDiskSdInternal, eDiskSdExternal, eDiskUsb, eDiskCd, eDiskClassCount };

// Device names of the last store seen of each class; touched by the device thread and the
// monitor thread, hence the lock.
std::mutex g_slotsLock;
std::wstring g_slots[eDiskClassCount];

constexpr DWORD kPowerMessageMax = 864;
constexpr DWORD kRuntMessage = 32;
constexpr int kNameBytesMax = 255;
constexpr int kNameCharsMax = 127;

// The store's profile; false (logged) when the device cannot be found or read.
bool storeProfile(const std::wstring& name, std::wstring& profile)
{
  const std::string narrow = board_narrow(name);
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: FindFirstDevice '%s'", "dev_callback", narrow.c_str());
  DEVMGR_DEVICE_INFORMATION device{};
  device.dwSize = sizeof device;
  HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, name.c_str(), &device);
  if (search == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: not find device '%s'", "dev_callback", narrow.c_str());
    return false;
  }
  FindClose(search);
  HANDLE store = OpenStore(device.szLegacyName);
  if (store == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: not open store '%s'", "dev_callback", narrow.c_str());
    return false;
  }
  STOREINFO info{};
  info.cbSize = sizeof info;
  const bool read = GetStoreInfo(store, &info) != FALSE;
  CloseHandle(store);
  if (!read) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: not get store '%s'", "dev_callback", narrow.c_str());
    return false;
  }
  profile = info.szProfile;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: device = '%s', Profile = '%s'", "dev_callback", narrow.c_str(),
       board_narrow(profile).c_str());
  return true;
}

// The class of a disk by its profile (the later test winning), remembered under its name; a
// store that has left is an optical drive only when its name is remembered as that alone.
eDiskClass classify(const std::wstring& name)
{
  std::wstring internal, external, profile;
  if (!disk_sd_profile(false, internal)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: Internal Profile not found", "dev_callback");
  }
  if (!disk_sd_profile(true, external)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: External Profile not found", "dev_callback");
  }
  std::lock_guard<std::mutex> guard(g_slotsLock);
  if (storeProfile(name, profile)) {
    eDiskClass found = eDiskNone;
    if (!internal.empty() && profile == internal) found = eDiskSdInternal;
    if (!external.empty() && profile == external) found = eDiskSdExternal;
    if (profile == DISK_PROFILE_USB_HD) found = eDiskUsb;
    if (profile == DISK_PROFILE_USB_CD) found = eDiskCd;
    if (found != eDiskNone) {
      g_slots[found] = name;
      return found;
    }
  }
  if (name == g_slots[eDiskCd] && name != g_slots[eDiskSdInternal] && name != g_slots[eDiskSdExternal] &&
      name != g_slots[eDiskUsb]) {
    return eDiskCd;
  }
  return eDiskNone;
}

void postDevice(BOOL present, DWORD code)
{
  g_queue.put_message(MESSAGE_DEVICE, present ? 1 : 0, code);
}

std::string classText(const GUID& guid)
{
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                guid.Data3, (guid.Data4[0] << 8) | guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// The interface class's name as the power manager lists it, or "<unknown class>".
std::string className(const std::string& guidText)
{
  std::string name = "<unknown class>";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Power\\Interfaces", 0, KEY_READ,
                   &key) != ERROR_SUCCESS) {
    return name;
  }
  wchar_t value[128] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  const std::wstring valueName = board_widen(guidText, guidText.size());
  if (RegQueryValueEx(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    name = board_narrow(value);
  }
  RegCloseKey(key);
  return name;
}

}  // namespace

void dev_callback(BOOL present, const wchar_t* name)
{
  if (name == nullptr) return;
  const std::wstring device = name;
  if (device == DEV_NAME_USBHD_POLL) return postDevice(present, DEVICE_CODE_USB_DISK);
  if (device == DEV_NAME_CARD_DET) return postDevice(present, DEVICE_CODE_SD_SLOT);
  if (device == DEV_NAME_CARD_BASELINE) return postDevice(present, DEVICE_CODE_SD_FIRST);
  if (device.compare(0, 3, L"DSK") != 0) return;
  // SD cards and USB disks are reported by the slot pin and the poll instead.
  if (classify(device) == eDiskCd) postDevice(present, DEVICE_CODE_USB_CD);
}

void ProcessDeviceNotification(HANDLE queue)
{
  std::vector<BYTE> message(kPowerMessageMax, 0);
  DWORD bytes = 0;
  DWORD flags = 0;
  if (!ReadMsgQueue(queue, message.data(), kPowerMessageMax, &bytes, 0, &flags)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: ReadMsgQueue() failed %d", __func__,
         static_cast<int>(GetLastError()));
    return;
  }
  if (bytes < kRuntMessage) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: got runt message (%d bytes)", __func__, static_cast<int>(bytes));
    return;
  }
  DEVDETAIL detail{};
  std::memcpy(&detail, message.data(), offsetof(DEVDETAIL, szName));
  if (detail.cbName < 0 || detail.cbName >= kNameBytesMax) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: device name longer than %d characters", __func__, kNameCharsMax);
    return;
  }
  // The name is taken only as far as the message holds it.
  const size_t available = bytes - offsetof(DEVDETAIL, szName);
  const size_t nameBytes = std::min(static_cast<size_t>(detail.cbName), available);
  std::wstring name(nameBytes / sizeof(WCHAR), L'\0');
  std::memcpy(name.data(), message.data() + offsetof(DEVDETAIL, szName), name.size() * sizeof(WCHAR));
  name.resize(std::wcslen(name.c_str()));

  const std::string guidText = classText(detail.guidDevClass);
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "ProcessDeviceNotification: device '%s' %s class %s ('%s')",
       board_narrow(name).c_str(), detail.fAttached ? "joining" : "leaving", guidText.c_str(),
       className(guidText).c_str());
  if (!detail.fAttached) dev_callback(FALSE, name.c_str());
}
