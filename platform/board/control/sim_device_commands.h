// The control commands of the simulator's radio devices, each behind its own verb: "wifi ..."
// scripts the Wi-Fi module and its networks, "nfc ..." presents and removes NFC tags, "bt ..."
// scripts the Bluetooth module and the devices it finds. Each takes the text after the verb
// and answers one reply line ("OK ..." or "ERR ...").
#pragma once

#include <string>

class cBtModuleModel;
class cEsp8266Model;
class cNfcControllerModel;

// "wifi" commands. Words are split as wifi_command_words.h tells: blanks separate them,
// double quotes hold blanks ("Кафе у дома"), a backslash takes the next character as it is
// and \xHH gives any byte; SSIDs and keys are bytes (UTF-8 as written), SSIDs 1..32, keys up
// to 64. Keys are never echoed.
//   show SSID [rssi=-128..0] [auth=open|wep|wpa|wpa2|wpa-wpa2|enterprise|N] [key=KEY]
//        [bssid=aa:bb:cc:dd:ee:ff]  adds or replaces a network (default rssi -50; auth open, or
//                                   wpa2 when a key is given; a BSSID made from the SSID)
//   hide SSID                       removes it; a connection to it drops
//   rssi SSID N                     changes its signal
//   key SSID KEY                    changes the key joining needs
//   clear                           removes every network
//   join address|linklocal|none     what joining gives: the address, 169.254.x.x, nothing
//   address IP [GATEWAY[:PORT]]     the address and gateway joining gives (15 characters at most)
//   wps SSID KEY [bssid=MAC] [empty=N] | wps none   the answer of the next WPS runs; the
//                                   first N of them end without credentials
//   version N                       the firmware version the runtime reports (0x.. allowed)
//   fault NAME on|off               never-appears, runtime-not-ready, mode-stuck, scan-list,
//                                   firmware-version, flash, connect
//   timing NAME=MS ...              driver, runtime, associate, address, wps, flash delays
//   status                          one line: power, driver, runtime, mode, version, flash,
//                                   association, join, address, WPS, faults, networks
std::string sim_wifi_command(cEsp8266Model& module, const std::string& arguments);
std::string sim_nfc_command(cNfcControllerModel& controller, const std::string& arguments);

// "bt" commands. Words are split as for "wifi" (quotes hold blanks, \xHH any byte); an
// address is six hex pairs with colons, most significant first ("00:1A:7D:DA:71:13"), the
// order in which the module reports and takes it.
//   device add ADDR NAME [RSSI]   adds or replaces a device the scan finds (RSSI -128..127,
//                                 default -60); names longer than 127 bytes fill the record
//   device remove ADDR            removes it; a link to it ends (reason 0x13)
//   device fail ADDR STATUS|none  connecting to it fails with that HCI status (1..255), or
//                                 is answered but never completes; 0 restores the default
//                                 (success when added, 0x04 otherwise); 0x04, the page
//                                 timeout, comes when the page time has run out
//   device clear                  removes every device
//   silent on|off                 the module sends nothing at all while on
//   key NAME|N                    a remote key (play stop pause forward backward volup
//                                 voldown, or an AVRCP operation id 0..255); needs a
//                                 working stack
//   log TEXT                      a log line of the module (the rest of the line)
//   timing NAME=MS ...            boot, stack, scan, link, page delays
//   status                        one line: power, stack, link, devices, counts, silence
std::string sim_bt_command(cBtModuleModel& module, const std::string& arguments);
