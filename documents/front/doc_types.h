// What the document converters, the conversion front and their callers share besides the
// text encodings (eTextEncoding; a document that is not plain text passes its format code
// plus 128 in its place): the progress callback of a conversion and two text helpers.
#pragma once

#include "platform/encdetect/encoding_detect.h"

#include <cstdint>
#include <string>

// Percent 0 to 100, or -1 when it only asks whether to stop; non-zero asks the conversion to
// stop. The context is the caller's, passed back unchanged.
using ConvProgressCallback = int (*)(int percent, void* context);

// The UTF-16 form (one unit per wchar_t, as everywhere in the program) of Windows-1251 text;
// 0x98, unassigned, becomes a blank. The character count.
size_t cp1251_to_wide(const std::string& narrow, std::wstring& wide);

// Writes the UTF-8 form (one to three bytes) of a code point below 0x10000; the byte count.
// Inline: the Word reader writes every character of a document through it.
inline size_t encode_utf8(uint32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | ((codePoint >> 12) & 0x0F));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 3;
}
// Appends the same form.
void append_utf8(std::string& text, uint32_t codePoint);

// The code point of every byte of the single-byte character set iconv knows as `iconvName`,
// -1 where the set defines none (or the byte only begins a longer sequence). False, the map
// all -1, when iconv does not know the set.
bool byte_code_points(const char* iconvName, int (&map)[256]);
