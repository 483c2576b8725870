// What counts as a letter when a document is walked word by word: the Russian alphabet (with
// Ё and ё), the Latin one and the digits, so that "Quiz2U" and "Ту134" are one word each.
#pragma once

// Whether a UTF-16 unit belongs to a word.
inline bool isDocWordLetter(wchar_t ch) {
  return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') ||
         (ch >= 0x0410 && ch <= 0x044F) || ch == 0x0401 || ch == 0x0451;
}

// Whether a Windows-1251 byte belongs to a word (А..я are 0xC0..0xFF, Ё 0xA8, ё 0xB8).
inline bool isDocWordLetterCp1251(unsigned char byte) {
  return byte >= 0xC0 || byte == 0xA8 || byte == 0xB8 || (byte < 0x80 && isDocWordLetter(byte));
}
