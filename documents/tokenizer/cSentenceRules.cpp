/*
 * Decides by word lists, compiled patterns and byte scans what the text around a candidate
 * sentence end looks like. The word before a final dot comes from findAbbreviationWord,
 * lowerWordLetters folds its group 1, and the list lookups then compare that copy byte for byte,
 * so an unfolded capital finds nothing. The scans must give what the patterns would give; they
 * exist to spare PCRE calls on ordinary ASCII and Cyrillic text. All state sits in one constant
 * instance.
 */
#include "documents/tokenizer/cSentenceRules.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The size must equal the number of entries: a spare slot would hold an empty view, and listed()
// would then accept an empty word.
constexpr std::array<std::string_view, 27> kJoiningAbbreviations = {
    "mr", "mrs", "ms", "dr", "vs", "англ", "итал", "греч", "евр", "араб", "яп", "слав", "кит", "тел",
    "св", "ул", "устар", "им", "г", "см", "д", "стр", "корп", "пл", "пер", "сокр", "рис"};

// "корп" is in both lists, so the two lookups do not exclude each other and the order in which
// they are asked matters.
constexpr std::array<std::string_view, 43> kPlainAbbreviations = {
    "co",  "corp", "inc",  "авт",   "адм",  "барр", "внутр", "га",    "дифф",  "дол",  "долл",
    "зав", "зам",  "искл", "коп",   "корп", "куб",  "лат",   "мин",   "о",     "обл",  "обр",
    "прим", "проц", "р",   "ред",   "руб",  "рус",  "русск", "сан",   "сек",   "тыс",  "эт",
    "яз",  "гос",  "мн",   "жен",   "муж",  "накл", "повел", "букв",  "шутл",  "ед"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kAbbreviationPairs = {{
    {"и", "о"}, {"т", "е"}, {"т", "п"}, {"у", "е"}, {"н", "э"}}};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word)
{
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

const cSentenceRules& cSentenceRules::instance()
{
  // A local static is initialised by one thread while others wait; if a pattern throws, the next
  // call tries again.
  static const cSentenceRules rules;
  return rules;
}

// The raw strings need the delimiter "re" because strongEnd contains )" itself. No pattern may
// have more than two capture groups, the number RegexResult can hold besides the whole match.
cSentenceRules::cSentenceRules()
    : dottedPair(R"re([\w]+\.[\w]+\.$)re", PCRE_CASELESS),
      abbreviationWord(R"re((?:\b|\d)([a-zа-я]+)\.$)re", PCRE_CASELESS),
      consonantAbbreviation(R"re(^[бвгджзйклмнпрстфхцчшщ]{1,4}$)re", PCRE_CASELESS),
      abbreviationPair(R"re(\b(\w+)\. (\w+)\.\W*$)re", 0),
      firstWord(R"re(^\W*(\w+))re", 0),
      strongEnd(R"re([!?…]|\.{2,}\s?[)"«,“]?$)re", 0),
      lowerCaseStart(R"re(^\s*[–-—-("«]?\s*[a-zа-я])re", 0),
      initial(R"re((\W|\b)([A-ZА-Я]{1})\.$)re", 0),
      latinLetter(R"re((\d|\W|\b)([a-zA-Z])\.$)re", 0),
      numeral(R"re(^\W*[IVXMCL\d]+\.$)re", 0),
      digitStart(R"re(^\s*\d)re", 0)
{
}

bool cSentenceRules::isJoiningAbbreviation(std::string_view lowered)
{
  return listed(kJoiningAbbreviations, lowered);
}

bool cSentenceRules::isPlainAbbreviation(std::string_view lowered)
{
  return listed(kPlainAbbreviations, lowered);
}

bool cSentenceRules::isAbbreviationPair(std::string_view first, std::string_view second)
{
  return std::find(kAbbreviationPairs.begin(), kAbbreviationPairs.end(), std::pair(first, second)) !=
         kAbbreviationPairs.end();
}

bool cSentenceRules::startsAbbreviationPair(std::string_view word)
{
  // True is only half an answer: "т" starts two pairs, so the second word still has to go through
  // isAbbreviationPair.
  return std::any_of(kAbbreviationPairs.begin(), kAbbreviationPairs.end(),
                     [word](const auto& pair) { return pair.first == word; });
}

RegexResult cSentenceRules::findAbbreviationWord(std::string_view left, size_t from) const
{
  // The group is the run of [a-zа-я] letters (either case) before the final dot; the match
  // starts at a word boundary before it, or at a digit just before it.
  const auto byte = [left](size_t pos) { return static_cast<unsigned char>(left[pos]); };
  // The sentence must not be empty, or this subtraction wraps around.
  const size_t dot = left.size() - 1;
  size_t word = dot;
  for (;;) {
    // Zero stands for "no byte" and ends the walk. The two-byte ranges below are А..п after 0xD0
    // and р..я after 0xD1, so ё (D1 91) stops it.
    const unsigned char last = word >= 1 ? byte(word - 1) : 0;
    if ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z')) {
      --word;
    } else if (word >= 2 && ((byte(word - 2) == 0xD0 && last >= 0x90 && last <= 0xBF) ||
                             (byte(word - 2) == 0xD1 && last >= 0x80 && last <= 0x8F))) {
      word -= 2;
    } else {
      break;
    }
  }
  RegexResult result;
  const bool asciiBefore = word == 0 || byte(word - 1) < 0x80;
  // Every other character of U+0400..U+047F is a letter too: a word character, no digit.
  const bool cyrillicBefore = word >= 2 && (byte(word - 2) == 0xD0 || byte(word - 2) == 0xD1);
  // Another neighbour may be a word character (é), a mark («) or a caseless match for a letter
  // (the Kelvin sign), which only the pattern can tell apart.
  if (!asciiBefore && !cyrillicBefore) return abbreviationWord.find(left, from);
  // Inside a word there is no boundary to start at. In "счёт." the run is just "т" with ё before
  // it, so nothing matches.
  if (word == dot || word < from || cyrillicBefore) return result;
  size_t start = word;
  if (word > 0) {
    const unsigned char before = byte(word - 1);
    const bool digit = before >= '0' && before <= '9';
    // An underscore is a word character, so no boundary follows it; a digit helps only if the
    // match may start on it.
    if (before == '_' || (digit && word - 1 < from)) return result;
    // For "5г." searched from 0, word is 1 and dot is 3: the whole match is offset 0, length 4,
    // and group 1 is offset 1, length 2. Searched from 1, the digit is out of reach and there is
    // no match.
    if (digit) start = word - 1;
  }
  result.outcome = eRegexOutcome::eMatched;
  result.groups[0] = {start, left.size() - start, true};
  result.groups[1] = {word, dot - word, true};
  return result;
}

size_t cSentenceRules::spaceLength(std::string_view text, size_t pos)
{
  // Past the text's end stands a value no byte has.
  const auto byte = [text, pos](size_t i) { return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0x100u; };
  // At the text's end this is 0x100, which fits no case, so the answer is 0.
  const unsigned first = byte(0);
  if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
  const unsigned second = byte(1);
  switch (first) {
    case 0xC2: return second == 0x85 || second == 0xA0 ? 2 : 0;  // NEL, no-break space
    // U+1680 and U+180E.
    case 0xE1: return (second == 0x9A && byte(2) == 0x80) || (second == 0xA0 && byte(2) == 0x8E) ? 3 : 0;
    case 0xE2: {
      // The first range stops before U+200B, the zero-width space; "…" shares the bytes E2 80 but
      // ends in A6, so it gives 0.
      const unsigned third = byte(2);
      // U+2000..U+200A, the line and paragraph separators, U+202F and U+205F
      if (second == 0x80 && ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)) return 3;
      return second == 0x81 && third == 0x9F ? 3 : 0;
    }
    case 0xE3: return second == 0x80 && byte(2) == 0x80 ? 3 : 0;  // ideographic space
    default: return 0;
  }
}

std::string lowerWordLetters(std::string_view word)
{
  static constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
  std::string out;
  out.reserve(word.size());
  size_t pos = 0;
  while (pos < word.size()) {
    const auto byte = static_cast<unsigned char>(word[pos]);
    // Zero after the last byte keeps a cut-off 0xD0 out of the Cyrillic branch; it is copied as it
    // is.
    const auto next = pos + 1 < word.size() ? static_cast<unsigned char>(word[pos + 1]) : 0;
    if (byte >= 'A' && byte <= 'Z') {
      out += static_cast<char>(byte + 32);
      ++pos;
    } else if (byte == 0xD0 && next >= 0x80 && next <= 0xAF) {
      // U+0400..U+042F: Ѐ..Џ move to U+0450.., А..П to U+0430.., Р..Я to U+0440..
      if (next < 0x90) {
        // The lead byte changes as well: Ё, D0 81, becomes ё, D1 91.
        out += "\xD1";
        out += static_cast<char>(next + 0x10);
      } else if (next < 0xA0) {
        out += "\xD0";
        out += static_cast<char>(next + 0x20);
      } else {
        out += "\xD1";
        // Р, D0 A0, becomes р, D1 80, because the small letters cross into the next lead byte
        // after п.
        out += static_cast<char>(next - 0x20);
      }
      pos += 2;
    } else if (word.substr(pos, kKelvinSign.size()) == kKelvinSign) {
      // Three bytes shrink to one, so offsets in the result need not match those in the word.
      out += 'k';
      pos += kKelvinSign.size();
    } else {
      // Copying single bytes keeps longer characters whole, since no continuation byte can pass
      // for a capital or a lead byte tested above.
      out += static_cast<char>(byte);
      ++pos;
    }
  }
  return out;
}
