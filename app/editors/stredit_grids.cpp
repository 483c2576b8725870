/*
 * Answers which character stands at a column and row of an alphabet's grid, from a constant table
 * indexed by alphabet number. Each public function first looks up its grid, and a number outside
 * the table gives 0 or null instead of a read. A cell's index is row times columns plus column, so
 * the strings must fill whole rows, which is checked at compile time. Nothing is kept between
 * calls, so their order does not matter.
 */
#include "app/editors/stredit.h"

#include <string_view>

namespace {

struct Grid {
  const char* name;
  int columns;
  // Used cells, without the padding: Latin's 27 are 26 letters and the space, and the 3 spaces
  // after them fill the fifth row.
  int cells;
  std::u16string_view lower;  // rows one after another, padded with spaces to whole rows
  std::u16string_view upper;  // the same layout; empty where the grid has one form
};

// Latin is kept in capitals and lowered on demand; digits and signs have one form.
constexpr Grid kGrids[STREDIT_ALPHABETS] = {
    {"MSGID_CYRILLIC", 6, 34,
     u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя   ",
     u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ   "},
    {"MSGID_LATIN", 6, 27, u"", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ    "},
    {"MSGID_DIGITS", 3, 12, u"123456789*0#", u""},
    {"MSGID_SYMBOLS", 8, 32, u".,'\":;?|+-=/\\_[]!@#$%^{}~&*()<> ", u""},
    {"MSGID_KAZAKH_ALPHABET", 7, 42,
     u"аәбвгғдеёжзийкқлмнңоөпрстуұүфхһцчшщъыіьэюя",
     u"АӘБВГҒДЕЁЖЗИЙКҚЛМНҢОӨПРСТУҰҮФХҺЦЧШЩЪЫІЬЭЮЯ"},
};

// Rounds up so that a part-filled last row counts: 34 cells in 6 columns give 39 / 6 = 6 rows.
constexpr int rowsOf(const Grid& grid) { return (grid.cells + grid.columns - 1) / grid.columns; }

constexpr bool wholeRows(const Grid& grid)
{
  const size_t size = rowsOf(grid) * grid.columns;
  return (grid.lower.empty() || grid.lower.size() == size) && (grid.upper.empty() || grid.upper.size() == size);
}

static_assert(wholeRows(kGrids[0]) && wholeRows(kGrids[1]) && wholeRows(kGrids[2]) && wholeRows(kGrids[3]) &&
              wholeRows(kGrids[4]));

const Grid* gridOf(int alphabet)
{
  if (alphabet < 0 || alphabet >= STREDIT_ALPHABETS) return nullptr;
  return &kGrids[alphabet];
}

wchar_t lowerLatin(char16_t c)
{
  return c >= u'A' && c <= u'Z' ? static_cast<wchar_t>(c - u'A' + u'a') : static_cast<wchar_t>(c);
}

}  // namespace

wchar_t stredit_cell(int alphabet, int column, int row, bool upper)
{
  const Grid* grid = gridOf(alphabet);
  // Column and row are checked apart, because column 6 of Latin row 0 would otherwise reach index
  // 6, the G of row 1.
  if (!grid || column < 0 || column >= grid->columns || row < 0 || row >= rowsOf(*grid)) return 0;
  const size_t index = static_cast<size_t>(row * grid->columns + column);
  if (grid->lower.empty()) return upper ? static_cast<wchar_t>(grid->upper[index]) : lowerLatin(grid->upper[index]);
  // Digits and symbols have no capitals, so a request for one falls through to their single form.
  if (upper && !grid->upper.empty()) return static_cast<wchar_t>(grid->upper[index]);
  return static_cast<wchar_t>(grid->lower[index]);
}

int stredit_columns(int alphabet)
{
  const Grid* grid = gridOf(alphabet);
  return grid ? grid->columns : 0;
}

int stredit_cells(int alphabet)
{
  const Grid* grid = gridOf(alphabet);
  return grid ? grid->cells : 0;
}

const char* stredit_alphabet_name(int alphabet)
{
  const Grid* grid = gridOf(alphabet);
  return grid ? grid->name : nullptr;
}
