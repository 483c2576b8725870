// Adding a network without a file: the scan list of the network menu ("MSGID_WIFI_SEEK"),
// which scans in provisioning mode and joins the network picked, and the WPS join
// ("MSGID_WPS_CONNECT"). A joined network is stored bound to its access point.
#pragma once

#include "app/menus/MenuElement.h"
#include "app/settings/PrefferedNet.h"
#include "boardctl/WiFiEx/wifi_records.h"

#include <cstdint>
#include <string>
#include <vector>

// One network of the scan list; the first seven members are those of a PrefferedNet.
struct WifiScanItem {
  std::string mac;  // BSSID of the scanned network
  std::string ssid;
  int32_t security = -1;
  int32_t encryption = -1;
  bool bssidNeeded = true;
  std::string key;  // never logged
  int64_t lastConnected = 0;
  bool known = false;  // a stored network has the same SSID
  int32_t rssi = 0;
};

// The scan list: each scanned network, known ones with the key and flag of the first stored
// network of the same SSID (stored order), the scanned values kept; known first, then by RSSI
// ascending.
std::vector<WifiScanItem> wifiScanItemsFrom(const std::vector<WifiScanRecord>& scanned,
                                            const std::vector<PrefferedNet>& stored);

// On-enter of "MSGID_WIFI_SEEK": scans and builds the list; false when the scan did not start
// or found nothing (the list is not entered).
bool cbOnEnterSeekWiFis(int context, void* object, MenuElement* element);
// On-exit of "MSGID_WIFI_SEEK": frees the list.
void cbOnExitSeekWiFis(int context, void* object, MenuElement* element);

// Joins a network in the present provisioning mode, then again in normal mode; true when
// joined.
bool wifi_connect_to_dbnet_after_provisioning(const PrefferedNet& net);

// On-Play of "MSGID_WPS_CONNECT"; true (stay in the menu).
bool cbOnPressPlayButtonWpsConnect(int context, void* object);

// Fills the callbacks of the scan and WPS items.
void qvwifiInstallScanItems();
