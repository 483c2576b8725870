// The main cycle's Bluetooth steps on the board with the module: the worker's start and stop
// around sleep, the headset's Play key in standby, reconnecting the last device by key and
// after wake, what became of a lost link, and disconnecting before sleep. On other boards
// each step does nothing.
#pragma once

// Starts the controller's worker (start-up and after wake).
void main_bt_start_worker();
// Stops it before the board sleeps and at the end of the program.
void main_bt_stop_worker();
// The headset's pending button as a key of standby: Play, else 0.
int main_bt_remote_key();
// FuncJoystickUp: reconnects the last device unless it is connected; the error signal
// without one.
void main_bt_reconnect_key();
// In standby: says what became of a headset whose link went down (it could not be connected
// again, or it is back).
void main_bt_link_report();
// Before sleep: disconnects a connected device and lets a known one settle.
void main_bt_before_sleep();
// After wake: reconnects the device that was connected before the sleep.
void main_bt_after_wake();
