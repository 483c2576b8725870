// The names of the Wi-Fi security modes and encryptions as wifi.ini and the factory test's
// otk.ini write them and the Wi-Fi logs print them.
#pragma once

// "open" 0, "shared" 1, "wpa-psk" 2, "wpa-none" 3, "wpa" 4, "wpa2" 5, "wpa2-psk" 6, compared
// without regard to case; null or any other text -1.
int wifiSecurityFromString(const char* text);

// "disabled" 0, "wep" 1, "tkip" 2, "aes" 3, compared without regard to case; otherwise -1.
int wifiEncryptionFromString(const char* text);

// The name of a security code; "unknown" for any other value.
const char* wifiSecurityName(int security);

// The name of an encryption code; "unknown" for any other value.
const char* wifiEncryptionName(int encryption);
