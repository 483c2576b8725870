// The table group of conversions: Windows-1251 through the program's own table, UTF-8 through
// the program's own coder. Buffers belong to the caller; 8-bit texts end at their first NUL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends min(remaining - 1, length) characters at `out`, terminates, advances `out` to the
// terminator and lowers `remaining`; returns the number converted (0: nothing written).
size_t cp1251_to_wide_buf(wchar_t*& out, const char* text, size_t& remaining);

// The same from UTF-16 to Windows-1251; a unit without a byte is written as byte 0.
size_t wide_to_cp1251_buf(char*& out, const wchar_t* text, size_t& remaining);

// Converts up to the text's end or `maxCount` units, "." for a unit without a byte; terminates
// only at the text's end. May run in place (out == text). Returns the position after the
// last unit read (past the terminator when it was reached).
const wchar_t* wide_to_cp1251_n(const wchar_t* text, char* out, size_t maxCount);

// Converts up to the text's end or `maxCount` bytes, terminating only at the text's end;
// returns the position after the last byte read.
const char* cp1251_to_wide_n(const char* text, wchar_t* out, size_t maxCount);

// Decodes UTF-8 into `out` of `capacity` units, never past it, terminated when capacity > 0;
// returns the number of characters written.
size_t utf8_to_wide(const char* utf8, wchar_t* out, size_t capacity);

// Encodes Windows-1251 as UTF-8 into `out` (room for the result and a terminator) or, with a
// null `out`, only counts; returns the byte count without the terminator. 0x98 gives nothing.
size_t cp1251_to_utf8(const char* text, char* out);

// Decodes at most `inLength` UTF-8 bytes into Windows-1251, dropping characters without a
// byte and code points above U+FFFF; terminated when capacity > 0; returns the bytes written.
size_t utf8_to_cp1251_buf(const char* utf8, char* out, size_t inLength, size_t outCapacity);

// The UTF-8 form of a Windows-1251 text (0x98 dropped).
std::string cp1251_to_utf8_str(std::string_view text);

// The UTF-16 form of a Windows-1251 text (0x98 gives U+0000).
std::wstring cp1251_to_wstring(std::string_view text);

// The Windows-1251 form of a UTF-8 text; characters without a byte are dropped. For bytes, not
// speech: paths, stored rows, logs and the program's own texts; a text from outside that is to
// be said goes through speakable_name_cp1251 or speakable_text_cp1251.
std::string utf8_to_cp1251_str(std::string_view utf8);

// The UTF-8 form of a UTF-16 text, unit by unit (surrogate halves are not combined).
std::string wstring_to_utf8(std::wstring_view text);
