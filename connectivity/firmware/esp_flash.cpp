/*
 * Hands a firmware package to the Wi-Fi module's driver through the registry, then asks the
 * driver's device how the flashing ended. The two halves share no memory: the registry values are
 * the whole message, so they must be in place before the module is powered for programming, and
 * the wait comes after that. The waiting half finds the device name in the registry, retries the
 * open and sends one request for the time that is left. Small owners close the key and the device
 * on every return path.
 */
#include "connectivity/firmware/esp_flash.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "connectivity/firmware/esp_package.h"
#include "connectivity/firmware/esp_registry.h"
#include "platform/clock/clock.h"
#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstring>
#include <iterator>

namespace {

// Pause between attempts to open the device. The deadline is checked before each pause, so the
// wait may run over by about this much.
constexpr DWORD kOpenRetryMs = 100;

// Closes the key at the end of the scope, with null meaning there is none. Keep it a single local
// object, since a copy would close the same handle twice.
struct cRegKey {
  HKEY handle = nullptr;
  ~cRegKey()
  {
    if (handle != nullptr) RegCloseKey(handle);
  }
};

// The same for a device, whose empty value is INVALID_HANDLE_VALUE because that is what CreateFile
// returns on failure.
struct cDevice {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~cDevice()
  {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

bool setDword(HKEY key, const wchar_t* name, DWORD value)
{
  // Registry calls return their error directly, so the status is logged and not GetLastError().
  const LONG status = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (status == ERROR_SUCCESS) return true;
  sdlog_error("%s: RegSetValueEx(%s) failed: %ld", "EspWriteFirmwareConfig", cu_unicode_to_cp1251(name).c_str(),
              static_cast<long>(status));
  return false;
}

}  // namespace

bool EspWriteFirmwareConfig(const EspFirmwareUpdateInfo& info)
{
  static constexpr const char* kFunction = "EspWriteFirmwareConfig";
  EspLogUpdateInfo(info, "config-source");
  cRegKey key;
  const LONG status = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kEspFirmwareKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key.handle, nullptr);
  if (status != ERROR_SUCCESS) {
    // After a failure the output handle is not relied on, and null keeps the destructor from
    // closing it.
    key.handle = nullptr;
    sdlog_error("%s: RegCreateKeyEx(HKLM\\%s) failed: %ld", kFunction, cu_unicode_to_cp1251(kEspFirmwareKey).c_str(),
                static_cast<long>(status));
    return false;
  }
  // Every value is attempted: a partial configuration is still logged in full below.
  bool ok = setDword(key.handle, L"AutoUpdate", 1);
  // The call stands left of "&& ok" on purpose: the other way round, the first failure would
  // short-circuit the writes after it.
  ok = setDword(key.handle, L"ForceUpdate", 1) && ok;
  // The state and error text are reset, so what is read there later does not come from an earlier
  // run.
  ok = setDword(key.handle, L"FlashState", 0) && ok;
  ok = EspSetRegSz(key.handle, L"FlashError", L"") && ok;
  ok = setDword(key.handle, L"TargetVersion", info.manifestVersion) && ok;
  ok = EspSetRegSz(key.handle, L"Boot", info.boot.path) && ok;
  ok = EspSetRegSz(key.handle, L"User1", info.user1.path) && ok;
  ok = EspSetRegSz(key.handle, L"InitData", info.init.path) && ok;
  ok = EspSetRegSz(key.handle, L"Blank", info.blank.path) && ok;
  ok = EspSetRegSz(key.handle, L"BootMd5", info.boot.manifestMd5) && ok;
  ok = EspSetRegSz(key.handle, L"User1Md5", info.user1.manifestMd5) && ok;
  ok = EspSetRegSz(key.handle, L"InitDataMd5", info.init.manifestMd5) && ok;
  ok = EspSetRegSz(key.handle, L"BlankMd5", info.blank.manifestMd5) && ok;
  // Registry writes may be held back in memory, and the flush pushes them to storage. Its result
  // does not affect the return value.
  RegFlushKey(key.handle);
  sdlog_message("%s: registry config written: AutoUpdate=1 ForceUpdate=1 FlashState=0 TargetVersion=%lu Boot=%s "
                "User1=%s InitData=%s Blank=%s",
                kFunction, static_cast<unsigned long>(info.manifestVersion),
                cu_unicode_to_cp1251(info.boot.path).c_str(), cu_unicode_to_cp1251(info.user1.path).c_str(),
                cu_unicode_to_cp1251(info.init.path).c_str(), cu_unicode_to_cp1251(info.blank.path).c_str());
  return ok;
}

std::wstring EspDriverDeviceName()
{
  // Searched in order, and the first key with a readable Index wins, so the SD card entry goes
  // before the built-in one. An Index of 3 gives "ESP3:".
  static constexpr const wchar_t* kIndexKeys[] = {
      L"Drivers\\SDCARD\\ClientDrivers\\Custom\\MANF-6666-CARDID-1111-FUNC-1",
      L"Drivers\\BuiltIn\\ESP",
  };
  for (const wchar_t* key : kIndexKeys) {
    uint32_t index = 0;
    if (EspGetRegDword(key, L"Index", index)) return L"ESP" + std::to_wstring(index) + L":";
  }
  return L"ESP2:";
}

bool EspWaitFlashDone(DWORD timeoutMs, EspFlashStatus& status)
{
  static constexpr const char* kFunction = "EspWaitFlashDone";
  const std::wstring name = EspDriverDeviceName();
  // Elapsed time is the unsigned difference of two tick counts, which stays right when the counter
  // wraps.
  const DWORD started = GetTickCount();
  cDevice device;
  for (;;) {
    // A share mode of 0 asks for exclusive use, so an open handle elsewhere can also make this
    // fail and be retried.
    device.handle = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device.handle != INVALID_HANDLE_VALUE) break;
    // Saved at once, because later calls may overwrite the thread's last error.
    const DWORD error = GetLastError();
    // Tested after the attempt, so even a timeout of 0 tries the device once.
    if (GetTickCount() - started >= timeoutMs) {
      sdlog_error("%s: CreateFile(%s) failed: %lu", kFunction, cu_unicode_to_cp1251(name).c_str(),
                  static_cast<unsigned long>(error));
      return false;
    }
    Sleep(kOpenRetryMs);
  }
  const DWORD spent = GetTickCount() - started;
  // The second word is what remains of the total: with 120000 ms allowed and 1500 spent on
  // opening, the driver gets 118500. It stops at 0, since the unsigned subtraction would otherwise
  // wrap to a huge wait.
  const uint32_t request[2] = {8, spent < timeoutMs ? timeoutMs - spent : 0};
  EspFlashStatus answer{};
  answer.size = sizeof answer;
  DWORD returned = 0;
  if (!DeviceIoControl(device.handle, ESP_IOCTL_WAIT_FLASHDONE, const_cast<uint32_t*>(request), sizeof request, &answer,
                       sizeof answer, &returned, nullptr)) {
    sdlog_error("%s: ESP_IOCTL_WAIT_FLASHDONE failed: %lu", kFunction, static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // Written only once the driver has answered, so the caller's status is untouched on failure.
  // True means only that an answer came; how the flashing went is in its fields.
  status = answer;
  // The driver's text is UTF-16 and may lack its terminator; it is cut at 128 units.
  char16_t units[std::size(answer.errorText)];
  std::memcpy(units, answer.errorText, sizeof units);
  std::wstring text;
  // Converted unit by unit because wchar_t may be wider than 16 bits on the host.
  for (const char16_t unit : units) {
    if (unit == 0) break;
    text += static_cast<wchar_t>(unit);
  }
  std::string errorText = cu_unicode_to_cp1251(text);
  // Bounds the text that goes into the log line; the caller's status keeps the full text.
  if (errorText.size() > 255) errorText.resize(255);
  sdlog_message("%s: state=%lu current=%lu target=%lu wait=%lu err=%lu flashError=%s", kFunction,
                static_cast<unsigned long>(answer.flashState), static_cast<unsigned long>(answer.currentVersion),
                static_cast<unsigned long>(answer.targetVersion), static_cast<unsigned long>(answer.waitedMs),
                static_cast<unsigned long>(answer.error), errorText.c_str());
  return true;
}
