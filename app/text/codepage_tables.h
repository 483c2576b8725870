// The program's own single-byte code-page tables: Windows-1251 (the program's 8-bit text) and
// CP866 (DOS Cyrillic, found in names written by other devices), one UTF-16 unit per byte.
#pragma once

// The UTF-16 unit of a Windows-1251 byte; the undefined byte 0x98 gives 0.
wchar_t cp1251_byte_to_wide(unsigned char byte);

// Whether the UTF-16 unit has a Windows-1251 byte; stores it in `byte` when it has.
bool cp1251_byte_of(wchar_t unit, unsigned char& byte);

// The UTF-16 unit of a CP866 byte (every byte is defined).
wchar_t cp866_byte_to_wide(unsigned char byte);

// Whether the UTF-16 unit has a CP866 byte; stores it in `byte` when it has.
bool cp866_byte_of(wchar_t unit, unsigned char& byte);
