// PLACEHOLDER until its owner fills it in.
#include "platform/board/control/sim_device_commands.h"

std::string sim_wifi_command(cEsp8266Model&, const std::string&) { return "ERR unknown command"; }
