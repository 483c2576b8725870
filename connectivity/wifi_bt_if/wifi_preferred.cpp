// The preferred networks: replaced from the caller or from the table wifi_preffered, and
// handed to a module that is connecting so that it reconnects with the new list.
#include "connectivity/wifi_bt_if/wifi_lock.h"
#include "connectivity/wifi_bt_if/wifi_preferred_store.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/playmsg.h"

void wifiSetPrefferedList(const std::vector<WifiNetConfig>& list, bool speak)
{
  sdlog_message("%s+", __func__);
  {
    cWifiGlobalLockGuard lock(__func__, __LINE__);
    wifiPreferredList() = list;
    if (list.empty()) {
      wrk_changeState(eWifiScanning, eBreakStop, speak, true);
    } else if (wifiWorkerState() == eWifiConnect) {
      wrk_changeState(eWifiScanning, eBreakStop, speak, true);
      wrk_changeState(eWifiConnect, eBreakStop, speak, true);
    }
  }
  sdlog_message("%s-", __func__);
}

bool wifiSetPrefferedListFromDb(bool verbose)
{
  std::vector<PrefferedNet> nets;
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  if (!settings->readPrefferedNets(nets)) {
    sdlog_error("%s- error", __func__);
    return false;
  }
  if (nets.empty()) {
    if (verbose) SayMessageOrSignal("MSGID_WIFI_NOPREFFERED", true);
    sdlog_error("%s- error: preffered list is empty!", __func__);
    return false;
  }
  std::vector<WifiNetConfig> list(nets.size());
  for (size_t i = 0; i < nets.size(); ++i)
    settings->prefferedNetToWifiNetConfig(nets[i], reinterpret_cast<unsigned char*>(&list[i]));
  wifiSetPrefferedList(list, verbose);
  return true;
}
