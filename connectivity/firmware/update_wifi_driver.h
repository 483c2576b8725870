// The start-up update of the Wi-Fi module's firmware: when the package in "\Internal Card\ESP8266"
// checks out and its version differs from what the module runs, the module is reflashed while
// the user hears a warning, a beeping wait sound and the outcome.
#pragma once

// The whole update on the caller's thread; g_wifiGlobalLock and boardctl must be up. Nothing
// else may use Wi-Fi meanwhile.
void update_wifi_driver();

// The update as start-up runs it, on the main thread after the voice update. The package is
// checked now. When the module ran this package at the last start, or no start has asked it
// yet, asking the module (seconds of power-up) runs on a worker and every Wi-Fi power change
// waits for it; otherwise the whole update runs now, as update_wifi_driver does.
void update_wifi_driver_begin();

// Without waiting: once the worker has ended, joins it and installs what it found needed,
// as update_wifi_driver_finish does. For the main cycle's passes in standby.
void update_wifi_driver_poll();

// Waits for the worker and joins it; true when the module turned out to need the package,
// which update_wifi_driver_finish then installs. For the end of the program.
bool update_wifi_driver_join();

// Waits for the worker, then installs what it found needed (announcement, wait sound, flash,
// outcome) on the caller's thread, once. Returns at once when nothing is outstanding.
void update_wifi_driver_finish();
