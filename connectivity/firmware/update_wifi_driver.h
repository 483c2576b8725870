// The start-up update of the Wi-Fi module's firmware: when the package in "\Internal Card\ESP8266"
// checks out and its version differs from what the module runs, the module is reflashed while
// the user hears a warning, a beeping wait sound and the outcome.
#pragma once

// Runs once at start-up, on the main thread, before the main cycle and after the voice update;
// g_wifiGlobalLock and boardctl must be up. Nothing else may use Wi-Fi meanwhile.
void update_wifi_driver();
