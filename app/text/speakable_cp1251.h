// The one conversion of text from outside the program (file and folder names, DAISY labels,
// titles and names from feeds, catalogues, playlists, station lists, tags, bookmarks) into the
// Windows-1251 that the speech takes, so that one character without a byte there does not
// cost the listener the word, and the same title sounds the same wherever it is met.
#pragma once

#include <string>
#include <string_view>

// `text` (UTF-16 units, one per element) in Windows-1251 with every character outside it made
// sayable or left out: combining marks (Russian stress marks among them) and invisible
// characters are dropped, spaces of other widths become blanks, a letter with marks becomes its
// base letter, a Greek letter or a sign with a name (speakable_char_name) is said by that name,
// and anything else is left out. False, with `cp1251` empty, when no letter or digit is left to
// say.
bool speakable_cp1251(std::wstring_view text, std::string& cp1251);

// The same for a UTF-8 name or title; a broken UTF-8 sequence is left out. Empty when no
// letter or digit is left to say, so that the caller says what it says for an empty name.
std::string speakable_name_cp1251(std::string_view utf8);

// The same rules for a whole spoken UTF-8 text, kept as it is left when it holds no letter
// (a text of signs alone is still said).
std::string speakable_text_cp1251(std::string_view utf8);
