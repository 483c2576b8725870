/*
 * Converts text to Windows-1251, leaving a blank wherever a character has no byte, so positions
 * stay aligned.
 */
#include "sapvox/voice/sapvox_text.h"

#include "app/text/codepage_tables.h"

std::string sapvoxToCp1251(const wchar_t* text, size_t length)
{
  std::string bytes(length, kSapvoxPlaceholder);
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = 0;
    if (cp1251_byte_of(text[i], byte)) bytes[i] = static_cast<char>(byte);
  }
  return bytes;
}
