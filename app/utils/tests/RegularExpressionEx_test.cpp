/*
 * Tests a wrapper around PCRE: match() gives the whole match, matchGroups() gives every group with
 * offset, length and name, and errors arrive as exceptions. A group that took no part shows as
 * offset -1 and length 0. The two free functions, which convert PCRE's offset pairs and classify
 * newline options, are called directly in the last tests.
 */
#include "app/utils/RegularExpressionEx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the text of the exception thrown while compiling, or an empty string when the pattern is
// accepted.
std::string messageOfPattern(const std::string& pattern)
{
  try {
    RegularExpressionEx regex(pattern, 0);
  } catch (const RegularExpressionException& e) {
    return e.what();
  }
  return "";
}

// `count` groups "(a)" in a row, each of which matches one "a".
std::string groups(int count)
{
  std::string pattern;
  for (int i = 0; i < count; ++i) pattern += "(a)";
  return pattern;
}

}  // namespace

TEST(RegularExpressionEx, SyntaxErrorNamesTheOffset)
{
  const std::string message = messageOfPattern("ab(c");
  ASSERT_FALSE(message.empty());
  EXPECT_NE(message.find("missing )"), std::string::npos) << message;
  // The pattern is four characters long, so the missing parenthesis is noticed at its very end.
  EXPECT_TRUE(message.ends_with(" (at offset 4)")) << message;
}

TEST(RegularExpressionEx, MatchGivesTheWholeMatchAndTheCount)
{
  RegularExpressionEx regex("(\\d+)-(\\d+)?x", 0);
  RegexMatch whole;
  EXPECT_EQ(regex.match("ab 12-x", whole), 2);  // the second group is unset and not counted
  EXPECT_EQ(whole.offset, 3);
  EXPECT_EQ(whole.length, 4u);

  // A failed match must overwrite the values left by the earlier one.
  EXPECT_EQ(regex.match("no digits", whole), 0);
  EXPECT_EQ(whole.offset, -1);
  EXPECT_EQ(whole.length, 0u);
}

TEST(RegularExpressionEx, NamedGroupsCarryTheirNames)
{
  RegularExpressionEx regex("(?<word>[a-z]+)(\\s*)(?<opt>!)?(?<num>\\d+)", 0);
  RegexMatchList matches;
  // The unset "opt" group is counted here because "num" after it took part; only unset groups at
  // the end lower the count, as in the test above.
  ASSERT_EQ(regex.matchGroups("--abc  42--", 2, matches), 5);
  ASSERT_EQ(matches.size(), 5u);
  struct Expected {
    std::ptrdiff_t offset;
    std::size_t length;
    std::string name;
  };
  const Expected expected[] = {
      {2, 7, ""}, {2, 3, "word"}, {5, 2, ""}, {-1, 0, "opt"}, {7, 2, "num"},
  };
  for (size_t i = 0; i < matches.size(); ++i) {
    EXPECT_EQ(matches[i].offset, expected[i].offset) << i;
    EXPECT_EQ(matches[i].length, expected[i].length) << i;
    EXPECT_EQ(matches[i].name, expected[i].name) << i;
  }
}

TEST(RegularExpressionEx, MatchGroupsStartsAtTheOffset)
{
  RegularExpressionEx regex("(?<n>\\d)", 0);
  RegexMatchList matches;
  // The search starts at the "a" and so passes over the "1". The reported offset still counts from
  // the start of the subject, not from the start of the search.
  ASSERT_EQ(regex.matchGroups("1a2", 1, matches), 2);
  EXPECT_EQ(matches[1].offset, 2);
  EXPECT_EQ(matches[1].name, "n");

  // No match empties the list.
  EXPECT_EQ(regex.matchGroups("1a2", 3, matches), 0);
  EXPECT_TRUE(matches.empty());
}

TEST(RegularExpressionEx, OffsetAtTheEndMatchesOnlyEmptyPatterns)
{
  RegexMatchList matches;
  RegularExpressionEx canBeEmpty("x*$", 0);
  ASSERT_EQ(canBeEmpty.matchGroups("abc", 3, matches), 1);
  EXPECT_EQ(matches[0].offset, 3);
  EXPECT_EQ(matches[0].length, 0u);

  RegularExpressionEx needsAChar(".", 0);
  EXPECT_EQ(needsAChar.matchGroups("abc", 3, matches), 0);

  // An offset equal to the length is accepted, as shown above. One more is a caller's error and
  // raises another exception type, whose text quotes the failed condition.
  try {
    needsAChar.matchGroups("abc", 4, matches);
    FAIL() << "an offset past the end was accepted";
  } catch (const AssertionViolationException& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("offset <= subject.length()"), std::string::npos) << message;
    EXPECT_NE(message.find("RegularExpressionEx"), std::string::npos) << message;
    EXPECT_NE(message.find("180"), std::string::npos) << message;
  }
}

TEST(RegularExpressionEx, GroupCountLimit)
{
  // Longer than the largest group count tried, so the patterns could match and only the limit
  // makes them fail.
  const std::string subject(60, 'a');
  RegexMatchList matches;
  RegexMatch whole;

  // 41 groups and the whole match fill the 42 pairs.
  RegularExpressionEx fits(groups(41), 0);
  EXPECT_EQ(fits.matchGroups(subject, 0, matches), 42);
  // The last group matches the 41st letter, which has offset 40.
  EXPECT_EQ(matches.back().offset, 40);

  // 42 groups and the whole match need 43 pairs, one more than there is room for.
  for (int count : {42, 50}) {
    RegularExpressionEx tooMany(groups(count), 0);
    try {
      tooMany.matchGroups(subject, 0, matches);
      FAIL() << count << " groups were accepted";
    } catch (const RegularExpressionException& e) {
      EXPECT_STREQ(e.what(), "too many captured substrings");
    }
    // match() returns only the whole match but must refuse such a pattern too.
    EXPECT_THROW(tooMany.match(subject, whole), RegularExpressionException);
  }
}

TEST(RegularExpressionEx, LibraryErrorsBecomeExceptions)
{
  // Invalid UTF-8 in the subject is a library error of its own number.
  RegularExpressionEx utf8(".", PCRE_UTF8);
  RegexMatch whole;
  try {
    // The byte FF cannot occur in UTF-8, and PCRE_UTF8 makes the library check the subject before
    // matching.
    utf8.match("\xff\xfe", whole);
    FAIL() << "bad UTF-8 was accepted";
  } catch (const RegularExpressionException& e) {
    EXPECT_EQ(std::string(e.what()), "PCRE error " + std::to_string(PCRE_ERROR_BADUTF8));
  }
}

TEST(RegularExpressionEx, OvectorToMatchesKeepsUnsetGroups)
{
  // Pairs of start and end offsets: 2, 4 becomes offset 2 with length 2, and -1, -1 is an unset
  // group.
  const int ovector[] = {0, 5, -1, -1, 2, 4};
  // Starts with more elements than the result has, so the size check also proves that old entries
  // are dropped.
  RegexMatchList matches(7);
  ovector_to_matches(3, ovector, matches);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].offset, 0);
  EXPECT_EQ(matches[0].length, 5u);
  EXPECT_EQ(matches[1].offset, -1);
  EXPECT_EQ(matches[1].length, 0u);
  EXPECT_EQ(matches[2].offset, 2);
  EXPECT_EQ(matches[2].length, 2u);
}

TEST(RegularExpressionEx, NewlineConventions)
{
  // crlfLike is true for the settings under which CR LF counts as one line break. PCRE_UTF8 and
  // PCRE_CASELESS are mixed in to show that other option bits do not disturb the answer.
  const struct {
    int options;
    bool crlfLike;
  } cases[] = {
      {0, false},
      {PCRE_NEWLINE_CR, false},
      {PCRE_NEWLINE_LF, false},
      {PCRE_NEWLINE_CRLF, true},
      {PCRE_NEWLINE_ANY | PCRE_UTF8, true},
      {PCRE_NEWLINE_ANYCRLF | PCRE_CASELESS, true},
  };
  for (const auto& c : cases) EXPECT_EQ(newlineIsCrlfLike(c.options), c.crlfLike) << std::hex << c.options;

  // options() has to hand back the newline bits given to the constructor.
  RegularExpressionEx regex("a", PCRE_NEWLINE_ANYCRLF);
  EXPECT_TRUE(newlineIsCrlfLike(regex.options()));
}
