// The external SD card's identification: manufacturer id and serial number as its driver
// reports them through the storage-identification control.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/usb/disk_stores.h"
#include "boardctl/text/board_text.h"
#include "platform/storemgr/sd_identity.h"
#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The callers' buffers are not sized; identification texts are a few characters, so each is
// cut to this many bytes with its terminator.
constexpr size_t kTextMax = 64;
// Beyond this an answer is not an identification.
constexpr DWORD kAnswerMax = 4096;

// The text at the offset when it lies, terminated, inside the answer.
bool textAt(const std::vector<char>& answer, DWORD offset, std::string& text)
{
  if (offset < sizeof(STORAGE_IDENTIFICATION) || offset >= answer.size()) return false;
  const char* start = answer.data() + offset;
  const void* end = std::memchr(start, 0, answer.size() - offset);
  if (end == nullptr) return false;
  text.assign(start, static_cast<const char*>(end));
  return true;
}

// Asks the identification control; the whole answer, or empty (logged) on failure.
std::vector<char> queryIdentification(HANDLE device, const char* name)
{
  std::vector<char> answer(16, 0);
  DWORD returned = 0;
  const BOOL first = DeviceIoControl(device, IOCTL_DISK_GET_STORAGEID, nullptr, 0, answer.data(),
                                     static_cast<DWORD>(answer.size()), &returned, nullptr);
  DWORD needed = 0;
  std::memcpy(&needed, answer.data(), sizeof needed);
  if (first || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(STORAGE_IDENTIFICATION) ||
      needed > kAnswerMax) {
    log_debug_printf("sd_card_info::%s Error DeviceIoControl=%d\r\n", name, static_cast<int>(GetLastError()));
    return {};
  }
  answer.assign(needed, 0);
  if (!DeviceIoControl(device, IOCTL_DISK_GET_STORAGEID, nullptr, 0, answer.data(), needed, &returned, nullptr)) {
    log_debug_printf("sd_card_info::%s Error DeviceIoControl=%d\r\n", name, static_cast<int>(GetLastError()));
    return {};
  }
  // Only what the driver wrote and says it wrote is the answer.
  DWORD size = 0;
  std::memcpy(&size, answer.data(), sizeof size);
  answer.resize(std::min({size, returned, needed}));
  return answer;
}

void copyText(const std::string& text, char* buffer)
{
  board_copy_out(text, buffer, static_cast<int>(kTextMax));
}

// The identification of the disk device into the buffers (the serial number one may be null).
bool sd_card_info(const std::wstring& deviceName, char* manufacturerId, char* serialNumber)
{
  const std::string name = board_narrow(deviceName);
  HANDLE device = CreateFile(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    log_debug_printf("sd_card_info::%s Error Create File\r\n", name.c_str());
    return false;
  }
  const std::vector<char> answer = queryIdentification(device, name.c_str());
  CloseHandle(device);
  if (answer.size() < sizeof(STORAGE_IDENTIFICATION)) return false;

  STORAGE_IDENTIFICATION head{};
  std::memcpy(&head, answer.data(), sizeof head);
  std::string id, serial;
  const bool idValid = (head.dwFlags & MANUFACTUREID_INVALID) == 0;
  const bool serialValid = (head.dwFlags & SERIALNUM_INVALID) == 0;
  if ((idValid && !textAt(answer, head.dwManufactureIDOffset, id)) ||
      (serialValid && !textAt(answer, head.dwSerialNumOffset, serial))) {
    log_debug_printf("sd_card_info::%s Error identification offsets outside the answer\r\n", name.c_str());
    return false;
  }
  if (idValid) copyText(id, manufacturerId);
  if (serialValid && serialNumber != nullptr) copyText(serial, serialNumber);
  return true;
}

}  // namespace

extern "C" int user_exsdinfo(char* manufacturerId, char* serialNumber)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  if (manufacturerId == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s-: unexpected id = NULL", __func__);
    return 0;
  }
  bool result = false;
  disk_walk([&](const sDiskStore& disk) {
    if (disk.profile != L"SDMemoryExternal") return true;
    result = sd_card_info(disk.deviceName, manufacturerId, serialNumber);
    return false;
  });
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return %s", __func__, result ? "true" : "false");
  return result ? 1 : 0;
}
