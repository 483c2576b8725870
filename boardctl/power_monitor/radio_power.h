// The one GPIO output that powers the Wi-Fi and the Bluetooth module together (42 on kind
// 230, 46 elsewhere). Each module sets its own request; the pin is high while either holds.
#pragma once

// Sets or clears the Wi-Fi request (the Wi-Fi power functions); the pin is not touched.
void radio_power_request_wifi(bool requested);

// Sets or clears the Bluetooth request; the pin is not touched.
void radio_power_request_bt(bool requested);

// Drives the pin from the two requests: high when either holds (waiting 1000 ms for the Wi-Fi
// supply when Bluetooth does not hold it), low otherwise.
void UpdateWiFiAndBtPwrPinState();

// Kind 320 with the Bluetooth request set: the Wi-Fi manager keeps the pin through its reset.
bool IsBtPowerRequested320();
