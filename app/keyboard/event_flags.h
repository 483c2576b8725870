// Process-wide flags that the keyboard layer, the player events and the main cycle share.
// Each is written whole by one thread and read or cleared by another, hence atomics.
#pragma once

#include <atomic>

// A Bluetooth audio device went away; reported by the next key wait.
extern std::atomic<bool> g_bBtDisconnectedTrigger;
// A running sleep timer was cancelled by a key; reported by the next key wait.
extern std::atomic<bool> g_bAutostopCancelTrigger;
// The device is on its way to sleep.
extern std::atomic<bool> g_going_sleep;
// The last Bluetooth audio device is connected.
extern std::atomic<bool> g_last_bt_device_connected;
// Whether FuncJoystickDown switches Bluetooth audio off (set on boards of kind 2).
extern std::atomic<bool> g_bt_off_key_enabled;
