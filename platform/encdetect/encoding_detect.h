// Guesses the Russian encoding of a text from its first 2000 bytes, so that a file or feed can
// be converted before it is read aloud: UTF-8 by its Cyrillic two-byte sequences, UTF-16 by
// its share of Cyrillic units or its signature, else by Russian letter frequencies. The
// application and docplain's web pages share it, so that a text file and a page in the same
// undeclared encoding are read alike.
#pragma once

#include <cstddef>
#include <cstdint>

// The encoding of a plain text; stored as a signed 32-bit number in converted documents.
enum eTextEncoding : int32_t {
  eRusUnknown = 0,
  eWin1251 = 1,
  eKoi8r = 2,
  eMacOsRus = 3,
  eIso5 = 4,
  eCp866 = 5,
  eUtf8 = 6,
  eUtf16Be = 7,
  eUtf16Le = 8,
  eDefinedInDocument = 9,
};

// Returns the guessed encoding (1..8, never eRusUnknown) of at most the first 2000 bytes;
// length 0 means up to the terminating NUL.
eTextEncoding cu_detect_encoding(const void* bytes, size_t length);

// Returns the single-byte Cyrillic code page (eWin1251 .. eCp866) whose Russian letters weigh
// most in all `length` bytes; ties, and bytes without Cyrillic, give eWin1251.
eTextEncoding cyrillic_codepage_guess(const void* bytes, size_t length);

// Returns the count of Cyrillic letters written as UTF-8 pairs, less one for each malformed
// sequence; above 1 the text is taken for UTF-8.
int utf8_cyrillic_score(const void* bytes, size_t length);

// Returns eUtf16Be or eUtf16Le when enough units are Cyrillic (or a signature says so and
// the rest does not contradict it), else 0.
int utf16_cyrillic_guess(const void* bytes, size_t length);
