// Text handling of the synthesiser: Windows-1251 bytes to UTF-8 one character per byte (so
// positions in the engine's text are positions in the caller's bytes), and where to cut a
// long text so that speech can start before the whole of it is synthesised.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 of Windows-1251 text, each byte becoming exactly one character (a byte without a
// character in the code page becomes a space).
std::string babile_cp1251_to_utf8(std::string_view text);

// Length of the first run to synthesise: up to and including a sentence end followed by a
// blank, else the whole text when it is short, else up to a blank near `longest`.
size_t babile_next_run(std::string_view text, size_t longest);
