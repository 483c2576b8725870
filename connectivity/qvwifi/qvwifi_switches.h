// The four switches of the network settings menu: say (Play) and step (JoystickUp,
// JoystickDown) callbacks over "aloud_packets", "enable_wifi", "enable_downloading" and
// "wifi_off_after". Steps store without flush; the menu engine commits or rolls back.
#pragma once

#include "app/menus/MenuElement.h"

bool sayAloudPackets(int context, void* object);
void stepUpAloudPackets(int context, void* object);
void stepDownAloudPackets(int context, void* object);

bool sayEnableWifi(int context, void* object);
void stepUpEnableWifi(int context, void* object);
void stepDownEnableWifi(int context, void* object);

bool sayEnableDownloading(int context, void* object);
void stepUpEnableDownloading(int context, void* object);
void stepDownEnableDownloading(int context, void* object);

// never, 10 or 60 minutes; a step also re-reads the idle timeout of the connector stack.
bool sayWifiOffAfter(int context, void* object);
void stepUpWifiOffAfter(int context, void* object);
void stepDownWifiOffAfter(int context, void* object);
