// Cardinals with gender and plural forms, the digit, percent and size words of the phrase.
#include "sound/numbers/number_words.h"
#include "sound/numbers/tests/numbers_fixture.h"

#include <climits>
#include <cstdint>
#include <limits>

using namespace numbers_test;

namespace {

// Expected ids are written without their MSGID_ prefix.
struct sNumberCase {
  int n;
  int gender;
  Ids expected;
};

// The cases cover each gender for 1 and 2, the single-word teens, and groups that drop a leading
// one. In 21000 the count of thousands is feminine although the case asks for masculine. INT_MIN
// checks that the sign is removed in 64 bits, since its magnitude is one above INT_MAX.
TEST_F(cPhraseIdsTest, CardinalsTakeTheGenderAndTheFormsOfTheirGroups)
{
  const sNumberCase cases[] = {
      {0, 0, {"0"}},
      {1, 0, {"1_1"}},
      {1, 1, {"1_2"}},
      {1, 2, {"1_3"}},
      {2, 0, {"2_1"}},
      {2, 1, {"2_2"}},
      {2, 2, {"2_1"}},
      {5, 0, {"5"}},
      {11, 1, {"11"}},
      {21, 1, {"20", "1_2"}},
      {111, 0, {"100", "11"}},
      {342, 1, {"300", "40", "2_2"}},
      {1000, 0, {"1000_1"}},
      {1001, 0, {"1000_1", "1_1"}},
      {1012, 0, {"1000_1", "12"}},
      {2000, 0, {"2_2", "1000_2"}},
      {5000, 0, {"5", "1000_3"}},
      {21000, 0, {"20", "1_2", "1000_1"}},
      {1000000, 0, {"1000000_1"}},
      {2000000, 0, {"2_1", "1000000_2"}},
      {1000000000, 0, {"1000000000_1"}},
      {-5, 0, {"MINUS", "5"}},
      {INT_MAX, 0, {"2_1", "1000000000_2", "100", "40", "7", "1000000_3", "400", "80", "3", "1000_2", "600", "40", "7"}},
      {INT_MIN, 0, {"MINUS", "2_1", "1000000000_2", "100", "40", "7", "1000000_3", "400", "80", "3", "1000_2", "600", "40", "8"}},
  };
  for (const sNumberCase& c : cases) {
    // A new phrase for each case keeps the ids of earlier cases out of the comparison.
    cComplexPhrase phrase(0);
    phrase.appendNumber(c.n, c.gender);
    EXPECT_EQ(ids(phrase), c.expected) << c.n << " gender " << c.gender;
  }
}

// The word before the number and the word after it must both take the same form. 0 and 11 use the
// third form, while 104 ends in 04, is no teen, and uses the second.
TEST_F(cPhraseIdsTest, PrefixAndSuffixWordsFollowTheCount)
{
  static const char* const kFound[3] = {"MSGID_FOUND_F1", "MSGID_FOUND_F2", "MSGID_FOUND_F3"};
  static const char* const kNets[3] = {"MSGID_NET1", "MSGID_NET2", "MSGID_NET3"};
  const sNumberCase cases[] = {
      {1, 0, {"FOUND_F1", "1_1", "NET1"}},
      {3, 0, {"FOUND_F2", "3", "NET2"}},
      {11, 0, {"FOUND_F3", "11", "NET3"}},
      {0, 0, {"FOUND_F3", "0", "NET3"}},
      {104, 0, {"FOUND_F2", "100", "4", "NET2"}},
  };
  for (const sNumberCase& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendNumber(c.n, c.gender, kFound, kNets);
    EXPECT_EQ(ids(phrase), c.expected) << c.n;
  }
}

// The largest 64-bit value ends in 15 and 1012 ends in 12, so both must be judged by their last
// two digits and not by the last one.
TEST(PluralForm, TeensTakeTheManyFormWhateverTheirLastDigit)
{
  const struct {
    uint64_t n;
    int form;
  } cases[] = {{0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {10, 2}, {11, 2}, {12, 2}, {14, 2}, {20, 2}, {21, 0},
               {22, 1}, {101, 0}, {104, 1}, {111, 2}, {1012, 2}, {std::numeric_limits<uint64_t>::max(), 2}};
  for (const auto& c : cases) EXPECT_EQ(plural_form_index(c.n), c.form) << c.n;
}

// A divisor of 0 marks a value that is already a percentage.
struct sPercentCase {
  uint64_t value;
  uint64_t divisor;
  Ids expected;
};

// Multiplying the largest value by 100 would wrap in 64 bits, yet it must still give 100 percent
// of itself. Half of it, cut to a whole number, is just under 50 percent and so gives 49. 1 of 3
// gives 33, whose last digit selects the second noun form.
TEST_F(cPhraseIdsTest, PercentagesAreComputedWithoutOverflow)
{
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  const sPercentCase cases[] = {
      {1, 3, {"30", "3", "PERCENT2"}},
      {21, 100, {"20", "1_1", "PERCENT1"}},
      {12, 100, {"12", "PERCENT3"}},
      {5, 0, {"5", "PERCENT3"}},
      {0, 7, {"0", "PERCENT3"}},
      {huge, huge, {"100", "PERCENT3"}},
      {huge / 2, huge, {"40", "9", "PERCENT3"}},
  };
  for (const sPercentCase& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendPercent(c.value, c.divisor);
    EXPECT_EQ(ids(phrase), c.expected) << c.value << "/" << c.divisor;
  }
}

// Zeros inside a number are kept, as in 1005, and a lone 0 is still spoken. The largest value has
// twenty digits, so it also exercises the first power of ten in the loop.
TEST_F(cPhraseIdsTest, DigitsAreSpokenOneByOneWithoutLeadingZeros)
{
  const struct {
    uint64_t value;
    Ids expected;
  } cases[] = {
      {0, {"0"}},
      {7, {"7"}},
      {1005, {"1_1", "0", "0", "5"}},
      {std::numeric_limits<uint64_t>::max(),
       {"1_1", "8", "4", "4", "6", "7", "4", "4", "0", "7", "3", "7", "0", "9", "5", "5", "1_1", "6", "1_1", "5"}},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendDigits(c.value);
    EXPECT_EQ(ids(phrase), c.expected) << c.value;
  }
}

// Below 1024 no megabytes are mentioned, and from there on the kilobytes follow even when they are
// 0. 1023 has a lone thousand, so it starts with the noun and no number. 22 * 1024 + 2 takes the
// few form for both nouns.
TEST_F(cPhraseIdsTest, SizesSayMegabytesThenTheKilobytesLeft)
{
  const struct {
    uint64_t kilobytes;
    Ids expected;
  } cases[] = {
      {3, {"3", "KYLOBYTE2"}},
      {1023, {"1000_1", "20", "3", "KYLOBYTE2"}},
      {1024, {"1_1", "MEGABYTE1", "0", "KYLOBYTE1"}},
      {1536, {"1_1", "MEGABYTE1", "500", "12", "KYLOBYTE1"}},
      {12 * 1024, {"12", "MEGABYTE1", "0", "KYLOBYTE1"}},
      {22 * 1024 + 2, {"20", "2_1", "MEGABYTE2", "2_1", "KYLOBYTE2"}},
      // 5 TiB: more kilobytes than 32 bits hold.
      {5ull << 30, {"5", "1000000_3", "200", "40", "2_2", "1000_2", "800", "80", "MEGABYTE1", "0", "KYLOBYTE1"}},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendSizeKb(c.kilobytes);
    EXPECT_EQ(ids(phrase), c.expected) << c.kilobytes;
  }
}

// Checks the edges of each table. Units refuse 2, whose word depends on gender, and tens refuse 1,
// since 10 to 19 are single units words. The genitive skips 21, which needs two words, and ends at
// 90.
TEST_F(cPhraseIdsTest, WordFamiliesAppendNothingOutsideTheirRange)
{
  const struct {
    // A member pointer lets one loop drive all five methods, which share this signature.
    void (cComplexPhrase::*append)(int);
    int n;
    Ids expected;
  } cases[] = {
      {&cComplexPhrase::appendOrdinal, 1, {"O_1"}},
      {&cComplexPhrase::appendOrdinal, 19, {"O_19"}},
      {&cComplexPhrase::appendOrdinal, 0, {}},
      {&cComplexPhrase::appendOrdinal, 20, {}},
      {&cComplexPhrase::appendUnits, 3, {"3"}},
      {&cComplexPhrase::appendUnits, 2, {}},
      {&cComplexPhrase::appendUnits, 20, {}},
      {&cComplexPhrase::appendTens, 9, {"90"}},
      {&cComplexPhrase::appendTens, 1, {}},
      {&cComplexPhrase::appendHundreds, 9, {"900"}},
      {&cComplexPhrase::appendHundreds, 10, {}},
      {&cComplexPhrase::appendOrdinalGenitive, 20, {"O1_20"}},
      {&cComplexPhrase::appendOrdinalGenitive, 90, {"O1_90"}},
      {&cComplexPhrase::appendOrdinalGenitive, 21, {}},
      {&cComplexPhrase::appendOrdinalGenitive, 100, {}},
  };
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    (phrase.*c.append)(c.n);
    // An empty expected list means that no message at all was appended for the refused number.
    EXPECT_EQ(ids(phrase), c.expected) << c.n;
  }
}

}  // namespace
