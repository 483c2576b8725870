// The shared Wi-Fi and Bluetooth power pin.
#include "boardctl/power_monitor/radio_power.h"

#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "platform/clock/clock.h"

#include <atomic>

namespace {

// The Wi-Fi module's supply needs this long after the pin rises before it is used.
constexpr uint32_t kWifiSupplySettleMs = 1000;

// Plain flags: the callers (the Wi-Fi power functions, the Bluetooth exports) do not lock.
std::atomic<bool> g_wifiRequested{false};
std::atomic<bool> g_btRequested{false};

}  // namespace

void radio_power_request_wifi(bool requested)
{
  g_wifiRequested = requested;
}

void radio_power_request_bt(bool requested)
{
  g_btRequested = requested;
}

void UpdateWiFiAndBtPwrPinState()
{
  const char* const name = __func__;
  HANDLE gpio = gpio_handle();
  if (gpio == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: GPIO API handle is invalid", name);
    return;
  }
  const DWORD pin = board_pin(eBoardPinRadioPower, stm32HardwareKind());
  const unsigned output = GpioMakeOutput(gpio, pin) ? 1 : 0;
  const bool wifi = g_wifiRequested;
  const bool bt = g_btRequested;
  if (!wifi && !bt) {
    const unsigned clear = GpioClearPin(gpio, pin) ? 1 : 0;
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: BT_WIFI POWER OFF pin=%lu output=%u clear=%u", name,
         static_cast<unsigned long>(pin), output, clear);
    return;
  }
  const unsigned set = GpioSetPin(gpio, pin) ? 1 : 0;
  const unsigned delay = bt ? 0 : 1;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE,
       "%s: BT_WIFI POWER ON pin=%lu output=%u set=%u wifiReq=%d btReq=%d delay=%u", name,
       static_cast<unsigned long>(pin), output, set, wifi ? 1 : 0, bt ? 1 : 0, delay);
  if (delay != 0) Sleep(kWifiSupplySettleMs);
}

bool IsBtPowerRequested320()
{
  return stm32HardwareKind() == STM32_KIND_320 && g_btRequested;
}
