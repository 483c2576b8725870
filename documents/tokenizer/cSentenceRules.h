// What the Russian sentence tokenizer knows, built once and only read afterwards: the patterns
// that cut a text into candidates and judge each candidate's end, the abbreviation lists and
// the two-letter abbreviation pairs. Threads may share it.
#pragma once

#include "documents/tokenizer/cTokenizerRegex.h"

#include <string>
#include <string_view>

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

  const cTokenizerRegex candidate;
  const cTokenizerRegex spaceAhead;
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
