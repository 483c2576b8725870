// Device paths handed to the library: Windows-1251 text, or UTF-16 units with BASS_UNICODE,
// turned into host paths under the device root.
#pragma once

#include <string>

#include "platform/bass/bass.h"

// The host path of a file argument; empty when the text cannot be converted or the path
// would leave the device root; existing names are found without regard to case.
std::string bass_host_path(const void* file, DWORD flags);
