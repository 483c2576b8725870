// The power exports: the status word, sleep, power off and the Bluetooth share of the radio
// power pin.
#include "boardctl/audio_max/max98089.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/fm/fmradio.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "boardctl/power_monitor/radio_power.h"
#include "boardctl/power_monitor/wake_log.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/usb/usb.h"
#include "platform/clock/clock.h"
#include "platform/wince/events.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/waits.h"

namespace {

constexpr uint32_t kCardPollMs = 10;
// The internal card comes back within a second or two of a wake-up; a card that has not come
// back by then will not, and the caller must get its result.
constexpr uint32_t kCardWaitMs = 10000;
constexpr int kRestoreAfterWake = 2;

#define WAKE_LOG(...) board_wake_log(__func__, __LINE__, __VA_ARGS__)

// Logs the export's entry (also to the wake log); false, with the refusal logged, while the
// library is not initialised.
bool enterInitialised(const char* name, int line)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", name);
  board_wake_log(name, line, "%s+", name);
  if (!board_refused(LOG_PREFIX_CORE, name)) return true;
  board_wake_log(name, line, "%s- boardctl not init return false", name);
  return false;
}

// Waits for the internal SD card's store after a wake-up; false when the bound passed first.
bool waitForInternalCard()
{
  const uint32_t start = GetTickCount();
  while (!disk_profile_present("SDMemoryInternal")) {
    if (GetTickCount() - start >= kCardWaitMs) return false;
    Sleep(kCardPollMs);
  }
  return true;
}

// The board is halted until the microcontroller's first message after the wake-up; true when
// the sleep command went out (and so the board slept).
bool sleepUntilWake()
{
  HANDLE received = hSTM32RcvEvent;
  ResetEvent(received);
  if (!stm32Sleep()) return false;
  log_debug_output("power_sleep(): wait hSTM32RcvEvent\r\n");
  WaitForSingleObject(received, INFINITE);
  log_debug_output("power_sleep(): hSTM32RcvEvent receive\r\n");
  return true;
}

}  // namespace

extern "C" int* power_getstatus(int* status)
{
  if (status != nullptr) *status = static_cast<int>(GetPowerStatusWord());
  return status;
}

extern "C" int power_sleep()
{
  const char* const name = __func__;
  if (!enterInitialised(name, __LINE__)) return 0;
  // The board does not sleep on external power.
  if (power_ac_line_online()) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- status.ACLineStatus == AC_LINE_ONLINE", name);
    WAKE_LOG("%s- status.ACLineStatus == AC_LINE_ONLINE", name);
    return 0;
  }
  FMRadioDeinit();
  wifi_PowerOff();
  SetPowerMonitorSleeping(true);
  usb_host(0);
  if (HANDLE sleepExit = hSleepExitEvent; sleepExit != nullptr) ResetEvent(sleepExit);
  g_bSleep = true;
  WAKE_LOG("devices off, wait hUserMutex");

  HANDLE userMutex = hUserMutex;
  WaitForSingleObject(userMutex, INFINITE);
  const bool slept = sleepUntilWake();
  WAKE_LOG("woke up: slept=%d", slept ? 1 : 0);

  max_Enable();
  if (slept) {
    if (POWER_RESTORE_CALLBACK restore = power_monitor_restore_callback(); restore != nullptr) {
      restore(kRestoreAfterWake);
    }
  }
  wifi_PowerOff();
  if (!waitForInternalCard()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: internal card not back after %u ms", name, kCardWaitMs);
    WAKE_LOG("internal card not back after %u ms", kCardWaitMs);
  }
  if (slept) ResetLegacyBatteryFilter();

  g_bSleep = false;
  SetPowerMonitorSleeping(false);
  ReleaseMutex(userMutex);
  log_debug_output("power_sleep(): send hSleepExitEvent\r\n");
  if (HANDLE sleepExit = hSleepExitEvent; sleepExit != nullptr) SetEvent(sleepExit);
  if (slept) BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- true", name);
  WAKE_LOG("%s- %s", name, slept ? "true" : "false");
  return slept ? 1 : 0;
}

extern "C" int power_off()
{
  const char* const name = __func__;
  if (!enterInitialised(name, __LINE__)) return 0;
  wifi_PowerOff();
  if (!stm32PowerOff()) {
    WAKE_LOG("%s- power off command not sent", name);
    return 0;
  }
  WAKE_LOG("power off command sent");
  // The microcontroller removes the power; nothing after this runs.
  for (;;) Sleep(1000);
}

extern "C" int bt_PowerOn()
{
  const char* const name = __func__;
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", name);
  const bool bluetooth = stm32HardwareKind() == STM32_KIND_320;
  if (bluetooth) {
    radio_power_request_bt(true);
    UpdateWiFiAndBtPwrPinState();
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return %s", name, bluetooth ? "true" : "false");
  return bluetooth ? 1 : 0;
}

extern "C" void bt_PowerOff()
{
  const char* const name = __func__;
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", name);
  if (stm32HardwareKind() == STM32_KIND_320) {
    radio_power_request_bt(false);
    UpdateWiFiAndBtPwrPinState();
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s-", name);
}
