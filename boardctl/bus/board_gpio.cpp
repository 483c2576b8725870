// GPIO pin operations over the GPIO driver's controls.
#include "boardctl/bus/board_gpio.h"

#include "platform/board/bus/gpio_driver.h"
#include "platform/wince/wince.h"

#include <atomic>

namespace {

// Replaced only by an atomic exchange, so when opens and closes overlap, each old handle is handed
// to one caller, who closes it.
std::atomic<HANDLE> g_hGpio{INVALID_HANDLE_VALUE};

// Both null and INVALID_HANDLE_VALUE count as no handle.
bool isValid(HANDLE handle)
{
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

bool gpio_handle_open()
{
  HANDLE handle = CreateFile(L"GPI1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  // The new result is stored even when the open failed, so a failed reopen also closes the earlier
  // handle and leaves none.
  HANDLE previous = g_hGpio.exchange(handle);
  if (isValid(previous)) CloseHandle(previous);
  return isValid(handle);
}

void gpio_handle_close()
{
  // A repeated close gets INVALID_HANDLE_VALUE back and does nothing.
  HANDLE previous = g_hGpio.exchange(INVALID_HANDLE_VALUE);
  if (isValid(previous)) CloseHandle(previous);
}

HANDLE gpio_handle()
{
  return g_hGpio.load();
}

BOOL GpioIoctl(HANDLE gpio, DWORD code, DWORD pin, void* out, DWORD outSize)
{
  if (!isValid(gpio)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // DeviceIoControl needs this count when no OVERLAPPED is given, although its value is not used.
  DWORD returned = 0;
  return DeviceIoControl(gpio, code, &pin, sizeof pin, out, outSize, &returned, nullptr);
}

BOOL GpioSetPin(HANDLE gpio, DWORD pin)
{
  return GpioIoctl(gpio, GPIO_IOCTL_SET_PIN, pin, nullptr, 0);
}

BOOL GpioClearPin(HANDLE gpio, DWORD pin)
{
  return GpioIoctl(gpio, GPIO_IOCTL_CLEAR_PIN, pin, nullptr, 0);
}

DWORD GpioReadPin(HANDLE gpio, DWORD pin)
{
  DWORD level = 0;
  // A caller that must tell a low pin from a failed read should use GpioReadPinEx.
  return GpioReadPinEx(gpio, pin, &level) ? level : 0;
}

BOOL GpioReadPinEx(HANDLE gpio, DWORD pin, DWORD* level)
{
  if (level == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reading into a local word leaves *level untouched on failure. Only bit 0 counts, so a word of
  // 2 gives level 0 and 3 gives 1.
  DWORD word = 0;
  if (!GpioIoctl(gpio, GPIO_IOCTL_READ_PIN, pin, &word, sizeof word)) return FALSE;
  *level = word & 1;
  return TRUE;
}

BOOL GpioMakeOutput(HANDLE gpio, DWORD pin)
{
  return GpioIoctl(gpio, GPIO_IOCTL_MAKE_OUTPUT, pin, nullptr, 0);
}

BOOL GpioMakeInput(HANDLE gpio, DWORD pin)
{
  return GpioIoctl(gpio, GPIO_IOCTL_MAKE_INPUT, pin, nullptr, 0);
}
