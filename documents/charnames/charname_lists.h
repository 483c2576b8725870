// The two lists of Russian character names read out when the listener moves through a
// document character by character: codes 0 to 127, and the upper half of Windows-1251.
#pragma once

// The name of a code below 128; null for any other code.
const char16_t* lowerCharName(unsigned code);

// The name of the character that a Windows-1251 byte of 0x80 to 0xFF stands for; null for a
// byte below 0x80 and for 0x98, which stands for no character.
const char16_t* upperCharName(unsigned char byte);
