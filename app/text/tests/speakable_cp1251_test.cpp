// The one speakable conversion: what the listener hears of a name, title or label from outside
// the program, whatever script it is written in.
#include "app/text/speakable_cp1251.h"

#include <gtest/gtest.h>

#include <string>

#include "app/text/codepage_tables.h"
#include "app/text/cp1251_convert.h"
#include "app/text/speakable_names.h"

namespace {

// UTF-8, to compare with expected texts written as plain literals; all of them are in the BMP.
std::string utf8(const std::u16string& text)
{
  return wstring_to_utf8(std::wstring(text.begin(), text.end()));
}

TEST(SpeakableCp1251, NamesAndTitlesAreSaidInTheirOwnWords)
{
  const struct {
    const char* why;
    std::string in;   // UTF-8
    std::string out;  // UTF-8 of the expected Windows-1251 text; empty when nothing is sayable
  } cases[] = {
      {"Russian with Ё", "Глава вторая: Ёжик в тумане", "Глава вторая: Ёжик в тумане"},
      {"stress marks over Russian vowels", "Моло\u0301ко и мёд", "Молоко и мёд"},
      {"Ukrainian letters the code page holds", "Ґанок і їжак", "Ґанок і їжак"},
      {"Cyrillic letters with marks", "свѐкла Ӂ", "свекла Ж"},
      {"Latin-1 letters", "Café Müller", "Cafe Muller"},
      {"an inverted question mark is left out", "¿Qué es AMIS?", "Que es AMIS?"},
      {"dashes and quotes the code page holds", "Café Müller — “quotes”", "Cafe Muller — “quotes”"},
      {"Latin Extended letters and ligatures", "Łódź Œuvre Straße", "Lodz OEuvre Strasse"},
      {"Greek by letter names", "λόγος", "ламбда омикрон гамма омикрон сигма"},
      {"a Greek letter stuck to a word", "β-каротин", "бета-каротин"},
      {"signs by their names", "Zoë Œuvre ½", "Zoe OEuvre одна вторая"},
      {"signs between numbers", "2 × 3 ≠ 5", "2 умножить на 3 не равно 5"},
      {"spaces of other widths part words", "10\u2009000\u00A0рублей", "10 000\u00A0рублей"},
      {"CJK beside a word", "Книга 中文", "Книга "},
      {"an emoji between words", "Да 😀 нет", "Да  нет"},
      {"CJK only", "中文书名", ""},
      {"signs the code page holds, no letter", "— … —", ""},
      {"an empty text", "", ""},
      {"a sequence cut short", "Caf\xC3 Muller", "Caf Muller"},
      {"a lone continuation byte", "a\x80" "b", "ab"},
      {"a sequence cut by the end", "Caf\xC3", "Caf"},
      {"an overlong form", "A\xC0\xAF" "B", "AB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp1251_to_utf8_str(speakable_name_cp1251(c.in)), c.out) << c.why;
}

// A whole spoken text keeps what is left of it even without a letter; the rules are the same.
TEST(SpeakableCp1251, TextWithoutLettersIsKeptAsLeft)
{
  EXPECT_EQ(cp1251_to_utf8_str(speakable_text_cp1251("— … —")), "— … —");
  EXPECT_EQ(cp1251_to_utf8_str(speakable_text_cp1251("中文 !")), " !");
  EXPECT_EQ(cp1251_to_utf8_str(speakable_text_cp1251("Zoë ½")), "Zoe одна вторая");
  EXPECT_EQ(speakable_text_cp1251(""), "");
}

// UTF-16 text: halves of a surrogate pair have no byte and no name.
TEST(SpeakableCp1251, Utf16TextLeavesSurrogatesOut)
{
  std::string out = "left from before";
  EXPECT_TRUE(speakable_cp1251(L"Да\xD83D\xDE00 нет \u03C0", out));
  EXPECT_EQ(cp1251_to_utf8_str(out), "Да нет пи");
  EXPECT_FALSE(speakable_cp1251(L"\xD83D\xDE00\u2603", out));
  EXPECT_EQ(out, "");
}

TEST(SpeakableCharName, NamesCoverGreekLettersAndSigns)
{
  const struct {
    char16_t ch;
    const char* name;  // null: no name
  } cases[] = {
      {0x03B1, "альфа"},   {0x0391, "альфа"},  {0x03AC, "альфа"},  // small, capital, with tonos
      {0x03C9, "омега"},   {0x038F, "омега"},  {0x03C2, "сигма"},  // final sigma
      {0x03A3, "сигма"},   {0x0390, "йота"},   {0x03CB, "ипсилон"},  // dialytika
      {0x2217, "звездочка"}, {0x2212, "минус"}, {0x00D7, "умножить на"}, {0x2265, "больше или равно"},
      {0x03A2, nullptr},   // unassigned between rho and sigma
      {0x00E9, nullptr},   // a Latin letter: said by its base letter instead
      {0x2603, nullptr},   {0x0041, nullptr},  {0x0436, nullptr},
  };
  for (const auto& c : cases) {
    const char16_t* name = speakable_char_name(c.ch);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << "U+" << std::hex << unsigned(c.ch);
      continue;
    }
    ASSERT_NE(name, nullptr) << "U+" << std::hex << unsigned(c.ch);
    EXPECT_EQ(utf8(name), c.name) << "U+" << std::hex << unsigned(c.ch);
  }
}

// The sentence names serve only characters Windows-1251 lacks, and are themselves Windows-1251.
TEST(SpeakableCharName, NamesAreForCharactersOutsideTheCodePageAndWithinIt)
{
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const char16_t* name = speakable_char_name(static_cast<char16_t>(code));
    if (name == nullptr) continue;
    unsigned char byte = 0;
    ASSERT_FALSE(cp1251_byte_of(static_cast<wchar_t>(code), byte)) << code;
    for (const char16_t* at = name; *at != u'\0'; ++at)
      ASSERT_TRUE(cp1251_byte_of(static_cast<wchar_t>(*at), byte)) << code;
  }
}

}  // namespace
