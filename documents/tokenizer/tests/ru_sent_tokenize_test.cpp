#include "documents/tokenizer/ru_sent_tokenize.h"

#include "documents/tokenizer/cTokenizerRegex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Sentences = std::vector<std::string>;

Sentences tokenize(const std::string& text)
{
  Sentences sentences;
  EXPECT_EQ(ru_sent_tokenize(text, sentences, nullptr, nullptr), 1) << text;
  return sentences;
}

struct TokenizeCase {
  const char* text;
  Sentences expected;
};

TEST(RuSentTokenize, SplitsRussianText)
{
  const TokenizeCase cases[] = {
      {"Он пришёл. Она ушла.", {"Он пришёл.", "Она ушла."}},
      // joining abbreviations keep the sentence whatever follows
      {"Это было в 1990 г. в Москве.", {"Это было в 1990 г. в Москве."}},
      {"См. рис. 5.", {"См. рис. 5."}},
      {"Mr. Smith came. He left.", {"Mr. Smith came.", "He left."}},
      // an abbreviation pair with a blank: the first dot by the consonant rule, the second by the pair
      {"Он т. е. она.", {"Он т. е. она."}},
      {"Он т. е. Она.", {"Он т. е.", "Она."}},
      // a pair without a blank never ends a sentence
      {"Он т.е. Она.", {"Он т.е. Она."}},
      // a pair whose first letter is a vowel is known by the word after it
      {"Он и. о. директора.", {"Он и. о. директора."}},
      // plain abbreviations end a sentence unless lower case or a digit follows
      {"Это стоит 5 руб. Потом.", {"Это стоит 5 руб.", "Потом."}},
      {"5 руб. за штуку", {"5 руб. за штуку"}},
      {"Стоит 5 руб. 50 коп.", {"Стоит 5 руб. 50 коп."}},
      // a lower-case consonant cluster is an abbreviation, an upper-case one is not
      {"Купил 2 кг. сахара.", {"Купил 2 кг. сахара."}},
      {"Купил ТВ. Потом ушёл.", {"Купил ТВ.", "Потом ушёл."}},
      // initials, but not a unit after a degree sign
      {"А. С. Пушкин родился.", {"А. С. Пушкин родился."}},
      {"Было 5 °C. Потом потеплело.", {"Было 5 °C.", "Потом потеплело."}},
      // a numeral alone at the start of a sentence
      {"IV. Начало.", {"IV. Начало."}},
      {"12. Пункт.", {"12. Пункт."}},
      {"Глава IV. Начало.", {"Глава IV.", "Начало."}},
      // strong ends go on only in lower case
      {"Что? нет!", {"Что? нет!"}},
      {"Что? Нет!", {"Что?", "Нет!"}},
      {"Ну... что ж.", {"Ну... что ж."}},
      {"Он ушёл… Она осталась.", {"Он ушёл…", "Она осталась."}},
      {"Он ушёл… и вернулся.", {"Он ушёл… и вернулся."}},
      {"Он сказал: \"Нет!\" Потом ушёл.", {"Он сказал: \"Нет!\"", "Потом ушёл."}},
      // a lone Latin letter is a list mark when lower case follows
      {"Пункт b. затем c.", {"Пункт b. затем c."}},
      {"Пункт b. Затем c.", {"Пункт b.", "Затем c."}},
      // no white space after the dot
      {"3.14", {"3.14"}},
      {"Число 3.14 велико.", {"Число 3.14 велико."}},
      // nothing but sentence punctuation, or nothing at all
      {"...", {"..."}},
      {"?!", {"?!"}},
      {"", {}},
      {"Без точки в конце", {"Без точки в конце"}},
  };
  for (const TokenizeCase& c : cases) EXPECT_EQ(tokenize(c.text), c.expected) << c.text;
}

TEST(RuSentTokenize, TrimsAsciiWhiteSpaceOnly)
{
  const TokenizeCase cases[] = {
      {" \tОн пришёл.\r\n Она ушла.", {"Он пришёл.", "Она ушла."}},
      // white space after the last sentence end is an empty candidate, hence an empty sentence
      {"Он пришёл. \n", {"Он пришёл.", ""}},
      {"   ", {""}},
      // a non-breaking space is white space to the rules but stays in the sentence
      {"Он пришёл.\u00A0Она ушла.", {"Он пришёл.", "\u00A0Она ушла."}},
      {"\u00A0Он пришёл.\u00A0", {"\u00A0Он пришёл.", "\u00A0"}},
  };
  for (const TokenizeCase& c : cases) EXPECT_EQ(tokenize(c.text), c.expected) << c.text;
}

TEST(RuSentTokenize, InvalidUtf8BecomesOneTrimmedSentence)
{
  const TokenizeCase cases[] = {
      {"  Он пришёл. \xFF Она ушла. \n", {"Он пришёл. \xFF Она ушла."}},
      {"Обрыв \xD0", {"Обрыв \xD0"}},
      {"\xC0\xAF. x", {"\xC0\xAF. x"}},  // an overlong form
      {" \xED\xA0\x80 ", {"\xED\xA0\x80"}},  // a surrogate
      {"\xFE", {"\xFE"}},
  };
  for (const TokenizeCase& c : cases) EXPECT_EQ(tokenize(c.text), c.expected) << c.text;
}

TEST(RuSentTokenize, AppendsToTheList)
{
  Sentences sentences{"раньше"};
  EXPECT_EQ(ru_sent_tokenize("Раз. Два.", sentences, nullptr, nullptr), 1);
  EXPECT_EQ(sentences, (Sentences{"раньше", "Раз.", "Два."}));
}

struct BreakCounter {
  int asks = 0;
  int stopAt = 0;  // the ask that answers stop; 0 never stops
  std::vector<int> values;
};

int countingBreak(void* context, int value)
{
  auto* counter = static_cast<BreakCounter*>(context);
  counter->values.push_back(value);
  return ++counter->asks == counter->stopAt ? 1 : 0;
}

TEST(RuSentTokenize, AsksTheBreakCallbackBeforeEachCandidate)
{
  BreakCounter counter;
  Sentences sentences;
  EXPECT_EQ(ru_sent_tokenize("Раз. Два. Три", sentences, countingBreak, &counter), 1);
  EXPECT_EQ(counter.values, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(sentences.size(), 3u);

  // a text without candidates asks nothing
  BreakCounter none;
  EXPECT_EQ(ru_sent_tokenize("...", sentences, countingBreak, &none), 1);
  EXPECT_EQ(none.asks, 0);
}

TEST(RuSentTokenize, StopsWhenTheCallbackSaysSo)
{
  for (int stopAt : {1, 2, 3}) {
    BreakCounter counter;
    counter.stopAt = stopAt;
    Sentences sentences{"раньше"};
    EXPECT_EQ(ru_sent_tokenize("Раз. Два. Три", sentences, countingBreak, &counter), 0) << stopAt;
    EXPECT_EQ(counter.asks, stopAt);
    EXPECT_EQ(sentences, Sentences{"раньше"}) << "nothing of a stopped text is appended";
  }
}

TEST(RuSentTokenize, LongJoinedRunsKeepTheirDecisions)
{
  // thousands of joining abbreviations make one sentence that ends where the rules say
  std::string chronicle;
  for (int year = 0; year < 20000; ++year) chronicle += std::to_string(1000 + year % 1000) + " г. ";
  const Sentences sentences = tokenize(chronicle + "Конец. Потом.");
  ASSERT_EQ(sentences.size(), 2u);
  EXPECT_EQ(sentences[0], chronicle + "Конец.");
  EXPECT_EQ(sentences[1], "Потом.");

  // a question mark far back in the sentence still lets a lower-case continuation join
  std::string question = "Кто? нет,";
  for (int i = 0; i < 200; ++i) question += " слово";
  EXPECT_EQ(tokenize(question + ". и дальше."), Sentences{question + ". и дальше."});
  EXPECT_EQ(tokenize(question + ". И дальше."), (Sentences{question + ".", "И дальше."}));
}

TEST(RuSentTokenize, ThreadsShareTheRules)
{
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Он т. е. она пришла в 1990 г. Что? нет! Было 5 руб. Потом. ";
  const Sentences expected = tokenize(text);
  std::vector<Sentences> results(4);
  std::vector<std::thread> threads;
  for (Sentences& result : results) {
    threads.emplace_back([&text, &result] { ru_sent_tokenize(text, result, nullptr, nullptr); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Sentences& result : results) EXPECT_EQ(result, expected);
}

struct CandidateCase {
  const char* text;
  int count;
  std::vector<std::string> candidates;
};

TEST(FindSentenceCandidates, CutsAtSentencePunctuation)
{
  const CandidateCase cases[] = {
      {"Он пришёл. Она ушла", 2, {"Он пришёл.", "Она ушла"}},
      // closing quotes: straight and the low-high Russian „…“ pair stay with the candidate
      {"Что?! «Да»… \"Нет.\" „Так.“ Да", 5, {"Что?!", "«Да»…", "\"Нет.\"", "„Так.“", "Да"}},
      {"Раз.  \t", 2, {"Раз.", ""}},
      {"...", 0, {}},
      {"", 0, {}},
  };
  for (const CandidateCase& c : cases) {
    const std::string text = c.text;
    std::vector<SentenceSpan> spans{{7, 9}};
    ASSERT_EQ(find_sentence_candidates(text, spans, nullptr, nullptr), c.count) << text;
    std::vector<std::string> found;
    for (const SentenceSpan& span : spans) found.push_back(text.substr(span.start, span.end - span.start));
    EXPECT_EQ(found, c.candidates) << text;
  }
}

// The candidates are cut by a byte scan; the pattern it stands for decides what they must be.
TEST(FindSentenceCandidates, CutsWhereTheCandidatePatternMatches)
{
  const cTokenizerRegex pattern(R"re([^\.?!…]+[\.?!…]*["“]*)re", 0);
  // The marks and quotes, characters that share their first bytes, and plain letters and blanks.
  const char* const pieces[] = {"а", "x", " ", "\n", "\t", ".", "?", "!", "…", "\"", "“", "”", "„",
                                "—", "«", "»", "\xE2\x80\xA5", "\xE2\x80", "\u00A0", "\U0001F600"};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<size_t> length(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t i = length(random); i > 0; --i) text += pieces[piece(random)];
    std::vector<SentenceSpan> expected;
    bool refused = false;
    for (size_t from = 0;;) {
      const RegexResult match = pattern.find(text, from, from == 0);
      refused = match.failed();
      if (!match.matched()) break;
      from = match.end();
      SentenceSpan span{match.groups[0].offset, from};
      while (span.start < span.end && (text[span.start] == ' ' || (text[span.start] >= '\t' && text[span.start] <= '\r')))
        ++span.start;
      while (span.end > span.start && (text[span.end - 1] == ' ' || (text[span.end - 1] >= '\t' && text[span.end - 1] <= '\r')))
        --span.end;
      if (span.start == span.end) span = {match.groups[0].offset, match.groups[0].offset};
      expected.push_back(span);
    }
    std::vector<SentenceSpan> spans;
    const int found = find_sentence_candidates(text, spans, nullptr, nullptr);
    if (refused) {
      EXPECT_EQ(found, kCandidatesFailed) << text;
      continue;
    }
    ASSERT_EQ(found, static_cast<int>(expected.size())) << text;
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].start, expected[i].start) << text << " candidate " << i;
      EXPECT_EQ(spans[i].end, expected[i].end) << text << " candidate " << i;
    }
  }
}

TEST(FindSentenceCandidates, EmptyCandidateStandsWhereItsMatchBegins)
{
  std::vector<SentenceSpan> spans;
  ASSERT_EQ(find_sentence_candidates("Раз. \n", spans, nullptr, nullptr), 2);
  EXPECT_EQ(spans[1].start, std::string("Раз.").size());
  EXPECT_EQ(spans[1].end, spans[1].start);
}

TEST(FindSentenceCandidates, ReportsStopAndRefusal)
{
  std::vector<SentenceSpan> spans;
  BreakCounter counter;
  counter.stopAt = 2;
  EXPECT_EQ(find_sentence_candidates("Раз. Два. Три.", spans, countingBreak, &counter), kCandidatesStopped);
  EXPECT_EQ(find_sentence_candidates("Раз. \xFF", spans, nullptr, nullptr), kCandidatesFailed);
}

TEST(TrimmedCopy, StripsBytesNineToThirteenAndBlank)
{
  const std::pair<std::string, std::string> cases[] = {
      {"\t\n\v\f\r x y \r\n", "x y"},
      {"", ""},
      {" \t ", ""},
      {"\u00A0x\u00A0", "\u00A0x\u00A0"},
      {"\x85x\xA0", "\x85x\xA0"},  // high bytes are never white space
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trimmed_copy(text), expected);
}

}  // namespace
