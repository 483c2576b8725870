// The factory test's settings file "otk.ini" on the test card: the volumes of the test, the
// test Wi-Fi network, the file the USB step plays, the switch that disables the test and the
// name of the battery-test log. A card without the file gets one with the defaults.
#pragma once

#include "app/settings/PrefferedNet.h"

#include <string>

inline constexpr unsigned kOtkDefaultVolume = 24;

struct OtkIni {
  unsigned soundVolume1 = kOtkDefaultVolume;  // during the FM band scan (0..24)
  unsigned soundVolume2 = kOtkDefaultVolume;  // from the keyboard test on (0..24)
  PrefferedNet net;                           // the test network; [wifi] replaces its values
  std::string usbFileToPlay = "1.MP3";
  std::string otkDisabled = "false";          // exactly "true" disables the test
  std::string batteryLogFile;                 // empty: the default log name
};

// What otkIniLoad found.
enum eOtkIniLoad {
  eOtkIniLoaded = 0,      // the file was read
  eOtkIniCreated = 1,     // there was none; one with the defaults was written (or tried)
  eOtkIniUnreadable = 2,  // the file is there but could not be read; the defaults hold
};

// The built-in test network: SSID and key from the settings "otk_wifi_ssid" and "otk_wifi_key"
// (defaults "dlink" and "brindleho7315"), security and encryption not set, no BSSID binding.
void OtkDefaultTestNet(PrefferedNet& net);

// Whether the file disables the test: exactly "true", not "True" nor "true ".
bool otkIniDisabled(const OtkIni& ini);

// Takes the values of an ini text (UTF-8) over those already in `ini`; [wifi] is read only when
// it holds a key. False when the ini library refuses the text.
bool otkIniParse(const std::string& utf8, OtkIni& ini);

// Reads the file at a device path (UTF-16 or UTF-8 by its signature, else Windows-1251) and
// parses it as otkIniParse; false when it cannot be read or parsed.
bool otkIniRead(const char* devicePath, OtkIni& ini);

// The text of a new file for this test network, UTF-8 with its signature.
bool otkIniFormatDefaults(const PrefferedNet& net, std::string& out);

// Fills `ini` from "/External Card/OTK/otk.ini", writing the file with the defaults when the
// card has none. `ini.net` must hold the built-in test network already.
eOtkIniLoad otkIniLoad(OtkIni& ini);
