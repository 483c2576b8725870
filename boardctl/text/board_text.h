// Narrow text of boardctl's callers (Windows-1251) and the wide text of the system calls,
// one UTF-16 unit per wchar_t.
#pragma once

#include <string>
#include <string_view>

// The wide form of at most `limit` narrow characters.
std::wstring board_widen(std::string_view narrow, size_t limit);

// The narrow form; units without a Windows-1251 byte become '?'.
std::string board_narrow(std::wstring_view wide);

// Copies the text into a caller's buffer of `length` bytes, at most length - 1 of them,
// always terminated; nothing for a null buffer or a length below 1.
void board_copy_out(const std::string& text, char* buffer, int length);
