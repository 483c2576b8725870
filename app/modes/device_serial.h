// The device's serial part that the catalogue client identifies itself with: the last five
// digits of the thirteen-digit serial at the end of the board's version text.
#pragma once

#include <string>

// True with the five-character serial part in out. An unset serial (all nines) is spoken
// ("MSGID_SERIAL_NOTSET") and fails; so does a version text that cannot be read or is too short.
bool get_device_serial_part(std::string& out);
