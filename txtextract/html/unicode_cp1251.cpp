#include "txtextract/html/unicode_cp1251.h"

#include "app/text/codepage_tables.h"

unsigned char UnicodeToCp1251(uint16_t unit)
{
  if (unit < 0x80) return static_cast<unsigned char>(unit);
  if (unit >= 0x0410 && unit <= 0x044F) return static_cast<unsigned char>(unit - 0x350);
  // The code page leaves 0x98 free; the converters keep it for the replacement character.
  if (unit == 0xFFFD) return 0x98;
  unsigned char byte = 0;
  return cp1251_byte_of(static_cast<wchar_t>(unit), byte) ? byte : 0;
}
