// Spelling aloud: one character with its class prefix (text editors, network dialogs), or a
// whole string letter by letter with a class prefix only where the class changes.
#pragma once

#include <string>

// Speaks one UTF-16 character; russianPrefix announces Russian letters as such (network
// dialogs), otherwise a Russian capital is announced only as a capital (text editors).
void AloudChar(wchar_t c, bool russianPrefix = false);

// Spells a UTF-8 text in one phrase; characters without a Windows-1251 form are dropped.
void AloudSpell(const char* utf8);

// AloudSpell of a string object.
void AloudSpellString(const std::string& utf8);
