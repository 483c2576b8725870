// Decoding of one line of a plain-text file into UTF-16 (one unit per element): the Russian
// single-byte code pages through fixed tables, and UTF-8 that goes on past damaged bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the decoding of `bytes` in a single-byte `encoding` (an eTextEncoding value other
// than UTF-8 and UTF-16) to `out`: 2 KOI8-R, 3 Mac OS Cyrillic (euro sign at 0xFF), 4 ISO
// 8859-5, 5 CP866 (0xFF a blank), any other Windows-1251 (0x98 a blank). Bytes below 0x80 stay
// as they are.
void txt_decode_single_byte(int32_t encoding, std::string_view bytes, std::wstring& out);

// The same decoding as UTF-8: what txt_decode_single_byte gives, without the UTF-16 step
// between, for the lines that go to the sentence database as they are.
void txt_decode_single_byte_utf8(int32_t encoding, std::string_view bytes, std::string& out);

// Appends the decoding of UTF-8 `bytes` to `out`: code points above U+FFFF become U+25A1, and
// every byte that cannot begin a character, or a sequence cut short, becomes U+FFFD while the
// decoding goes on with the next byte.
void txt_decode_utf8(std::string_view bytes, std::wstring& out);
