// Case rules of the program's 8-bit text: Cyrillic-aware upper and lower case for
// Windows-1251, the case-blind comparison of CP866 paths, and the C library's ASCII case-blind
// comparisons and searches.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An upper-case copy: ASCII by the C library, 0xE0..0xFF to 0xC0..0xDF (Ё/ё kept).
std::string string_to_upper_cp1251(std::string_view text);

// A lower-case copy: ASCII by the C library, 0xC0..0xDF to 0xE0..0xFF (Ё/ё kept).
std::string string_to_lower_cp1251(std::string_view text);

// Compares two CP866 paths without case, "\" equal to "/"; 0 when equal, else the signed
// difference of the first differing folded bytes (Cyrillic sorts before ASCII).
int stricmp_cp866_path(const char* a, const char* b);

// Compares like strcmp with ASCII case ignored; 0 when equal.
int compare_nocase(const char* a, const char* b);

// compare_nocase over at most `n` characters.
int compare_nocase_n(const char* a, const char* b, size_t n);

// Whether the two texts are equal with ASCII case ignored.
bool equals_nocase(const std::string& a, const char* b);

// The first place where `pattern` lies wholly within the first `n` characters of `text`
// (negative n: the whole text), ASCII case ignored; null when there is none.
const char* find_nocase_n(const char* text, const char* pattern, long n);
