// The worker's state machine: powering the module on in normal mode and waiting for its first
// report, handing the preferred list over, dropping a connection and powering off. Every
// function here runs with g_wifiGlobalLock held by its caller.
#include "connectivity/wifi_bt_if/wifi_lock.h"
#include "connectivity/wifi_bt_if/wifi_preferred_store.h"
#include "connectivity/wifi_bt_if/wifi_store.h"

#include "app/log/sdlog.h"
#include "boardctl/boardctl/boardctl.h"
#include "connectivity/wifi/wifi_names.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kModeNormal = 1;
constexpr uint32_t kPowerUpWaitMs = 30000;
constexpr uint32_t kPowerUpStepMs = 100;

bool moduleReportsConnection()
{
  WifiScanRecord record{};
  char ip[kWifiIpTextSize] = {};
  std::lock_guard<std::mutex> guard(g_wifi.lock);
  return wifi_GetConnected(&record, ip) != 0;
}

// Waits for the module's first data code after a power-on: 0, a break result, or 5.
int waitFirstReport(eAllowedBreaks breaks, bool speak, bool announceCancel)
{
  const uint32_t start = GetTickCount();
  for (;;) {
    Sleep(kPowerUpStepMs);
    if (wifiLastCode() != 0) return 0;
    if (const int broken = _user_break(breaks, speak, announceCancel)) return broken;
    if (GetTickCount() - start >= kPowerUpWaitMs) {
      sdlog_error("%s: power up error (timout)", "wrk_changeState");
      return eWifiConnectError;
    }
  }
}

// Powers the module on from PowerOff; 0 when the state is Scanning now.
int powerOnFromOff(WifiWorkerState target, eAllowedBreaks breaks, bool speak, bool announceCancel)
{
  wifiAwaitModuleGate();
  const int version = wifi_PowerOnMode(kModeNormal);
  if (const int broken = _user_break(breaks, speak, announceCancel)) {
    sdlog_message("%s: user break after wifi_PowerOnMode, status=%d", "wrk_changeState", broken);
    return broken;
  }
  if (version < 0) {
    sdlog_error("%s: cannot power on the wifi!", "wrk_changeState");
    return eWifiConnectError;
  }
  // A firmware version means the runtime is up. In normal mode the module sends no report of
  // its own after a power-on, so waiting for one would end every power-on to Scanning in the
  // 30 s time-out with a powered module in the PowerOff state.
  if (version > 0) {
    sdlog_message("%s: runtime ready version=%d, %s without scan event", "wrk_changeState", version,
                  target == eWifiConnect ? "direct connect" : "scanning");
  } else if (const int result = waitFirstReport(breaks, speak, announceCancel)) {
    return result;
  }
  if (target == eWifiScanning) wifi_Disconnect();
  wifiSetWorkerState(eWifiScanning);
  sdlog_message("%s: ... -> scanning. dwLastWifiCode 0x%x", "wrk_changeState", wifiLastCode());
  return 0;
}

}  // namespace

std::vector<WifiNetConfig>& wifiPreferredList()
{
  static std::vector<WifiNetConfig> list;
  return list;
}

int wrk_changeState(WifiWorkerState target, eAllowedBreaks breaks, bool speak, bool announceCancel)
{
  const WifiWorkerState current = wifiWorkerState();
  if (target == current) {
    if (target != eWifiConnect) {
      sdlog_warning("%s: no change state needed. %s ", __func__, wifiWorkerStateName(current));
      return 0;
    }
    if (moduleReportsConnection()) {
      sdlog_warning("%s: no change state needed. %s, already connected", __func__, wifiWorkerStateName(current));
      return 0;
    }
    sdlog_warning("%s: stale Connect state, restart connect. last wifi code %d", __func__, int(wifiLastCode()));
    wifi_Disconnect();
    wifiClearConnectionData();
    wifiSetWorkerState(eWifiScanning);
  }
  sdlog_warning("%s: change state %s -> %s", __func__, wifiWorkerStateName(wifiWorkerState()),
                wifiWorkerStateName(target));
  if (target == eWifiPowerOff) {
    wifiAwaitModuleGate();
    wifi_PowerOff();
    if (speak) SayMessageOrSignal("MSGID_WIFI_OFF", true);
    wifiClearConnectionData();
    wifiSetWorkerState(eWifiPowerOff);
    sdlog_message("%s: ... -> power off", __func__);
    return 0;
  }
  if (wifiWorkerState() == eWifiPowerOff) {
    if (const int result = powerOnFromOff(target, breaks, speak, announceCancel)) return result;
  }
  if (wifiWorkerState() == target) return 0;
  {
    std::lock_guard<std::mutex> guard(g_wifi.lock);
    g_wifi.uScannedCount = 0;
    g_wifi.connected = WifiScanRecord{};
  }
  if (target == eWifiScanning) {
    sdlog_message("%s: wait connecting -> scaning", __func__);
    wifi_Disconnect();
    wifiSetWorkerState(eWifiScanning);
    return 0;
  }
  if (wifiPreferredList().empty()) {
    sdlog_error("%s: wait scaning -> connecting failed, preffered list empty", __func__);
    return eWifiNoPreferred;
  }
  sdlog_message("%s: wait scaning -> connecting", __func__);
  if (!wrk_connect_async()) {
    sdlog_message("%s- preffered list empty", __func__);
    return eWifiNoPreferred;
  }
  wifiSetWorkerState(eWifiConnect);
  sdlog_message("%s- connecting...", __func__);
  return 0;
}

bool wrk_connect_async()
{
  sdlog_message("%s+", __func__);
  const std::vector<WifiNetConfig>& list = wifiPreferredList();
  if (list.empty()) return false;
  std::unique_ptr<WifiNetConfig[]> copy(new (std::nothrow) WifiNetConfig[list.size()]());
  if (!copy) {
    sdlog_error("%s- calloc error", __func__);
    return false;
  }
  wrk_log_current_preffered_list();
  std::memcpy(copy.get(), list.data(), list.size() * sizeof(WifiNetConfig));
  wifi_ConnectAsync(copy.get(), static_cast<int>(list.size()));
  sdlog_message("%s-", __func__);
  return true;
}

void wrk_log_current_preffered_list()
{
  const std::vector<WifiNetConfig>& list = wifiPreferredList();
  sdlog_message("wrk_log_current_preffered_list(408)%u nets ***", unsigned(list.size()));
  if (list.empty()) {
    sdlog_message("wrk_log_current_preffered_list(411): preffered list is empty");
    return;
  }
  for (const WifiNetConfig& net : list) {
    // The key itself never reaches the log; its length tells enough for support.
    sdlog_message("wrk_log_current_preffered_list(428): '%s' MAC '%s' key length %u bssid '%s' security '%s' "
                  "encryption '%s'",
                  wifiSsidText(net.ssid, net.ssidLength).c_str(), wifiFormatMac(net.bssid).c_str(),
                  unsigned(strnlen(net.key, sizeof net.key)), net.bssidRequired ? "needed" : "not needed",
                  wifiSecurityName(net.security), wifiEncryptionName(net.encryption));
  }
}
