// The one Wi-Fi manager of the library, made by the bring-up and removed by the shutdown.
#pragma once

class CWiFiEx;

// The manager, or null while there is none.
CWiFiEx* wifi_object();

// Whether the Wi-Fi exports hold the Wi-Fi request on the shared radio power pin. The pin code
// keeps its own copy; the bring-up clears both before it makes the manager.
bool wifi_power_requested();

// Sets or clears the Wi-Fi request and drives the pin from it.
void wifi_power_request(bool requested);
