// The names of the characters the device can spell: each has a class (sign, Latin or Russian
// letter of either case, digit, Kazakh letter) and the message id of its name.
#pragma once

#include <cstdint>
#include <map>

// Character classes.
enum eCharClass {
  eCharSign = 0,
  eCharLatinSmall = 1,
  eCharLatinCapital = 2,
  eCharRussianSmall = 3,
  eCharRussianCapital = 4,
  eCharDigit = 5,
  eCharKazakhSmall = 6,
  eCharKazakhCapital = 7,
};

struct CharName {
  int cls;            // eCharClass
  const char* msgid;  // the name's message id
};

using CharNameMap = std::map<uint16_t, CharName>;

// The map, built on first use and never changed afterwards.
const CharNameMap& char_name_map();

// Builds the map; start-up calls it before other threads spell.
void InitCharNames();

// The name of a UTF-16 character; null when the device cannot name it.
const CharName* char_name_find(wchar_t c);
