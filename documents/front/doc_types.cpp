/*
 * Converts Windows-1251 bytes to UTF-16, appends code points as UTF-8, and maps each byte of a
 * named character set to its code point through iconv. The functions share no state and can be
 * called in any order. Each replaces its output except the UTF-8 one, which adds to the text it is
 * given.
 */
#include "documents/front/doc_types.h"

#include "app/text/codepage_tables.h"

#include <iconv.h>

#include <algorithm>
#include <iterator>

size_t cp1251_to_wide(const std::string& narrow, std::wstring& wide) {
  wide.clear();
  wide.reserve(narrow.size());
  for (const char c : narrow) {
    const auto byte = static_cast<unsigned char>(c);
    // 0x98 has no character; a blank keeps the text's length and its words apart.
    wide += byte < 0x80 ? wchar_t(byte) : byte == 0x98 ? L' ' : cp1251_byte_to_wide(byte);
  }
  return wide.size();
}

void append_utf8(std::string& text, uint32_t codePoint) {
  char bytes[3];
  text.append(bytes, encode_utf8(codePoint, bytes));
}

bool byte_code_points(const char* iconvName, int (&map)[256]) {
  std::fill(std::begin(map), std::end(map), -1);
  iconv_t converter = iconv_open("UTF-32LE", iconvName);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // Returns the converter to its initial state, so that a byte which began a longer sequence
    // cannot affect the next one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // A byte counts only if it gave one whole four-byte unit; otherwise its entry stays -1.
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
      map[byte] = static_cast<int>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }
  iconv_close(converter);
  return true;
}
