// The Wi-Fi worker: the one place in the program that drives the Wi-Fi module through
// boardctl's wifi_ exports, keeps what the module last reported (scan list, connected network,
// IP address, WPS answer) and moves the module through its four states. Everything else that
// needs the network goes through it (the connect, the connector stack, the network menus, the
// firmware update, NFC labels).
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct PrefferedNet;

enum WifiWorkerState : uint32_t {
  eWifiPowerOff = 0,
  eWifiScanning = 1,
  eWifiConnect = 2,
  eWifiWpsWait = 3,
};

// Which keys may end a Wi-Fi wait.
enum eAllowedBreaks {
  eBreakNone = 0,
  eBreakStop = 1,
  eBreakStopUpDown = 2,
  eBreakNavigation = 3,
};

// Outcome of a connect; 3 and 4 are also the break results of a wait.
enum WifiConnectResult {
  eWifiConnected = 0,
  eWifiNoPreferred = 1,
  eWifiCancelled = 3,
  eWifiNavigationBreak = 4,
  eWifiConnectError = 5,
};

// The connection as callers hear it.
struct WifiConnectionInfo {
  std::string ssid;  // the bytes as received, cut at the SSID length (at most 32)
  std::string mac;   // "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x"
  std::string ip;
  int32_t rssi = 0;
  uint32_t security = 0;
  uint32_t encryption = 0;
};

// Serialises every state change, power-on and connect attempt between threads. Taken after
// the connector stack's lock and before the worker's scan-data lock.
extern std::recursive_mutex g_wifiGlobalLock;

// The worker state and its logged name ("PowerOff", "Scanning", "Connect", "Wps wait",
// "Unknown").
WifiWorkerState wifiWorkerState();
const char* wifiWorkerStateName(uint32_t state);

// ---- module power ----
// Work that owns the module for a while (the start-up firmware check) installs a gate; every
// power change of the module waits in it first. Null removes it.
void wifiSetModuleGate(void (*gate)());
// Runs the installed gate; returns at once without one.
void wifiAwaitModuleGate();
bool wifiModulePowerOn();
bool wifiModulePowerOnForFirmwareProgramming();
bool wifiModulePowerOnForWps();
bool wifiModulePowerOnForProvisioning();
void wifiModulePowerOff();

// ---- state machine (callers hold g_wifiGlobalLock) ----
// 0 done, 1 preferred list empty, 3 or 4 broken by the user, 5 error.
int wrk_changeState(WifiWorkerState target, eAllowedBreaks breaks, bool speak, bool announceCancel);
bool wrk_connect_async();
void wrk_log_current_preffered_list();
// 0, 3 (Stop) or 4 (navigation key).
int _user_break(eAllowedBreaks breaks, bool verbose, bool announceCancel);
// Clears the Stop and navigation latches.
void wifiResetCancelling();
// Sets the Stop latch (the connect's Stop subscription and a refused "enable_wifi").
void wifiSetAbortByStop();

// ---- notifications and stored data ----
// One Wi-Fi notification of boardctl's user callback (operation 3).
void onWifiEvent(int code);
bool wrk_updateConnectedInfoFromApi(const char* reason);
void wifiGetScanned(std::vector<WifiScanRecord>& out);
bool wifiWpsGet(WifiWpsConfig& out);
bool wifiGetConnectionInfo(WifiConnectionInfo& info);
// The last data code received (0, 768, 769, 770, 771).
uint32_t wifiLastCode();
// Waits up to ms for the next notification (the worker's irq event); true when one came.
bool wifiWaitEvent(uint32_t ms);

// ---- modes ----
void wifiWpsStart();
bool wifiScanStart();

// ---- preferred list ----
void wifiSetPrefferedList(const std::vector<WifiNetConfig>& list, bool speak);
bool wifiSetPrefferedListFromDb(bool verbose);

// ---- utilities ----
// The six bytes as "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x".
std::string wifiFormatMac(const uint8_t bssid[6]);
// Reads the stored MAC text into the BSSID; false (BSSID zeroed) unless six fields not all zero.
bool wifiParseBssid(WifiNetConfig& config, const PrefferedNet& net);
// The SSID bytes of a record, cut at its length and at 32 (records carry no terminator).
std::string wifiSsidText(const uint8_t* ssid, uint32_t length);
