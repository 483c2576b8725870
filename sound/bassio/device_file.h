// Local files for the user file streams: minizip's stdio file functions, opened by the
// program's Windows-1251 device path ("/Internal Card/...") rather than a host path.
#pragma once

#include <minizip/ioapi.h>

// Fills `table` with the stdio file functions whose open takes a device path.
void fill_device_filefunc64(zlib_filefunc64_def* table);
