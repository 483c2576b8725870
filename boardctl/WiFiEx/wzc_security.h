// The pure parts of the WZC path: security and encryption of a network from its NDIS BSSID
// entry's information elements, the NDIS BSSID list as scan records, and a network key as WZC
// takes it (WEP keys, WPA passphrases turned into the PSK, the masked key material).
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"
#include "platform/wzc/wzcapi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct sWzcSecurity {
  int32_t security;
  int32_t encryption;
};

// From the information elements of one entry (the 12 fixed bytes, then the elements);
// cardKind 1 records an unprotected entry as WPA2-PSK with AES.
sWzcSecurity ExtractSecurityModeEx(const uint8_t* ies, size_t ieLength, int cardKind);

// Converts an NDIS BSSID list of `size` bytes; entries that do not fit the bytes end the walk.
// Returns the list's item count word.
uint32_t wzc_convert_bssid_list(const uint8_t* bytes, size_t size, int cardKind, std::vector<WifiScanRecord>& records);

// How a key was taken.
enum eWzcKey {
  eWzcKeyOk,
  eWzcKeyBadIndex,       // WEP text without a key index 1..4 and "/"
  eWzcKeyBadValue,       // WEP key of the wrong length or not hexadecimal
  eWzcKeyBadPassphrase,  // WPA passphrase outside 8..63 characters
};

// Sets the network's key fields for the encryption code from the key text: "auto" leaves
// the key to 802.1X; WEP takes "n/key" (5 or 13 characters, or "0x" and 10 or 26 hex digits);
// TKIP and AES take a passphrase of 8..63 characters, made into the PSK over the SSID.
// The key material ends masked as WZC keeps it.
eWzcKey InterpretEncryptionKeyValue(WZC_WLAN_CONFIG& network, const char* key, size_t keyLength, int32_t encryption);

// The 32-byte PSK of a passphrase over an SSID (PBKDF2-HMAC-SHA1, 4096 rounds); false when
// the library failed.
bool wzc_psk(const char* passphrase, size_t length, const uint8_t* ssid, size_t ssidLength, uint8_t psk[32]);

// XORs the key material with WZC's mask (byte i with mask[(7 * i) % 13]); applying it twice
// gives the material back.
void wzc_mask_key_material(uint8_t material[32]);

// The network entry of a preferred network: authentication and privacy from its codes.
WZC_WLAN_CONFIG wzc_network_of(const WifiNetConfig& config);
