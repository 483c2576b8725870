/*
 * Brings the board up in stages and takes it down again. The stages share the hardware kind from
 * stm32HardwareKind, which picks the pins and decides between the gauge (kind 320) and the
 * USB-host event thread (kind 230). bringUpBoard has to come first, since it starts the
 * microcontroller link, and it does so under hUserMutex; the codec is started by a later stage of
 * its own. Codec probes sit between the steps, so the label of a failed probe tells which step ran
 * just before it.
 */
#include "boardctl/boardctl/bringup.h"

#include "boardctl/MAX17055/CMAX17055.h"
#include "boardctl/audio_max/max98089.h"
#include "boardctl/boardctl/board_objects.h"
#include "boardctl/boardctl/board_paths.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/usb_host_thread.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/clb/ClbThread.h"
#include "boardctl/fm/fmradio.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "boardctl/power_monitor/radio_power.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/usb/usb.h"
#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/waits.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kInit = "user_init";
// The microcontroller answers within its link time-outs; a board that never does must not
// hold the bring-up for ever.
constexpr DWORD kLinkMessageBoundMs = 10000;
constexpr DWORD kReprobeDelayMs = 100;
constexpr char kExternalOverlap[] = "\\external card\\wifi_overlap.ini";
constexpr char kInternalOverlap[] = "\\internal card\\wifi_overlap.ini";

// The last error of a GPIO step that failed, 0 for one that succeeded.
DWORD stepError(BOOL ok)
{
  // Call this right after the step it describes: another call in between could replace the last
  // error.
  return ok ? 0 : GetLastError();
}

bool probe(const char* stage)
{
  return max_ProbeI2C(stage);
}

// The codec mode pin made an output and driven low; false (reported) when it could not be.
bool clearCodecModePin()
{
  HANDLE gpio = gpio_handle();
  // bringUpLocked comes here before stm32Init, so the pin is looked up with the kind known at that
  // moment; prepareCodecPins looks it up again later.
  const DWORD pin = board_pin(eBoardPinCodecMode, stm32HardwareKind());
  // The pin is cleared only once it is an output, and the short-circuit keeps the last error of
  // whichever call failed for the log line below.
  if (GpioMakeOutput(gpio, pin) && GpioClearPin(gpio, pin)) return true;
  log_debug_printf("MAX98089 PROBE: CODEC_MODE setup failed error=%lu\r\n",
                   static_cast<unsigned long>(GetLastError()));
  return false;
}

// Waits for the next message of the microcontroller link, with a bound.
void waitLinkMessage()
{
  // The result is dropped: a message and a time-out after 10 s look the same to the caller, which
  // goes on either way.
  WaitForSingleObject(hSTM32RcvEvent.load(), kLinkMessageBoundMs);
}

// The stages held under hUserMutex; false at the first that failed.
bool bringUpLocked()
{
  if (!clearCodecModePin()) return false;
  // One failed probe is forgiven: it is repeated once after 100 ms, and a second failure ends the
  // bring-up.
  if (!probe("before STM32 initialization")) {
    Sleep(kReprobeDelayMs);
    if (!probe("after first timeout and reopen")) return false;
  }
  if (!stm32Init(&OnStm32Event)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: stm32Init failed", kInit);
    return false;
  }
  // The kind is read after this wait because the gauge step below depends on it.
  waitLinkMessage();
  const int kind = stm32HardwareKind();
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: hardware kind=%d stm=%u", kInit, kind,
       static_cast<unsigned>(stm32FirmwareVersion()));
  if (!probe("after STM32 initialization")) return false;
  if (kind == STM32_KIND_320) {
    max17055().init();
  } else {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: skip MAX17055 init, hardware kind=%d", kInit, kind);
  }
  power_monitor_init(&RestoreAudioRouting, &dev_callback);
  // Waits only when the request was accepted; otherwise up to 10 s could pass for an answer that
  // was not asked for.
  if (stm32RequestPowerStatus()) waitLinkMessage();
  if (!probe("after power monitor")) return false;
  // Both requests are dropped before the pin state is updated, so the update finds neither radio
  // wanted.
  radio_power_request_wifi(false);
  radio_power_request_bt(false);
  UpdateWiFiAndBtPwrPinState();
  return probe("after WiFi-Bluetooth power off");
}

}  // namespace

bool bringUpBoard()
{
  HANDLE mutex = hUserMutex;
  WaitForSingleObject(mutex, INFINITE);
  // The stages sit in a function of their own so that each of their early returns still reaches
  // ReleaseMutex.
  const bool ok = bringUpLocked();
  ReleaseMutex(mutex);
  return ok;
}

bool startDrivers()
{
  wifi_object_create();
  if (!probe("after WiFi object construction")) return false;
  usb_host(0);
  FMRadioDeinit();
  if (!probe("after FMRadioDeinit")) return false;
  const int kind = stm32HardwareKind();
  // Other kinds are done here and count as success without a thread; for kind 230 the start of the
  // thread decides the result.
  if (kind != STM32_KIND_230) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: STM32 USB host event thread is not required for hardware kind=%d",
         kInit, kind);
    return true;
  }
  return usb_host_thread_start();
}

void prepareCodecPins()
{
  HANDLE gpio = gpio_handle();
  if (gpio == INVALID_HANDLE_VALUE) return;
  const int kind = stm32HardwareKind();
  const DWORD codecMode = board_pin(eBoardPinCodecMode, kind);
  const BOOL output = GpioMakeOutput(gpio, codecMode);
  // Taken before GpioClearPin runs, which could replace the last error.
  const DWORD outputError = stepError(output);
  // Tried even when the pin could not be made an output, so the log shows both outcomes; one
  // failure of the two is enough to log at error level.
  const BOOL clear = GpioClearPin(gpio, codecMode);
  const DWORD clearError = stepError(clear);
  BLOG(output && clear ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR, LOG_PREFIX_CORE,
       "%s: GPIO 0x33 before MAX98089 init: output=%u outputError=%lu clear=%u clearError=%lu", kInit,
       static_cast<unsigned>(output), static_cast<unsigned long>(outputError), static_cast<unsigned>(clear),
       static_cast<unsigned long>(clearError));
  log_debug_printf("MAX98089: GPIO 0x33 output=%u outputError=%lu clear=%u clearError=%lu\r\n",
                   static_cast<unsigned>(output), static_cast<unsigned long>(outputError),
                   static_cast<unsigned>(clear), static_cast<unsigned long>(clearError));
  GpioMakeInput(gpio, board_pin(eBoardPinLineInDetect, kind));
  const DWORD radioPower = board_pin(eBoardPinRadioPower, kind);
  GpioMakeOutput(gpio, radioPower);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: BT_WIFI POWER OFF", kInit);
  GpioClearPin(gpio, radioPower);
}

bool startCodec()
{
  if (!max_global_init()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: MAX98089 initialization failed", kInit);
    return false;
  }
  if (!max_SelectRecord(1)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: MAX98089 input selection failed", kInit);
    return false;
  }
  return true;
}

void copyWifiOverlap()
{
  char volume[64] = {};
  // Only the presence of the card counts: the volume name is not used afterwards, and without a
  // card the internal file stays as it is.
  if (!user_GetExtDisk(volume, sizeof volume)) return;
  // Written beside the target and renamed over it, so a failed copy leaves the old file whole.
  const std::filesystem::path target = board_host_path(kInternalOverlap);
  std::filesystem::path fresh = target;
  fresh += ".new";
  std::error_code error;
  // A ".new" file left by an interrupted copy is overwritten instead of failing this one.
  if (!std::filesystem::copy_file(board_host_path(kExternalOverlap), fresh,
                                  std::filesystem::copy_options::overwrite_existing, error)) {
    // Takes away a partly written copy; the error variable can be reused because nothing reads it
    // after this.
    std::filesystem::remove(fresh, error);
    return;
  }
  std::filesystem::rename(fresh, target, error);
  if (error) {
    std::filesystem::remove(fresh, error);
    return;
  }
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: copy wifi_overlap", kInit);
}

void stopDrivers()
{
  if (stm32HardwareKind() == STM32_KIND_320) {
    radio_power_request_bt(false);
    UpdateWiFiAndBtPwrPinState();
  }
  max_global_deinit();
  g_bDeinit = true;
  nfc_object_destroy();
  wifi_object_destroy();
  // Returns at once when no thread was started, as on kinds 300 and 320.
  usb_host_thread_stop();
}
