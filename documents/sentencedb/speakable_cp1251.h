// The Windows-1251 form of a sentence that holds characters Windows-1251 has no byte for, as the
// reader says it, so that one such character does not cost the listener the whole sentence.
#pragma once

#include <string>
#include <string_view>

// `text` (UTF-16 units, one per element) in Windows-1251 with every character outside it made
// sayable or left out: combining marks (Russian stress marks among them) and invisible
// characters are dropped, spaces of other widths become blanks, a letter with marks becomes its
// base letter, a Greek letter or a sign with a name in the character-name tables is said by that
// name, and anything else is left out. False, with `cp1251` empty, when no letter or digit is
// left to say.
bool speakable_cp1251(std::wstring_view text, std::string& cp1251);
