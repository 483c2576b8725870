#include "documents/tokenizer/cSentenceRules.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::string_view, 27> kJoiningAbbreviations = {
    "mr", "mrs", "ms", "dr", "vs", "англ", "итал", "греч", "евр", "араб", "яп", "слав", "кит", "тел",
    "св", "ул", "устар", "им", "г", "см", "д", "стр", "корп", "пл", "пер", "сокр", "рис"};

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
  static const cSentenceRules rules;
  return rules;
}

cSentenceRules::cSentenceRules()
    : candidate(R"re([^\.?!…]+[\.?!…]*["“]*)re", 0),
      spaceAhead(R"re(^\s+)re", 0),
      dottedPair(R"re([\w]+\.[\w]+\.$)re", PCRE_CASELESS),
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
  return std::any_of(kAbbreviationPairs.begin(), kAbbreviationPairs.end(),
                     [word](const auto& pair) { return pair.first == word; });
}

std::string lowerWordLetters(std::string_view word)
{
  static constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
  std::string out;
  out.reserve(word.size());
  size_t pos = 0;
  while (pos < word.size()) {
    const auto byte = static_cast<unsigned char>(word[pos]);
    const auto next = pos + 1 < word.size() ? static_cast<unsigned char>(word[pos + 1]) : 0;
    if (byte >= 'A' && byte <= 'Z') {
      out += static_cast<char>(byte + 32);
      ++pos;
    } else if (byte == 0xD0 && next >= 0x80 && next <= 0xAF) {
      // U+0400..U+042F: Ѐ..Џ move to U+0450.., А..П to U+0430.., Р..Я to U+0440..
      if (next < 0x90) {
        out += "\xD1";
        out += static_cast<char>(next + 0x10);
      } else if (next < 0xA0) {
        out += "\xD0";
        out += static_cast<char>(next + 0x20);
      } else {
        out += "\xD1";
        out += static_cast<char>(next - 0x20);
      }
      pos += 2;
    } else if (word.substr(pos, kKelvinSign.size()) == kKelvinSign) {
      out += 'k';
      pos += kKelvinSign.size();
    } else {
      out += static_cast<char>(byte);
      ++pos;
    }
  }
  return out;
}
