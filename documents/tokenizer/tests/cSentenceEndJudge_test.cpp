#include "documents/tokenizer/cSentenceEndJudge.h"
#include "documents/tokenizer/cSentenceRules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The sentence so far and the text after the candidate end.
struct DecisionCase {
  const char* left;
  const char* right;
  eSentenceDecision expected;
};

std::string utf8(uint32_t codePoint)
{
  std::string text;
  if (codePoint < 0x80) return text += static_cast<char>(codePoint), text;
  const int tail = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
  static constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(kLead[tail] | (codePoint >> (6 * tail)));
  for (int i = tail - 1; i >= 0; --i) text += static_cast<char>(0x80 | ((codePoint >> (6 * i)) & 0x3F));
  return text;
}

eSentenceDecision decideOnce(const std::string& left, const std::string& right)
{
  const std::string text = left + right;
  cSentenceEndJudge judge(text);
  return judge.decide(0, left.size());
}

TEST(SentenceEndJudge, RulesInOrder)
{
  const DecisionCase cases[] = {
      // no white space ahead, the end of the text included
      {"Это 3.", "14", eSentenceJoin},
      {"Конец.", "", eSentenceJoin},
      {"Он пришёл.", "Она", eSentenceJoin},
      // two dotted words without a blank
      {"Он т.е.", " Она", eSentenceJoin},
      {"Сайт ya.ru.", " Потом", eSentenceJoin},
      // joining abbreviations, compared in lower case
      {"В 1990 г.", " Потом", eSentenceJoin},
      {"Дом на УЛ.", " Ленина", eSentenceJoin},
      {"Спросите Mrs.", " Smith", eSentenceJoin},
      {"Стр.", " 5", eSentenceJoin},
      // lower-case consonant clusters of up to four letters
      {"Купил кг.", " Потом", eSentenceMaybe},
      {"Ещё пять млрд.", " Потом", eSentenceMaybe},
      {"Купил ТВ.", " Потом", eSentenceSplit},
      {"Купил КГ.", " Потом", eSentenceSplit},
      {"Это бвгдж.", " Потом", eSentenceSplit},
      // an abbreviation pair with a blank, at its second dot and, by the next word, at its first
      {"Он т. е.", " Она", eSentenceMaybe},
      {"Он н. э.»", " Потом", eSentenceMaybe},
      {"Он у.", " е. Потом", eSentenceMaybe},
      {"Он и.", " «о. Потом", eSentenceMaybe},
      {"Он у.", " Потом", eSentenceSplit},
      {"Он Т. Е.", " Она", eSentenceJoin},  // upper case is no pair, but initials
      // a strong end goes on in lower case, after an opening mark too
      {"Что?", " нет", eSentenceJoin},
      {"Ну...", " и ладно", eSentenceJoin},
      {"Ну.. ", " и ладно", eSentenceJoin},
      {"Что!", " — да", eSentenceJoin},
      {"Что?", " (да)", eSentenceJoin},
      {"Что?", " Нет", eSentenceSplit},
      {"Что?", " ёлка", eSentenceSplit},  // ё lies outside the letter range
      {"Что? Да, сказал он.", " и ушёл", eSentenceJoin},
      // initials, but not after a degree sign or an apostrophe
      {"А.", " С. Пушкин", eSentenceJoin},
      {"Пушкин А.", " Потом", eSentenceJoin},
      {"Буква Я.", " Потом", eSentenceJoin},
      {"Буква Ё.", " Потом", eSentenceSplit},  // outside the range А-Я
      {"Было 5 °C.", " Потом", eSentenceSplit},
      {"Дом 'A.", " Потом", eSentenceSplit},
      // plain abbreviations
      {"Стоит 5 руб.", " Потом", eSentenceMaybe},
      {"Русск.", " Потом", eSentenceMaybe},
      {"Acme Inc.", " Потом", eSentenceMaybe},
      // a lone Latin letter
      {"Пункт b.", " Потом", eSentenceMaybe},
      {"Пункт 5b.", " Потом", eSentenceMaybe},
      {"Пункт 'b.", " Потом", eSentenceSplit},
      // a number alone at the sentence start
      {"IV.", " Начало", eSentenceJoin},
      {" \t«12.", " Пункт", eSentenceJoin},
      {"\u0663.", " Пункт", eSentenceJoin},  // an Arabic-Indic digit is a digit too
      {"Глава IV.", " Начало", eSentenceSplit},
      {"Он пришёл.", " Она", eSentenceSplit},
      {"Он пришёл!", " Она", eSentenceSplit},
  };
  for (const DecisionCase& c : cases) {
    EXPECT_EQ(decideOnce(c.left, c.right), c.expected) << "[" << c.left << "|" << c.right << "]";
  }
}

struct EndCase {
  const char* left;
  const char* right;
  bool ends;
};

TEST(SentenceEndJudge, MaybeEndsUnlessLowerCaseOrDigitFollows)
{
  const EndCase cases[] = {
      {"5 руб.", " за штуку", false},
      {"5 руб.", " 50 коп.", false},
      {"5 руб.", " \t (за штуку)", false},
      {"5 руб.", " – за штуку", false},
      {"5 руб.", " «за» штуку", false},
      {"5 руб.", " Потом", true},
      {"5 руб.", " ёлка", true},
      {"5 руб.", " «Потом»", true},
      {"5 руб.", "\u00A0за штуку", false},  // a non-breaking space is white space here
      {"Что? Нет.", " Потом", true},
      {"А.", " С. Пушкин", false},
  };
  for (const EndCase& c : cases) {
    const std::string left = c.left;
    const std::string text = left + c.right;
    cSentenceEndJudge judge(text);
    EXPECT_EQ(judge.endsSentence(0, left.size()), c.ends) << "[" << c.left << "|" << c.right << "]";
  }
}

TEST(SentenceEndJudge, SentenceStartLimitsTheLookBack)
{
  // the question mark belongs to the sentence before, so it no longer lets lower case join
  const std::string text = "Кто? Нет. Он пришёл. и ушёл";
  const size_t secondStart = text.find(" Нет");
  const size_t end = text.find(" и ушёл");
  cSentenceEndJudge judge(text);
  EXPECT_EQ(judge.decide(0, end), eSentenceJoin);
  EXPECT_EQ(judge.decide(secondStart, end), eSentenceSplit);
  EXPECT_EQ(judge.decide(0, end), eSentenceJoin) << "a start that moves back is judged afresh";
}

TEST(SentenceRules, LowerWordLettersFoldsWhatTheWordPatternCaptures)
{
  const std::pair<const char*, const char*> cases[] = {
      {"МР", "мр"},
      {"Mrs", "mrs"},
      {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
      {"ЁЂЏ", "ёђџ"},
      {"\xE2\x84\xAA", "k"},  // the Kelvin sign matches k without case
      {"уже", "уже"},
      {"ſ", "ſ"},
  };
  for (const auto& [word, lowered] : cases) EXPECT_EQ(lowerWordLetters(word), lowered) << word;
}

// Every character is asked, each alone and followed by a letter, against the pattern it stands for.
TEST(SentenceRules, SpaceLengthIsWhatTheWhiteSpacePatternMatches)
{
  const cTokenizerRegex space(R"re(^\s)re", 0);
  int spaces = 0;
  for (uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    const std::string text = utf8(codePoint);
    const RegexResult match = space.find(text, 0, true);
    ASSERT_FALSE(match.failed()) << codePoint;
    const size_t expected = match.matched() ? match.end() : 0;
    ASSERT_EQ(cSentenceRules::spaceLength(text, 0), expected) << std::hex << codePoint;
    ASSERT_EQ(cSentenceRules::spaceLength(text + "а", 0), expected) << std::hex << codePoint;
    spaces += expected != 0 ? 1 : 0;
  }
  EXPECT_EQ(spaces, 26);
  // A character cut short at the text's end is no space.
  EXPECT_EQ(cSentenceRules::spaceLength("\xE2\x80", 0), 0u);
  EXPECT_EQ(cSentenceRules::spaceLength("\xC2", 0), 0u);
}

// Random sentences ending in a dot, searched from every character boundary, against the pattern.
TEST(SentenceRules, FindAbbreviationWordIsThePatternsSearch)
{
  const cSentenceRules& rules = cSentenceRules::instance();
  // Letters of the class in both cases, its caseless extras (Kelvin sign, long s), word
  // characters outside it (ё, é, _, digits of two scripts), blanks, marks and dots.
  const char* const pieces[] = {"а", "Я", "п", "р", "x", "Q", "ё", "Ё", "é", "_", "1", "٣", "K", "ſ",
                                " ", "\n", ".", "-", "«", "\u00A0", "ѣ", "Ѐ"};
  std::mt19937 random(1217);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<size_t> length(0, 7);
  int matched = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string left;
    for (size_t i = length(random); i > 0; --i) left += pieces[piece(random)];
    left += '.';
    for (size_t from = 0; from < left.size(); ++from) {
      if ((static_cast<unsigned char>(left[from]) & 0xC0) == 0x80) continue;
      const RegexResult expected = rules.abbreviationWord.find(left, from, true);
      const RegexResult found = rules.findAbbreviationWord(left, from);
      ASSERT_EQ(found.matched(), expected.matched()) << left << " from " << from;
      ASSERT_FALSE(found.failed()) << left;
      if (!expected.matched()) continue;
      ++matched;
      EXPECT_EQ(found.groups[0].offset, expected.groups[0].offset) << left << " from " << from;
      EXPECT_EQ(found.group(left, 1), expected.group(left, 1)) << left << " from " << from;
    }
  }
  EXPECT_GT(matched, 1000);
}

TEST(SentenceRules, WordListsAndPairs)
{
  EXPECT_TRUE(cSentenceRules::isJoiningAbbreviation("рис"));
  EXPECT_TRUE(cSentenceRules::isJoiningAbbreviation("mr"));
  EXPECT_FALSE(cSentenceRules::isJoiningAbbreviation("Рис"));
  EXPECT_TRUE(cSentenceRules::isPlainAbbreviation("корп"));
  EXPECT_TRUE(cSentenceRules::isJoiningAbbreviation("корп"));
  EXPECT_FALSE(cSentenceRules::isPlainAbbreviation(" "));
  EXPECT_TRUE(cSentenceRules::isAbbreviationPair("н", "э"));
  EXPECT_FALSE(cSentenceRules::isAbbreviationPair("э", "н"));
  EXPECT_FALSE(cSentenceRules::isAbbreviationPair("Т", "е"));
  EXPECT_TRUE(cSentenceRules::startsAbbreviationPair("у"));
  EXPECT_FALSE(cSentenceRules::startsAbbreviationPair("е"));
}

}  // namespace
