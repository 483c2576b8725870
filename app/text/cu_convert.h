// The cu_ group of conversions: the system code-page converter (code pages 1251, 866 and
// 65001, here over the program's own tables and UTF-8 coder, with the system's replacement
// rules) and the own UTF-8 decoder into wide strings. Never fails loudly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The device's ANSI code page is Windows-1251.
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_CP866 = 866;
constexpr unsigned CP_CP1251 = 1251;
constexpr unsigned CP_UTF8 = 65001;

// The UTF-16 text of 8-bit text in a code page; empty (last error set) for an unknown page.
std::wstring cu_codepage_to_unicode(unsigned codePage, std::string_view text);

// cu_codepage_to_unicode with code page 1251.
std::wstring cu_cp1251_to_unicode(std::string_view text);

// The 8-bit text of a UTF-16 text (up to its NUL or `maxUnits`, 0 for all) in a code page;
// "?" for characters the page lacks (none for UTF-8). A failure writes a line to std::cerr.
std::string cu_unicode_to_codepage(std::wstring_view text, unsigned codePage, size_t maxUnits = 0);

// cu_unicode_to_codepage with code page 1251.
std::string cu_unicode_to_cp1251(std::wstring_view text, size_t maxUnits = 0);

// cu_unicode_to_codepage with UTF-8 (surrogate pairs combined, lone halves as U+FFFD).
std::string cu_unicode_to_utf8(std::wstring_view text, size_t maxUnits = 0);

// Windows-1251 to UTF-8 through UTF-16.
std::string cu_cp1251_to_utf8(std::string_view text);

// Windows-1251 to CP866 through UTF-16 ("?" for characters CP866 lacks).
std::string cu_cp1251_to_cp866(std::string_view text, size_t maxUnits = 0);

// Decodes UTF-8, stopping after the first character equal to `stop` (0: the whole text);
// stores in `endPos` the position after the last byte read.
std::wstring cu_utf8_to_unicode(std::string_view utf8, wchar_t stop = 0, size_t* endPos = nullptr);

// Decodes up to and including the first "." into `out` (may be null), storing at most
// capacity - 2 characters, terminated while capacity > 0; returns the number of characters
// decoded and stores in `endPos` the position after the last byte read.
size_t cu_utf8_decode_buf(std::string_view utf8, wchar_t* out, size_t capacity,
                          size_t* endPos = nullptr);

// UTF-8 to Windows-1251 ("?" for characters the code page lacks). For logs and the message
// database's texts; what the synthesiser takes goes through speakable_text_cp1251.
std::string cu_utf8_to_cp1251(std::string_view utf8);

// Decodes UTF-8 into `out`; a broken sequence gives `replacement`, or false when it is 0.
bool cu_utf8_to_wstring_repl(std::string_view utf8, std::wstring& out, wchar_t replacement);

// The text unchanged when it decodes as UTF-8 without a broken sequence, else its Windows-1251
// bytes converted to UTF-8.
std::string cu_to_utf8(std::string_view text);

// A UTF-8 text made printable for the log: broken sequences as U+25A1, control characters
// escaped, at most 64 characters and the total, in Windows-1251.
std::string utf8_for_log(std::string_view utf8);
