// The short spoken preview of a text.
#include "documents/navigator/KeepFirstWords.h"

#include "documents/navigator/doc_word_alphabet.h"

// Scans the bytes once, copying letters and starting a word at each change from non-letter to
// letter, so "e-mail" gives "e mail".
std::string KeepFirstWords(const std::string& text) {
  constexpr int kWordsKept = 2;
  std::string result;
  int words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool letter = isDocWordLetterCp1251(static_cast<unsigned char>(c));
    if (letter && !inWord) {
      // The first letter of a third word ends the scan.
      if (words == kWordsKept)
        break;
      if (words > 0)
        result += ' ';
      ++words;
    }
    inWord = letter;
    if (letter)
      result += c;
  }
  return result;
}
