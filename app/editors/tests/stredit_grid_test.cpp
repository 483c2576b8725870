// The character grids: what each cell holds in either case, the padding after the last used
// cell, and the answers outside a grid.
#include "app/editors/stredit.h"
#include "sound/messages/CharNameMap.h"

#include <gtest/gtest.h>

// The cells sit at the edges of the layout. Cyrillic column 2, row 5 is index 32, the last letter,
// and the next one is its space; Kazakh column 0, row 2 is index 14, a letter that Cyrillic lacks.
// Digits and symbols expect the same character for both cases.
TEST(StreditGrid, CellsByAlphabetColumnRowAndCase)
{
  const struct {
    int alphabet, column, row;
    wchar_t lower, upper;
  } cases[] = {
      {eAlphabetCyrillic, 0, 0, L'а', L'А'},   {eAlphabetCyrillic, 0, 1, L'ё', L'Ё'},
      {eAlphabetCyrillic, 2, 5, L'я', L'Я'},   {eAlphabetCyrillic, 3, 5, L' ', L' '},
      {eAlphabetLatin, 0, 0, L'a', L'A'},      {eAlphabetLatin, 5, 3, L'x', L'X'},
      {eAlphabetLatin, 1, 4, L'z', L'Z'},      {eAlphabetLatin, 2, 4, L' ', L' '},
      {eAlphabetDigits, 0, 0, L'1', L'1'},     {eAlphabetDigits, 0, 3, L'*', L'*'},
      {eAlphabetDigits, 1, 3, L'0', L'0'},     {eAlphabetDigits, 2, 3, L'#', L'#'},
      {eAlphabetSymbols, 3, 0, L'"', L'"'},    {eAlphabetSymbols, 4, 1, L'\\', L'\\'},
      {eAlphabetSymbols, 7, 3, L' ', L' '},    {eAlphabetKazakh, 1, 0, L'ә', L'Ә'},
      {eAlphabetKazakh, 0, 2, L'қ', L'Қ'},     {eAlphabetKazakh, 2, 4, L'һ', L'Һ'},
      {eAlphabetKazakh, 2, 5, L'і', L'І'},     {eAlphabetKazakh, 6, 5, L'я', L'Я'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stredit_cell(c.alphabet, c.column, c.row, false), c.lower) << c.alphabet << " " << c.column << "," << c.row;
    EXPECT_EQ(stredit_cell(c.alphabet, c.column, c.row, true), c.upper) << c.alphabet << " " << c.column << "," << c.row;
  }
}

TEST(StreditGrid, EveryUsedCellIsSpeakableAndTheRestOfTheLastRowIsSpace)
{
  const struct {
    int alphabet, columns, cells, rows;
    const char* name;
  } grids[] = {
      {eAlphabetCyrillic, 6, 34, 6, "MSGID_CYRILLIC"}, {eAlphabetLatin, 6, 27, 5, "MSGID_LATIN"},
      {eAlphabetDigits, 3, 12, 4, "MSGID_DIGITS"},     {eAlphabetSymbols, 8, 32, 4, "MSGID_SYMBOLS"},
      {eAlphabetKazakh, 7, 42, 6, "MSGID_KAZAKH_ALPHABET"},
  };
  for (const auto& g : grids) {
    EXPECT_EQ(stredit_columns(g.alphabet), g.columns);
    EXPECT_EQ(stredit_cells(g.alphabet), g.cells);
    EXPECT_STREQ(stredit_alphabet_name(g.alphabet), g.name);
    // Walks whole rows rather than used cells, to reach the padding too: Latin has 5 * 6 = 30
    // positions, of which 27 to 29 are padding.
    for (int p = 0; p < g.rows * g.columns; ++p) {
      for (bool upper : {false, true}) {
        const wchar_t c = stredit_cell(g.alphabet, p % g.columns, p / g.columns, upper);
        // A used cell needs an entry in the character name map, since the editor speaks the
        // character under the cursor.
        if (p < g.cells) EXPECT_NE(char_name_find(c), nullptr) << g.name << " cell " << p << " " << upper;
        else EXPECT_EQ(c, L' ') << g.name << " padding " << p;
      }
    }
    // The last used cell of the letter grids is the space the user types between words.
    if (g.alphabet != eAlphabetDigits && g.alphabet != eAlphabetKazakh) {
      EXPECT_EQ(stredit_cell(g.alphabet, (g.cells - 1) % g.columns, (g.cells - 1) / g.columns, false), L' ');
    }
  }
}

// Most cases lie one step outside an edge: alphabet 5 follows the last of the five, and Latin row
// 5 follows its rows 0 to 4. Latin column 6 has to give 0 and not wrap to the first letter of the
// next row.
TEST(StreditGrid, OutsideAGridIsZero)
{
  const struct {
    int alphabet, column, row;
  } cases[] = {
      {-1, 0, 0}, {5, 0, 0}, {eAlphabetLatin, 6, 0}, {eAlphabetLatin, -1, 0},
      {eAlphabetLatin, 0, 5}, {eAlphabetLatin, 0, -1}, {eAlphabetDigits, 3, 0}, {eAlphabetKazakh, 0, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stredit_cell(c.alphabet, c.column, c.row, false), 0) << c.alphabet << " " << c.column << "," << c.row;
  }
  EXPECT_EQ(stredit_columns(7), 0);
  EXPECT_EQ(stredit_cells(-1), 0);
  // The name is null here, not an empty string, so a caller must check it before building a string
  // from it.
  EXPECT_EQ(stredit_alphabet_name(5), nullptr);
}
