// Loads a text file of unknown encoding by its byte-order signature: UTF-16 either way,
// UTF-8, or else Windows-1251.
#pragma once

#include <string>
#include <string_view>

// Reads the file at a Windows-1251 device path into `out`; false when it cannot be opened
// or read, or its content is broken, keeping what was read.
bool read_text_file_wide(std::wstring& out, std::string_view path);
