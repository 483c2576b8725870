// Latin letters that Windows-1251 cannot hold keep their base letters in the conversion of
// spoken titles, while the table group (paths, database texts) still drops them.
#include "app/text/IconvConverter.h"
#include "app/text/cp1251_convert.h"
#include "app/text/latin_base.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct sTitleCase {
  const char* name;
  std::string utf8;
  std::string cp1251;
};

TEST(LatinBase, TitlesInLatinScriptsKeepTheirBaseLetters)
{
  const sTitleCase cases[] = {
      {"Portuguese", "M\xC3\xA3" "e de utente \xC3\xA9 Rar\xC3\xADssimas", "Mae de utente e Rarissimas"},
      {"German sharp s and umlauts", "Stra\xC3\x9F" "e \xC3\x84pfel \xC3\xBC" "ber", "Strasse Apfel uber"},
      {"ligatures", "\xC3\x86sop \xC5\x93uvre \xC3\xA6", "AEsop oeuvre ae"},
      {"Polish and Czech", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x98" "e\xC5\xA1" "en\xC3\xAD", "Lodz Reseni"},
      {"Romanian comma below", "\xC8\x98" "tiin\xC8\x9B" "\xC4\x83", "Stiinta"},
      {"Vietnamese", "Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t", "Tieng Viet"},
      {"Turkish dotless and dotted i", "\xC4\xB1\xC4\xB0", "iI"},
      {"Nordic", "\xC3\x98re \xC3\x85se \xC3\x9Eing", "Ore Ase Thing"},
      {"combining marks after the letter", "Cafe\xCC\x81 nin\xCC\x83o", "Cafe nino"},
      {"Cyrillic as it was", "\xD0\x9C\xD0\xB0\xD1\x82\xD1\x8C \xD1\x91", "\xCC\xE0\xF2\xFC \xB8"},
      {"signs of the Latin block are no letters", "2\xC3\x97" "3\xC3\xB7" "1", "231"},
      {"Windows-1251 signs stay", "\xC2\xAB" "a\xC2\xBB \xC2\xA7", "\xAB" "a\xBB \xA7"},
      {"other scripts dropped as before", "\xCE\xB1\xCE\xB2 \xE4\xB8\xAD a", "  a"},
      {"broken sequences next to letters", "\xC3" "a\xC3\xA9\xFF\xE1\xBA", "ae"},
      {"empty", "", ""},
  };
  for (const sTitleCase& c : cases) EXPECT_EQ(iconv_utf8_to_cp1251(c.utf8), c.cp1251) << c.name;
}

TEST(LatinBase, BaseLettersOfSingleCodePoints)
{
  struct sCase {
    uint32_t codePoint;
    const char* base;  // null: no base letter
  };
  const sCase cases[] = {
      {0x00C0, "A"}, {0x00D7, nullptr}, {0x00DF, "ss"}, {0x00E3, "a"}, {0x00F7, nullptr}, {0x00FF, "y"},
      {0x0100, "A"}, {0x0138, "k"}, {0x0149, "n"}, {0x0152, "OE"}, {0x017F, "s"},  {0x01B0, "u"},
      {0x01DC, "u"}, {0x021B, "t"}, {0x1EA0, "A"}, {0x1EF9, "y"},  {0x1EFA, nullptr}, {0x00BF, nullptr},
      {'a', nullptr}, {0x0416, nullptr}, {0x0300, nullptr},
  };
  for (const sCase& c : cases) {
    const char* base = latin_base_letters(c.codePoint);
    if (c.base == nullptr) EXPECT_EQ(base, nullptr) << std::hex << c.codePoint;
    else EXPECT_STREQ(base, c.base) << std::hex << c.codePoint;
  }
}

TEST(LatinBase, OnlyWellFormedLettersAreReplacedInTheUtf8Text)
{
  // An overlong form, a lone lead byte, a four-byte character and a cut sequence stay bytes.
  const std::string kept = std::string("\xC0\xA9" "\xC3 \xF0\x9F\x98\x80" "\xE1\xBA", 10);
  EXPECT_EQ(utf8_latin_to_base(kept), kept);
  EXPECT_EQ(utf8_latin_to_base("\xC3\xA9t\xC3\xA9"), "ete");
}

TEST(LatinBase, PathsAndDatabaseTextsStillDropWhatTheyCannotHold)
{
  // The table group converts file names and stored paths: a base letter there would name
  // another file.
  EXPECT_EQ(utf8_to_cp1251_str("m\xC3\xBAsica.mp3"), "msica.mp3");
}

}  // namespace
