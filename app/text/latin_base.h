// Latin letters that Windows-1251 cannot hold, said by their base letters: a title in a Latin
// script keeps its words when it becomes Windows-1251 ("Mãe" becomes "Mae", not "Me").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The base letters of a Latin letter with marks or a ligature ("a" for U+00E3, "ss" for
// U+00DF, "AE" for U+00C6); null for any other code point.
const char* latin_base_letters(uint32_t codePoint);

// The UTF-8 text with every well-formed letter of latin_base_letters that has no Windows-1251
// byte replaced by its base letters; every other byte, broken sequences included, is kept.
std::string utf8_latin_to_base(std::string_view utf8);
