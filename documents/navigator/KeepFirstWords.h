// The beginning of a text for a short spoken preview.
#pragma once

#include <string>

// The first two words of a Windows-1251 text (runs of letters and digits), joined by one
// blank; every other character is dropped. Empty when the text holds no letter.
std::string KeepFirstWords(const std::string& text);
