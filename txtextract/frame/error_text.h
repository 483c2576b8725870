// The error-text convention of the conversions: the caller owns the buffer and gives its size.
#pragma once

#include <string_view>

// Copies `text` into `buffer`, cut to at most size - 1 bytes and terminated. A null buffer or a
// size below 1 writes nothing.
void txt_copy_error_text(std::string_view text, char* buffer, int size);
