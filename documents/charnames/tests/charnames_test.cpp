// Names and speakable forms of single characters, as the listener hears them when moving
// through a document by character.
#include "documents/charnames/cCharNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/text/codepage_tables.h"
#include "app/text/cp1251_convert.h"
#include "documents/charnames/charname_lists.h"

namespace {

const std::string kUnknownPrefix = "Символ с кодом ";

// UTF-8, to compare with expected texts written as plain literals; all of them are in the BMP.
std::string utf8(const std::u16string& text)
{
  return wstring_to_utf8(std::wstring(text.begin(), text.end()));
}

bool isUnknown(const std::u16string& text)
{
  return utf8(text).rfind(kUnknownPrefix, 0) == 0;
}

struct NamedChar {
  char16_t ch;
  const char* name;
};

TEST(CharNamesTest, NamesComeFromTheLowerAndUpperLists)
{
  const NamedChar cases[] = {
      {0x0000, "Пустой символ"},
      {0x001F, "Разделителей полей"},
      {0x0020, "Пробел"},
      {u'0', "Арабская цифра «ноль»"},
      {u'@', "Символ «собака»"},
      {u'A', "Заглавная альфа"},
      {u'a', "альфа"},
      {u'~', "Тильда"},
      {0x007F, "Управляющий символ для удаления (на перфолентах)"},
      {0x0402, "Кириллическая заглавная буква «дьже»"},  // 0x80, first of the upper half
      {0x2122, "Знак торговой марки"},                    // 0x99, just after the gap at 0x98
      {0x0459, "Кириллическая строчная буква «ле»"},
      {0x203A, "Одинарная закрывающая (правая) французская угловая кавычка"},
      {0x00A0, "Неразрывный пробел"},
      {0x0490, "Кириллическая заглавная буква «г с подъемом»"},
      {0x0401, "Заглавная Ёлка"},  // the name, not the speakable form
      {0x0451, "Ёлка"},
      {0x2116, "Знак номера"},
      {0x0410, "Заглавная Анна"},
      {0x0419, "Заглавная Иван краткий"},
      {0x0436, "Женя"},
      {0x044F, "Яков"},  // 0xFF, last of the upper half
  };
  for (const NamedChar& c : cases) {
    EXPECT_EQ(utf8(cCharNames::charName(c.ch)), c.name) << "U+" << std::hex << unsigned(c.ch);
  }
}

// Each byte of the upper half, read through the program's code page, is named by its own row;
// 0x98 stands for no character, so what it is read as falls to the lower list.
TEST(CharNamesTest, EveryUpperHalfByteIsNamedByItsRow)
{
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const char16_t ch = static_cast<char16_t>(cp1251_byte_to_wide(static_cast<unsigned char>(byte)));
    const std::u16string name = cCharNames::charName(ch);
    if (byte == 0x98) {
      ASSERT_LT(ch, 0x80);
      EXPECT_EQ(name, lowerCharName(ch));
      continue;
    }
    ASSERT_NE(upperCharName(static_cast<unsigned char>(byte)), nullptr) << std::hex << byte;
    EXPECT_EQ(name, upperCharName(static_cast<unsigned char>(byte))) << std::hex << byte;
  }
}

TEST(CharNamesTest, SpeakableFormIsTheCharacterExceptYo)
{
  const NamedChar cases[] = {
      {0x0401, "йоо"},
      {0x0451, "йоо"},
      {0x0436, "ж"},
      {0x0415, "Е"},
      {0x0435, "е"},
      {u'A', "A"},
      {u' ', " "},
      {0x2014, "—"},
      {0x00A0, "\u00A0"},
      {0x0459, "љ"},
  };
  for (const NamedChar& c : cases) {
    EXPECT_EQ(utf8(cCharNames::charForSpeech(c.ch)), c.name) << "U+" << std::hex << unsigned(c.ch);
  }
}

TEST(CharNamesTest, NulIsSpokenAsOneCharacter)
{
  EXPECT_EQ(cCharNames::charForSpeech(0), std::u16string(1, u'\0'));
}

TEST(CharNamesTest, CharactersOutsideBothListsGiveTheirCodeInDecimal)
{
  const struct {
    char16_t ch;
    const char* code;
  } cases[] = {
      {0x00E9, "233"},    // é: Latin-1 but not Windows-1251
      {0x3042, "12354"},  // Hiragana
      {0x0080, "128"},    // first code above the lower list
      {0x0098, "152"},    // the code of the unassigned byte, which is no character of the page
      {0x0450, "1104"},   // just after я
      {0xD83D, "55357"},  // a lone high surrogate
      {0xDC00, "56320"},  // a lone low surrogate
      {0xFFFF, "65535"},
  };
  for (const auto& c : cases) {
    const std::string expected = kUnknownPrefix + c.code;
    EXPECT_EQ(utf8(cCharNames::charName(c.ch)), expected);
    EXPECT_EQ(utf8(cCharNames::charForSpeech(c.ch)), expected);
  }
}

// Every UTF-16 unit: the 128 lower codes and the 127 characters of the upper half each have a
// name of their own (a slip that repeats a row shows here), are spoken as themselves (Ё and ё
// aside), and every other unit gets the code form in both operations.
TEST(CharNamesTest, EveryUnitIsNamedOrGivenItsCode)
{
  std::set<std::u16string> names;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const char16_t ch = static_cast<char16_t>(code);
    const std::u16string name = cCharNames::charName(ch);
    const std::u16string spoken = cCharNames::charForSpeech(ch);
    ASSERT_FALSE(name.empty()) << code;
    if (isUnknown(name)) {
      ASSERT_EQ(utf8(name), kUnknownPrefix + std::to_string(code));
      ASSERT_EQ(spoken, name) << code;
      continue;
    }
    names.insert(name);
    if (ch == u'Ё' || ch == u'ё') continue;
    ASSERT_EQ(spoken, std::u16string(1, ch)) << code;
  }
  EXPECT_EQ(names.size(), 255u);
}

}  // namespace
