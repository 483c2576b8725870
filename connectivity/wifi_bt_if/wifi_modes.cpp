// The two special power-ons: WPS, whose answer arrives as notification 6, and the
// provisioning scan, whose list arrives as notification 770. Both start from a module that
// was off for a second.
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"

namespace {

constexpr uint32_t kOffPauseMs = 1000;

}  // namespace

void wifiWpsStart()
{
  sdlog_message("%s+ state=%s lastWifiCode=%lu", __func__, wifiWorkerStateName(wifiWorkerState()),
                static_cast<unsigned long>(wifiLastCode()));
  wifiModulePowerOff();
  Sleep(kOffPauseMs);
  if (!wifiModulePowerOnForWps()) sdlog_error("%s: wifiModulePowerOnForWps failed", __func__);
  sdlog_message("%s- state=%s lastWifiCode=%lu", __func__, wifiWorkerStateName(wifiWorkerState()),
                static_cast<unsigned long>(wifiLastCode()));
}

bool wifiScanStart()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  if (settings->getInt("enable_wifi", 1) == 0) {
    SayMessageOrSignal("MSGID_WIFI_NOT_ENQ", true);
    if (WaitConfirm() != 1) {
      sdlog_message("%s- cancelled: Wi-Fi disabled", __func__);
      return false;
    }
    settings->setInt("enable_wifi", 1, true);
  }
  wifiModulePowerOff();
  Sleep(kOffPauseMs);
  if (!wifiModulePowerOnForProvisioning()) {
    sdlog_error("%s: wifiModulePowerOnForProvisioning failed", __func__);
    SayMessageOrSignal("MSGID_ERROR", false);
    return false;
  }
  sdlog_message("%s- provisioning scan started", __func__);
  return true;
}
