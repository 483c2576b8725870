// Turns a file name into Russian text that the speech synthesiser reads well: signs and
// digits are named, the last dot is said as a word and known extensions are spelled.
// Input and output are Windows-1251.
#pragma once

#include <string>

// Returns the speakable text of a file name (not a path: the caller strips folders); every
// piece is preceded by one blank, so a non-empty result begins with a blank. Null gives "".
std::string filename_to_speech(const char* name);

// The same for a string object.
std::string filename_to_speech_str(const std::string& name);
