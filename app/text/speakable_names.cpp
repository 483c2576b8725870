/*
 * Finds the Russian name of a character in constant tables. An accented Greek letter is first
 * reduced to its plain small letter, Greek letters are then indexed by their distance from alpha,
 * and what remains is searched among the signs. The names are string literals, so the returned
 * pointers stay valid and are not to be freed.
 */
#include "app/text/speakable_names.h"

#include <array>

namespace {

// Greek letters from alpha, by offset, for both cases; the capital row has no final sigma
// (U+03A2 is unassigned).
constexpr std::array<const char16_t*, 25> kGreekNames = {
    u"альфа", u"бета", u"гамма", u"дельта", u"эпсилон", u"дзета", u"эта", u"тета", u"йота",
    u"каппа", u"ламбда", u"мю", u"ню", u"кси", u"омикрон", u"пи", u"ро", u"сигма", u"сигма",
    u"тау", u"ипсилон", u"фи", u"хи", u"пси", u"омега",
};

// Both cases run in the same order, so one name table serves them: U+0393 and U+03B3 both have
// offset 2, "гамма".
constexpr char16_t kGreekCapitalAlpha = 0x0391;
// Offset 17 in the capital row. In the small row that offset is the final sigma, which is why
// "сигма" stands twice in the table and keeps the later letters aligned.
constexpr char16_t kGreekCapitalFinalSigma = 0x03A2;
constexpr char16_t kGreekSmallAlpha = 0x03B1;

// Greek letters with tonos or dialytika and the letter they are written on.
struct sGreekAccented {
  char16_t accented;
  char16_t base;
};

// The base is a small letter even for a capital, as both cases share a name.
constexpr sGreekAccented kGreekAccented[] = {
    {0x0386, 0x03B1}, {0x0388, 0x03B5}, {0x0389, 0x03B7}, {0x038A, 0x03B9}, {0x038C, 0x03BF},
    {0x038E, 0x03C5}, {0x038F, 0x03C9}, {0x0390, 0x03B9}, {0x03AA, 0x03B9}, {0x03AB, 0x03C5},
    {0x03AC, 0x03B1}, {0x03AD, 0x03B5}, {0x03AE, 0x03B7}, {0x03AF, 0x03B9}, {0x03B0, 0x03C5},
    {0x03CA, 0x03B9}, {0x03CB, 0x03C5}, {0x03CC, 0x03BF}, {0x03CD, 0x03C5}, {0x03CE, 0x03C9},
};

struct sSignName {
  char16_t ch;
  const char16_t* name;
};

// Signs of formulas, prices and measures found in documents, in code order.
constexpr sSignName kSignNames[] = {
    {0x00A2, u"цент"},
    {0x00A3, u"фунт"},
    {0x00A5, u"иена"},
    {0x00BC, u"одна четвертая"},
    {0x00BD, u"одна вторая"},
    {0x00BE, u"три четвертых"},
    {0x00D7, u"умножить на"},
    {0x00F7, u"разделить на"},
    {0x2032, u"штрих"},
    {0x2033, u"два штриха"},
    {0x20BD, u"рубль"},
    {0x2103, u"градус Цельсия"},
    {0x2190, u"стрелка влево"},
    {0x2191, u"стрелка вверх"},
    {0x2192, u"стрелка вправо"},
    {0x2193, u"стрелка вниз"},
    {0x2194, u"стрелка влево и вправо"},
    {0x21D2, u"следует"},
    {0x21D4, u"равносильно"},
    {0x2200, u"для всех"},
    {0x2203, u"существует"},
    {0x2205, u"пустое множество"},
    {0x2208, u"принадлежит"},
    {0x2209, u"не принадлежит"},
    {0x2211, u"сумма"},
    {0x2212, u"минус"},
    {0x2213, u"минус-плюс"},
    {0x2217, u"звездочка"},
    {0x221A, u"корень"},
    {0x221E, u"бесконечность"},
    {0x2227, u"и"},
    {0x2228, u"или"},
    {0x2229, u"пересечение"},
    {0x222A, u"объединение"},
    {0x222B, u"интеграл"},
    {0x2248, u"приблизительно равно"},
    {0x2260, u"не равно"},
    {0x2261, u"тождественно равно"},
    {0x2264, u"меньше или равно"},
    {0x2265, u"больше или равно"},
    {0x2282, u"подмножество"},
    {0x2283, u"надмножество"},
};

// A character that is not in the table comes back unchanged, so the caller can pass anything.
char16_t greekBase(char16_t ch)
{
  for (const sGreekAccented& letter : kGreekAccented) {
    if (letter.accented == ch) return letter.base;
  }
  return ch;
}

}  // namespace

const char16_t* speakable_char_name(char16_t ch)
{
  // This must precede the range tests: U+03CE becomes U+03C9, offset 24, "омега", while its own
  // offset of 29 would lie past the table.
  const char16_t letter = greekBase(ch);
  if (letter >= kGreekSmallAlpha && letter < kGreekSmallAlpha + kGreekNames.size())
    return kGreekNames[letter - kGreekSmallAlpha];
  // Without the exception the unassigned U+03A2 would be named "сигма".
  if (letter >= kGreekCapitalAlpha && letter < kGreekCapitalAlpha + kGreekNames.size() &&
      letter != kGreekCapitalFinalSigma)
    return kGreekNames[letter - kGreekCapitalAlpha];
  // A linear search, so a new sign may stand anywhere in the table; null means that no name is
  // known.
  for (const sSignName& sign : kSignNames) {
    if (sign.ch == ch) return sign.name;
  }
  return nullptr;
}
