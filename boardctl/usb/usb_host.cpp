// The USB host supply: a GPIO line on most boards; on kind 230 the microcontroller switches
// it when the platform sets the named event "EVENT_USB_HOST", which the USB-host thread follows.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/usb/usb.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/waits.h"

namespace {

// These are the event data values that are passed on to the microcontroller; other values are only
// logged.
constexpr DWORD kUsbHostOn = 1;
constexpr DWORD kUsbHostOff = 0;

}  // namespace

// Reports its outcome through the log alone, so callers such as usbmodem_init cannot tell whether
// the supply really switched. On kind 230 it returns before touching a pin, because UsbThreadProc
// does the switching there.
extern "C" void usb_host(int on)
{
  const int kind = stm32HardwareKind();
  const char* request = on != 0 ? "ON" : "OFF";
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: request=%s hardware kind=%d", __func__, request, kind);
  if (kind == STM32_KIND_230) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE,
         "%s: KVRA-202 VBUS is controlled by EVENT_USB_HOST through STM32/BQ24262; direct GPIO skipped", __func__);
    return;
  }
  HANDLE gpio = gpio_handle();
  if (gpio == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: GPIO API handle is invalid", __func__);
    return;
  }
  const DWORD pin = board_pin(eBoardPinUsbHostVbus, kind);
  const BOOL output = GpioMakeOutput(gpio, pin);
  // The error code is read right after its own call, because the pin write below may overwrite it.
  // The write is tried even when setting the direction failed, and the log line shows both
  // results.
  const DWORD outputError = output ? ERROR_SUCCESS : GetLastError();
  const BOOL value = on != 0 ? GpioSetPin(gpio, pin) : GpioClearPin(gpio, pin);
  const DWORD valueError = value ? ERROR_SUCCESS : GetLastError();
  BLOG(output && value ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR, LOG_PREFIX_CORE,
       "%s: GPIO 0x3D request=%s output=%u outputError=%lu value=%u valueError=%lu", __func__, request,
       static_cast<unsigned>(output), static_cast<unsigned long>(outputError), static_cast<unsigned>(value),
       static_cast<unsigned long>(valueError));
}

DWORD UsbThreadProc(LPVOID)
{
  // Creating a named event that already exists opens that same event, so it does not matter
  // whether this thread or the signalling side comes first.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, USB_HOST_EVENT_NAME);
  if (event == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: CreateEvent(EVENT_USB_HOST) failed, error=%lu", __func__,
         static_cast<unsigned long>(GetLastError()));
    return 0;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: started, hardware kind=%d, STM32 version=%u", __func__,
       stm32HardwareKind(), static_cast<unsigned>(stm32FirmwareVersion()));
  // The wait has no timeout, so setting the deinit flag alone does not end a waiting thread; the
  // event has to be signalled after it.
  while (!g_bDeinit) {
    const DWORD result = WaitForSingleObject(event, INFINITE);
    if (result != WAIT_OBJECT_0) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: WaitForSingleObject failed, result=%lu error=%lu", __func__,
           static_cast<unsigned long>(result), static_cast<unsigned long>(GetLastError()));
      break;
    }
    const DWORD data = GetEventData(event);
    // The event is manual-reset. Left signalled, it would make the next wait return at once and
    // send the same command again.
    ResetEvent(event);
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: EVENT_USB_HOST received, data=%lu deinit=%u", __func__,
         static_cast<unsigned long>(data), g_bDeinit ? 1u : 0u);
    // Checked again after the wake, so a signal that comes with the shutdown is not sent on as a
    // command, whatever its data.
    if (g_bDeinit) break;
    if (data == kUsbHostOn || data == kUsbHostOff) {
      const bool sent = stm32SetUsbHost(data == kUsbHostOn);
      BLOG(sent ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR, LOG_PREFIX_CORE,
           data == kUsbHostOn ? "%s: USB host ON, COMMAND_SETUSBHOST sent=%u"
                              : "%s: USB host OFF, COMMAND_SETUSBHOST sent=%u",
           __func__, sent ? 1u : 0u);
    } else {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: unexpected EVENT_USB_HOST data=%lu", __func__,
           static_cast<unsigned long>(data));
    }
  }
  CloseHandle(event);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: stopped", __func__);
  return 0;
}
