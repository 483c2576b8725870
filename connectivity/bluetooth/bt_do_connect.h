// Connecting and disconnecting the Bluetooth audio device with speech, as the menus, the
// main cycle and the factory test run them. Limits are milliseconds of program time.
#pragma once

#include "connectivity/bluetooth/cBtConnCtrl2.h"

#include <cstdint>

// Callers' limits: pairing, and the reconnection after wake.
constexpr uint32_t kBtPairingLimitMs = 120000;
constexpr uint32_t kBtReconnectLimitMs = 20000;

// Connects the device and waits for the link. Stop or a player event cancels (Bluetooth off,
// "cancelled" spoken); any other key sounds the error signal and restarts the limit; at the
// limit the error is spoken, Bluetooth switched off and the worker stopped. `unused` is not
// read. False at once on boards without the module.
bool bt_do_connect(const BtDeviceRecord& device, int unused, uint32_t limitMs);
bool bt_do_connect(cBtConnCtrl2& controller, const BtDeviceRecord& device, int unused, uint32_t limitMs);

// Says what became of a link that went down while it was wished (the controller's link
// report): that the last device could not be connected again, or, a moment after it came
// back, that it is connected. Nothing when there is no report.
void bt_say_link_report(cBtConnCtrl2& controller);

// Switches Bluetooth off, saying so when `speak` is set (and the device is not going to
// sleep); false only when the module did not settle within 120 s. True at once on boards
// without the module.
bool bt_do_disconnect(bool speak);
bool bt_do_disconnect(cBtConnCtrl2& controller, bool speak);
