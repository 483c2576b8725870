// Files on a web server read by byte ranges: a table of file functions in minizip's ioapi form
// whose open asks the server for the size (HEAD) and whose reads fetch exactly the bytes asked
// for (Range). TLS peers and host names are verified; only http and https are spoken.
#pragma once

#include <minizip/ioapi.h>

// Fills `table` with the HTTP file functions; the opaque value is null.
void fill_http_filefunc64(zlib_filefunc64_def* table);

// The HTTP status that the calling thread's last open received (0 when no answer came).
long http_file_last_status();

