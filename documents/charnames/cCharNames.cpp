#include "documents/charnames/cCharNames.h"

#include "app/text/codepage_tables.h"
#include "documents/charnames/charname_lists.h"

namespace {

// "Символ с кодом %u": the code in decimal, as the listener hears it.
std::u16string unknownChar(char16_t ch)
{
  std::u16string text = u"Символ с кодом ";
  for (char digit : std::to_string(static_cast<unsigned>(ch))) text += static_cast<char16_t>(digit);
  return text;
}

// The Windows-1251 byte of the upper half that stands for `ch`, or 0 when there is none.
unsigned char upperHalfByte(char16_t ch)
{
  unsigned char byte = 0;
  if (ch < 0x80 || !cp1251_byte_of(static_cast<wchar_t>(ch), byte)) return 0;
  return byte;
}

}  // namespace

std::u16string cCharNames::charName(char16_t ch)
{
  if (const char16_t* name = lowerCharName(ch)) return name;
  if (const char16_t* name = upperCharName(upperHalfByte(ch))) return name;
  return unknownChar(ch);
}

std::u16string cCharNames::charForSpeech(char16_t ch)
{
  if (ch == u'Ё' || ch == u'ё') return u"йоо";
  if (ch < 0x80 || upperHalfByte(ch) != 0) return std::u16string(1, ch);
  return unknownChar(ch);
}
