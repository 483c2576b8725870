// The Bluetooth audio menu: the children of "MSGID_BT_PARAMS" in the settings menu. They search
// for audio devices and connect one, disconnect the connected one, and switch Bluetooth use on
// or off. The callbacks run on the main thread inside the menu engine.
#pragma once

#include "app/menus/MenuElement.h"

#include <atomic>
#include <cstdint>

// Working copy of "enable_bt" while "MSGID_BT_CONTROL" is changed: 1 on, 0 off.
extern std::atomic<uint8_t> g_bt_enable_choice;

// The null-terminated children of "MSGID_BT_PARAMS": the device search, the disconnect action
// and the Bluetooth switch.
MenuElement** btMenuItems();

// Makes `btParams` (the settings menu's "MSGID_BT_PARAMS") a submenu over btMenuItems().
void btMenuAttach(MenuElement* btParams);

// True on a board with Bluetooth whose controller is installed; otherwise false and, with
// speak, says "MSGID_BT_IS_OFF_BY_SETTINGS" (or its signal).
bool btMenuAvailable(bool speak);

// The signal strength of a device in per cent: 0 at -100 dBm or weaker, 100 at -50 dBm or
// stronger, 2 per dBm between.
int btSignalPercent(int dbm);

// m_onEnter of the device list: asks, searches, says the count and builds one item per device;
// false (staying in the Bluetooth list) when nothing was found or the search did not run.
bool btMenuSeekDevices(int context, void* object, MenuElement* element);

// m_onExit of the device list: frees the device items and forgets the devices found.
void btMenuFreeDevices(int context, void* object, MenuElement* element);

// m_onSelect of a device item: its name and signal level.
void btMenuAnnounceDevice(void* object, MenuElement* element);

// Connects the device at `index` of the last search after asking; false when Bluetooth is not
// available or the connected device could not be disconnected first, else true.
bool btMenuConnectDevice(int index, void* object);

// m_onEnter of a device item: btMenuConnectDevice; always true.
bool btMenuEnterDevice(int index, void* object, MenuElement* element);

// Disconnects the connected device: true after a disconnect, false when none was connected or
// Bluetooth is not available.
bool btMenuDisconnect(int context, void* object, MenuElement* element);

// Play on the disconnect action: btMenuDisconnect; always true.
bool btMenuDisconnectPlay(int context, void* object);

// The callbacks of "MSGID_BT_CONTROL": load the choice from the settings, step it on or off,
// speak it, and store it (disconnecting a connected device when Bluetooth is switched off).
bool btMenuLoadControl(int context, void* object, MenuElement* element);
void btMenuControlOn(int context, void* object);
void btMenuControlOff(int context, void* object);
bool btMenuSayControl(int context, void* object);
void btMenuStoreControl(int context, void* object, MenuElement* element);
