// The control commands of the simulator's radio devices, each behind its own verb: "wifi ..."
// scripts the Wi-Fi module and its networks, "nfc ..." presents and removes NFC tags. Each
// takes the text after the verb and answers one reply line ("OK ..." or "ERR ...").
#pragma once

#include <string>

class cEsp8266Model;
class cNfcControllerModel;

std::string sim_wifi_command(cEsp8266Model& module, const std::string& arguments);
std::string sim_nfc_command(cNfcControllerModel& controller, const std::string& arguments);
