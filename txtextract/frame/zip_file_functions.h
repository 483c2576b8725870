// minizip's file functions over the standard file operations, one table for the whole process:
// the text converters open, read and write their archives through it.
#pragma once

#include <minizip/ioapi.h>

// The table, filled when the library is loaded (opaque value 0).
const zlib_filefunc64_def& txt_zip_file_functions();
