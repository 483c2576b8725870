// The network settings menu: its items' callbacks (router state, connection query, removal of
// stored networks, wifi.ini import and export, server import, the four switches) and their installation into
// the settings menu's network submenu.
#pragma once

#include "app/menus/MenuElement.h"

// Fills the callbacks of the network submenu and its items; start-up calls it once.
void qvwifiInstallMenu();

// Entering the submenu stops the background download, keeping its queue; true (enter).
bool cbOnEnterNetworkMenu(int context, void* object, MenuElement* element);

// Speaks the mobile router's status; false on enter so the item opens no list, true on Play.
bool cbOnEnterRouterState(int context, void* object, MenuElement* element);
bool cbOnPressPlayButtonRouterState(int context, void* object);

// Speaks the Wi-Fi connection, connecting first when there is none; true (stay).
bool onPressPlayButtonWifiQueryConnection(int context, void* object);

// The removal list: enter builds one item per stored network (false when there is none),
// exit frees them.
bool cbOnEnterRemoveNets(int context, void* object, MenuElement* element);
void cbOnExitRemoveNets(int context, void* object, MenuElement* element);

// Import and export of "/External Card/wifi.ini" after a confirmation; true (stay).
bool wifiImportConfirm(int context, void* object);
bool wifiExportConfirm(int context, void* object);
void wifiImportIni();
// Imports online library servers from "OnlineSetting.ini" on the memory card, else the first
// USB disk, after a confirmation; false (leave) when there is neither.
bool onlineSettingsImport(int context, void* object);
void wifiExportIni();
