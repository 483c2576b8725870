// The blocking Wi-Fi connect of the program: asks to enable Wi-Fi when the setting forbids
// it, powers the module and hands it the preferred list through the worker, then waits for a
// connection with a looping network sound, a spoken "connecting" every 5 s, the user's
// breaks and a 30 s limit. All connecting goes through _wifiConnectInternal.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "platform/wince/wintypes.h"

// The connect: a WifiConnectResult. verbose starts the network sound at once and speaks the
// outcome; acceptAp counts an association without an address as success; announceCancel lets
// a Stop break say "cancelled".
int _wifiConnectInternal(eAllowedBreaks breaks, bool verbose, bool acceptAp, bool announceCancel);

// Waits for the connection after the worker entered Connect; 0, 3, 4 or 5. The caller holds
// g_wifiGlobalLock.
int wait_connection(eAllowedBreaks breaks, bool verbose, bool acceptAp, bool announceCancel);

// Makes the one network the preferred list and connects to it; true when connected.
bool wifiConnectToNetInternal(const WifiNetConfig& network, bool verbose, bool acceptAp);

// Stop (scan code 0x1000) sets the Stop latch while a breakable connect runs, from the
// key-dispatching thread; ends with the object.
class cWifiConnectStopSubscription {
public:
  cWifiConnectStopSubscription();
  ~cWifiConnectStopSubscription();
  cWifiConnectStopSubscription(const cWifiConnectStopSubscription&) = delete;
  cWifiConnectStopSubscription& operator=(const cWifiConnectStopSubscription&) = delete;

private:
  static void onKey(int code, void* user);

  HANDLE m_id = 0;
};
