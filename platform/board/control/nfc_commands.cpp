// PLACEHOLDER until its owner fills it in.
#include "platform/board/control/sim_device_commands.h"

std::string sim_nfc_command(cNfcControllerModel&, const std::string&) { return "ERR unknown command"; }
