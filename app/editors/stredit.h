// The text editor without a screen: the joystick walks a spoken grid of letters, digits or
// signs and Play inserts the character under the cursor. The number editor is the same editor
// on the digit grid, read back as one decimal number.
#pragma once

#include <cstddef>

// The character grids, in the order the alphabet keys cycle through them.
enum eStreditAlphabet {
  eAlphabetCyrillic = 0,
  eAlphabetLatin = 1,
  eAlphabetDigits = 2,
  eAlphabetSymbols = 3,
  eAlphabetKazakh = 4,
};

// How many grids there are.
constexpr int STREDIT_ALPHABETS = 5;

// The character at `column`, `row` of the grid (the capital when `upper` and the grid has one;
// padding cells are spaces); 0 for an alphabet, column or row out of range.
wchar_t stredit_cell(int alphabet, int column, int row, bool upper);

// The number of columns of a grid; 0 for an unknown alphabet.
int stredit_columns(int alphabet);

// The number of used cells of a grid (the cursor's range); 0 for an unknown alphabet.
int stredit_cells(int alphabet);

// The message id that names a grid; null for an unknown alphabet.
const char* stredit_alphabet_name(int alphabet);

// Edits the zero-terminated text in `buffer`, which holds `capacity` characters including the
// terminator (half the device's byte size), starting on `alphabet`; numberMode locks the digit
// grid. Returns 1 when the user left with Stop or a player event (the text stays as edited),
// 0 without editing for a null buffer, a capacity of 0 or an unknown alphabet.
int stredit(wchar_t* buffer, size_t capacity, int alphabet, bool numberMode);

// Asks for up to 8 digits and returns them as one decimal number; 0 when none were entered.
unsigned stredit_number();
