// printf-style formatting into buffers and strings with a defined result when memory runs
// out, and the fixed formats of numbers, durations, system errors and byte dumps.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

// Formats into `buffer` (always terminated); the length, or -1 when it did not fit (the cut
// text stays) or the buffer is null or empty.
int safe_vsnprintf(char* buffer, size_t size, const char* format, va_list args);

// Formats into a wide buffer; the length when it fit (terminated), else -1.
int safe_vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);

// string_printf over an argument list.
std::string string_vprintf(const char* format, va_list args);

// The formatted text of any length; "<low memory>" when the buffer cannot be had.
std::string string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted wide text of any length; L"<low memory>" when the buffer cannot be had.
std::wstring wstring_printf(const wchar_t* format, ...);

// "WIN32 error <number>".
std::string win32_error_text(DWORD error);

// The value with `places` decimals: 3795 with 3 places gives "3.795", -1500 with 2 "-15.00".
std::string format_fixed_point(long value, unsigned places);

// Thousandths as units and the truncated tenth: 1999 gives "1.9".
std::string format_tenths(long thousandths);

// Milliseconds as "hh.mm.ss.t", "-" first when negative.
std::string format_duration(long milliseconds);

// The bytes as "0x0a, 0xff".
std::string hex_dump_text(const void* data, size_t count);

// Each value in decimal followed by ",": {1, 22} gives "1,22,"; none gives "".
std::string formatULongList(const std::vector<unsigned long>& values);
