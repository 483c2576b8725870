// What the Russian sentence tokenizer knows, built once and only read afterwards: the patterns
// that judge each candidate's end, the abbreviation lists and the two-letter abbreviation
// pairs. Threads may share it.
#pragma once

#include "documents/tokenizer/cTokenizerRegex.h"

#include <string>
#include <string_view>

// "…" in UTF-8; in valid UTF-8 its bytes, like ". ? !", stand only for the character, so a byte
// scan finds it.
inline constexpr std::string_view kEllipsisUtf8 = "\xE2\x80\xA6";

class cSentenceRules {
public:
  // The rules, compiled on first use; throws RegularExpressionException if a pattern does not
  // compile.
  static const cSentenceRules& instance();

  // Whether the lower-cased word (before a final dot) keeps the sentence going whatever follows.
  static bool isJoiningAbbreviation(std::string_view lowered);
  // Whether the lower-cased word ends the sentence only when no lower case or digit follows.
  static bool isPlainAbbreviation(std::string_view lowered);
  // Whether the two words form a two-letter abbreviation such as "т. е.", compared exactly.
  static bool isAbbreviationPair(std::string_view first, std::string_view second);
  // Whether a word is the first word of some abbreviation pair.
  static bool startsAbbreviationPair(std::string_view word);
  // The length of the white space character at `pos` of valid UTF-8 text (what "\s" matches
  // with Unicode properties: the separators and tab, line feed, VT, FF, CR, NEL, U+180E), 0 when
  // another character stands there.
  static size_t spaceLength(std::string_view text, size_t pos);

  // abbreviationWord's search from `from` in a sentence that ends in a dot (valid UTF-8), with
  // the same result. The usual neighbours of the word, ASCII and Cyrillic, are judged by a scan;
  // the pattern is asked only when another character stands around it.
  RegexResult findAbbreviationWord(std::string_view left, size_t from) const;

  const cTokenizerRegex dottedPair;
  const cTokenizerRegex abbreviationWord;
  const cTokenizerRegex consonantAbbreviation;
  const cTokenizerRegex abbreviationPair;
  const cTokenizerRegex firstWord;
  const cTokenizerRegex strongEnd;
  const cTokenizerRegex lowerCaseStart;
  const cTokenizerRegex initial;
  const cTokenizerRegex latinLetter;
  const cTokenizerRegex numeral;
  const cTokenizerRegex digitStart;

private:
  cSentenceRules();
};

// A lower-case copy of a word that the abbreviation pattern captured (valid UTF-8): the Latin and
// Cyrillic capitals and the Kelvin sign that caseless matching lets in are folded, everything
// else is kept.
std::string lowerWordLetters(std::string_view word);
