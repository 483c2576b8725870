// The synthesiser reads Windows-1251, one byte per character, and reports word positions in
// those bytes; the engine's items are counted in characters. Keeping the two counts equal is
// what lets a word event find its item.
#pragma once

#include <cstddef>
#include <string>

// The byte standing for a character that Windows-1251 cannot hold: the synthesiser says nothing
// for a blank and reports the next word where it starts (an underscore would join the words).
constexpr char kSapvoxPlaceholder = ' ';

// Exactly `length` bytes, one per character of `text`.
std::string sapvoxToCp1251(const wchar_t* text, size_t length);
