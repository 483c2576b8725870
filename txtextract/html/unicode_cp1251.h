// The one mapping of Unicode text to Windows-1251 that the document converters share.
#pragma once

#include <cstdint>

// The Windows-1251 byte of a UTF-16 code unit: ASCII as it is, А..я as 0xC0..0xFF, the other
// characters of the code page at their byte (U+FFFD at 0x98, which the code page leaves free);
// 0 for a character the code page lacks, which the converters leave out of the text.
unsigned char UnicodeToCp1251(uint16_t unit);
