// The board's calibration file "\internal card\bin\user_ini.bin": three little-endian 16-bit
// words, of which word 1 (LRADC reading at 4.2 V) and word 2 (at 3.0 V) calibrate the legacy
// battery monitor; word 0 is read and not used. The monitor validates the words itself.
#pragma once

#include <cstdint>

// Index of the LRADC reading at 4.2 V ("uADCHigh") and at 3.0 V ("uADCLow").
constexpr int USER_INI_ADC_HIGH = 1;
constexpr int USER_INI_ADC_LOW = 2;

// Sets words 1 and 2 to 0, then takes all three from the file when it holds at least 6 bytes.
void user_ini_read();

// The word (0..2) as last read; 0 for any other index or before a read.
uint16_t user_ini_word(int index);
