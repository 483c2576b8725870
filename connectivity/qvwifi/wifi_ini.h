// The wifi.ini file on the memory card: the user's own list of Wi-Fi networks, one section
// "WIFI_NETWORK_<n>" per network, read in whatever encoding the user's editor saved it and
// written back as UTF-8 with its signature.
#pragma once

#include "app/settings/PrefferedNet.h"

#include <cstddef>
#include <string>
#include <vector>

// Why a section of the file was not taken.
enum eWifiIniVerdict {
  eWifiIniTaken = 0,
  eWifiIniLongKey = 1,   // key of 65 bytes or more
  eWifiIniLongSsid = 2,  // SSID of 33 bytes or more
};

struct WifiIniNetwork {
  std::string section;
  PrefferedNet net;  // MAC text of the zero BSSID: the file names no access point
  eWifiIniVerdict verdict = eWifiIniTaken;
};

struct WifiIniContent {
  size_t sections = 0;                   // every section of the file, network or not
  std::vector<WifiIniNetwork> networks;  // the "WIFI_NETWORK_%u" sections, by name ignoring case
};

// The networks of a file's text (already decoded); false when the INI library refuses it.
bool wifiIniParse(const std::wstring& text, WifiIniContent& out);

// Reads and parses the file at a device path, its encoding decided by its signature (UTF-16
// either way, UTF-8), else UTF-8 when it decodes as such with a multi-byte character, else
// Windows-1251; false when it cannot be read or parsed.
bool wifiIniRead(const char* devicePath, WifiIniContent& out);

// The file's text for these networks, numbered from 0, with the UTF-8 signature; an open
// network (security 0) gets no "key". False when the INI library refused a value.
bool wifiIniFormat(const std::vector<PrefferedNet>& nets, std::string& out);
