#include "documents/tokenizer/cSentenceEndJudge.h"

#include "documents/tokenizer/cSentenceRules.h"

#include <string>

namespace {

// The patterns that end in "$" are tried only on a tail of the sentence so far, since a long
// run of joined candidates would otherwise be read again at each candidate end. Each tail
// holds what its pattern judges: two dots and a word of up to 40 Cyrillic letters; the longest
// listed abbreviation with the character before it; an abbreviation pair with a few marks
// after it; and the few characters that make a strong end, an initial or a lone letter.
constexpr size_t kDottedPairTail = 96;
constexpr size_t kAbbreviationTail = 32;
constexpr size_t kShortTail = 16;

// Where a search over the last `bytes` of the sentence starts: a character boundary.
size_t tailStart(std::string_view left, size_t bytes)
{
  if (left.size() <= bytes) return 0;
  size_t pos = left.size() - bytes;
  while (pos < left.size() && (static_cast<unsigned char>(left[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

// In valid UTF-8 these bytes stand only for themselves, so a byte search finds the characters;
// one comparison per byte, where find_first_of would search its set for every byte.
size_t findStrongMark(std::string_view text, size_t from)
{
  for (size_t pos = from; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '!' || c == '?' || (c == '\xE2' && text.substr(pos, kEllipsisUtf8.size()) == kEllipsisUtf8)) return pos;
  }
  return std::string_view::npos;
}

// What stands before the final dot of a sentence, as far as the dot-ending patterns ask: most
// sentences end in a lower-case word, which none of the initial, lone-letter and numeral
// patterns can match, so their searches are left out for it.
struct sBeforeDot {
  unsigned char byte = 0;  // the byte before the dot; 0 when the dot stands alone
  unsigned char lead = 0;  // for a two-byte character there, its first byte
};

sBeforeDot beforeDot(std::string_view left)
{
  sBeforeDot before;
  if (left.size() < 2) return before;
  before.byte = static_cast<unsigned char>(left[left.size() - 2]);
  if (before.byte >= 0x80 && left.size() >= 3) before.lead = static_cast<unsigned char>(left[left.size() - 3]);
  return before;
}

bool isAsciiLetter(unsigned char byte)
{
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// "[A-ZА-Я]": a Latin capital, or a Cyrillic one of U+0410..U+042F (D0 90..D0 AF).
bool mayBeCapital(const sBeforeDot& before)
{
  if (before.byte < 0x80) return before.byte >= 'A' && before.byte <= 'Z';
  return before.lead == 0xD0 && before.byte >= 0x90 && before.byte <= 0xAF;
}

// "[IVXMCL\d]" with Unicode digits: a Cyrillic letter (lead D0 or D1) is none of them.
bool mayBeNumeral(const sBeforeDot& before)
{
  if (before.byte >= 0x80) return before.lead != 0xD0 && before.lead != 0xD1;
  if (before.byte >= '0' && before.byte <= '9') return true;
  return before.byte != 0 && std::string_view("IVXMCL").find(static_cast<char>(before.byte)) != std::string_view::npos;
}

// A letter after a degree sign or an apostrophe is a unit or an elision, not an initial.
bool isUnitOrElision(std::string_view before)
{
  return before == "°" || before == "'";
}

}  // namespace

cSentenceEndJudge::cSentenceEndJudge(std::string_view text) : m_text(text) {}

eSentenceDecision cSentenceEndJudge::decide(size_t start, size_t end)
{
  size_t afterSpace = end;
  return decideAfterSpace(start, end, afterSpace);
}

bool cSentenceEndJudge::endsSentence(size_t start, size_t end)
{
  size_t afterSpace = end;
  const eSentenceDecision decision = decideAfterSpace(start, end, afterSpace);
  if (decision != eSentenceMaybe) return decision == eSentenceSplit;
  const cSentenceRules& rules = cSentenceRules::instance();
  const std::string_view next = m_text.substr(afterSpace);
  const RegexResult lower = rules.lowerCaseStart.find(next, 0);
  if (lower.failed()) return true;
  if (lower.matched()) return false;
  const RegexResult digit = rules.digitStart.find(next, 0);
  return digit.failed() || !digit.matched();
}

// `afterSpace` receives the end of the white space after `end`. The patterns that begin with
// "^\s*" are tried from there: skipping the run first gives the same answer, while backing
// through a long run would cost its square.
eSentenceDecision cSentenceEndJudge::decideAfterSpace(size_t start, size_t end, size_t& afterSpace)
{
  const cSentenceRules& rules = cSentenceRules::instance();
  const std::string_view right = m_text.substr(end);
  afterSpace = end;
  for (size_t width; (width = cSentenceRules::spaceLength(m_text, afterSpace)) != 0;) afterSpace += width;
  if (afterSpace == end) return eSentenceJoin;

  const std::string_view left = m_text.substr(start, end - start);
  // Most patterns end in a dot and cannot match a sentence that ends otherwise.
  const bool dotEnd = !left.empty() && left.back() == '.';

  // The pattern needs a dot before the final one within its tail.
  const size_t dottedFrom = dotEnd ? tailStart(left, kDottedPairTail) : 0;
  if (dotEnd && left.find('.', dottedFrom) < left.size() - 1) {
    const RegexResult dotted = rules.dottedPair.find(left, dottedFrom);
    if (dotted.failed()) return eSentenceSplit;
    if (dotted.matched()) return eSentenceJoin;
  }

  std::string_view word = " ";  // a blank when no word stands before the final dot
  std::string lowered(word);
  if (dotEnd) {
    const RegexResult abbreviation = rules.findAbbreviationWord(left, tailStart(left, kAbbreviationTail));
    if (abbreviation.failed()) return eSentenceSplit;
    if (abbreviation.matched()) {
      word = abbreviation.group(left, 1);
      lowered = lowerWordLetters(word);
      if (cSentenceRules::isJoiningAbbreviation(lowered)) return eSentenceJoin;
      const RegexResult consonants = rules.consonantAbbreviation.find(word, 0);
      if (consonants.failed()) return eSentenceSplit;
      // Only a lower-case consonant cluster is an abbreviation; "ТВ." ends a sentence.
      if (consonants.matched() && word.back() == lowered.back()) return eSentenceMaybe;
    }
  }

  // The pattern needs a dot and a blank within its tail.
  const size_t pairFrom = tailStart(left, kAbbreviationTail);
  if (left.find(". ", pairFrom) != std::string_view::npos) {
    const RegexResult pair = rules.abbreviationPair.find(left, pairFrom);
    if (pair.failed()) return eSentenceSplit;
    if (pair.matched() && cSentenceRules::isAbbreviationPair(pair.group(left, 1), pair.group(left, 2))) {
      return eSentenceMaybe;
    }
  }

  // The first dot of a pair written with a blank, as in "т. е.": only then is the next word needed.
  if (cSentenceRules::startsAbbreviationPair(word)) {
    const RegexResult next = rules.firstWord.find(right, 0);
    if (next.failed()) return eSentenceSplit;
    if (next.matched() && cSentenceRules::isAbbreviationPair(word, next.group(right, 1))) return eSentenceMaybe;
  }

  // The strong-end pattern's first branch finds "!", "?" or "…" anywhere in the sentence; the
  // mark scan answers it for the whole sentence, the tail search only its branch at the end.
  bool strongEnd = strongMarkBetween(start, end);
  // Without a mark, only two dots in a row can make the tail's branch match.
  const size_t strongFrom = tailStart(left, kShortTail);
  if (!strongEnd && left.find("..", strongFrom) != std::string_view::npos) {
    const RegexResult tail = rules.strongEnd.find(left, strongFrom);
    if (tail.failed()) return eSentenceSplit;
    strongEnd = tail.matched();
  }
  if (strongEnd) {
    const RegexResult lower = rules.lowerCaseStart.find(m_text.substr(afterSpace), 0);
    if (lower.failed()) return eSentenceSplit;
    if (lower.matched()) return eSentenceJoin;
  }

  const sBeforeDot before = dotEnd ? beforeDot(left) : sBeforeDot{};
  if (dotEnd && mayBeCapital(before)) {
    const RegexResult capital = rules.initial.find(left, tailStart(left, kShortTail));
    if (capital.failed()) return eSentenceSplit;
    if (capital.matched() && !isUnitOrElision(capital.group(left, 1))) return eSentenceJoin;
  }

  if (cSentenceRules::isPlainAbbreviation(lowered)) return eSentenceMaybe;

  if (dotEnd && isAsciiLetter(before.byte)) {
    const RegexResult latin = rules.latinLetter.find(left, tailStart(left, kShortTail));
    if (latin.failed()) return eSentenceSplit;
    if (latin.matched() && !isUnitOrElision(latin.group(left, 1))) return eSentenceMaybe;
  }
  if (dotEnd && mayBeNumeral(before)) {
    // Anchored at the sentence's start, so one attempt that stops at the first letter.
    const RegexResult number = rules.numeral.find(left, 0);
    if (number.failed()) return eSentenceSplit;
    if (number.matched()) return eSentenceJoin;
  }
  return eSentenceSplit;
}

bool cSentenceEndJudge::strongMarkBetween(size_t start, size_t end)
{
  const bool stale = m_scanFrom == std::string_view::npos || start < m_scanFrom ||
                     (m_markAt != std::string_view::npos && m_markAt < start);
  if (stale) {
    m_scanFrom = start;
    m_markAt = findStrongMark(m_text, start);
  }
  return m_markAt != std::string_view::npos && m_markAt < end;
}
