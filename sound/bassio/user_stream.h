// Decoding streams over a table of file functions (minizip's ioapi form): local files through
// stdio by device path, and URLs through byte-range requests to the web server. The stream owns
// its source and closes it when the stream is freed.
#pragma once

#include "platform/bass/bass.h"

#include <cstdint>

// A decoding stream of `length` bytes (0: to the end) from `offset` of the file or URL at the
// UTF-16 `path`; 0 when the source cannot be opened, is empty or shorter than the range, or
// holds no audio. After a URL, http_file_last_status() tells the server's answer.
HSTREAM UserStreamCreate(const wchar_t* path, uint64_t offset, uint64_t length);
