// minizip's file functions over host files: the archive is opened read-only by its host path
// (the file layer maps the device path first), and only a regular file is accepted, so that a
// pipe or device named like a package can neither block the reader nor be read without seeks.
#pragma once

#include <minizip/ioapi.h>

// Fills `functions` for unzOpen2_64, whose path argument is then a host path (const char*).
void zip_fill_host_file_functions(zlib_filefunc64_def* functions);
