// What the device says for one character of a document when the listener moves by character:
// the character itself in a form the speech engine pronounces, or its full Russian name.
// The document navigator takes both as its own static operations by deriving from this class.
#pragma once

#include <string>

class cCharNames {
public:
  // The Russian name of a character of code 0 to 127 or of the Windows-1251 upper half;
  // "Символ с кодом N" (N in decimal) for any other UTF-16 unit.
  static std::u16string charName(char16_t ch);

  // The character itself for codes 0 to 127 and the Windows-1251 upper half, but "йоо" (the
  // form the speech engine pronounces) for Ё and ё; "Символ с кодом N" for any other unit.
  static std::u16string charForSpeech(char16_t ch);
};
