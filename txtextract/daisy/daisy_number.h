// Numbers written in DAISY files (page numbers, playOrder, ncc:depth).
#pragma once

#include <string_view>

// Reads a decimal int from the start of `text` as the C library's "%d" does: blanks, a sign,
// then digits; what follows is ignored. False when no digit comes or the value exceeds an int.
bool daisy_read_int(std::string_view text, int& value);
