/*
 * Owns the single Wi-Fi manager through an atomic pointer and remembers whether Wi-Fi currently
 * asks for radio power.
 */
#include "boardctl/WiFiEx/wifi_object.h"

#include "boardctl/WiFiEx/CWiFiEx.h"
#include "boardctl/boardctl/board_objects.h"
#include "boardctl/clb/ClbThread.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/radio_power.h"

#include <atomic>

namespace {

std::atomic<CWiFiEx*> g_wifi{nullptr};
std::atomic<bool> g_wifiPowerRequested{false};

}  // namespace

CWiFiEx* wifi_object()
{
  return g_wifi;
}

void wifi_object_create()
{
  if (g_wifi != nullptr) return;
  // The bring-up has just cleared the pin's requests.
  g_wifiPowerRequested = false;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: start standard wifi module", "user_init");
  g_wifi = new CWiFiEx(&wifi_callback);
}

void wifi_object_destroy()
{
  // The pointer is emptied before the delete, so wifi_object() already returns null while the
  // manager is being destroyed, and a second call finds nothing to delete.
  CWiFiEx* wifi = g_wifi.exchange(nullptr);
  if (wifi == nullptr) return;
  // The manager powers the module off as it goes.
  delete wifi;
}

bool wifi_power_requested()
{
  return g_wifiPowerRequested;
}

void wifi_power_request(bool requested)
{
  g_wifiPowerRequested = requested;
  // The pin code's copy must change before the update that drives the pin.
  radio_power_request_wifi(requested);
  UpdateWiFiAndBtPwrPinState();
}
