/*
 * Checks what m3uNextAttribute returns, which key and value it reads and where it leaves the
 * cursor. The table test runs each text through readAll, which records one Step per call up to the
 * first result other than 1, and compares the whole list; the second test looks at the output
 * strings and the cursor directly.
 */
#include "internet/playlist/M3uPlaylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call of the reader: its result and, for an attribute, what it read.
struct Step {
  // 1 for an attribute read, 0 at the end of the text, negative for an error.
  int result;
  std::string key = "";
  std::string value = "";

  bool operator==(const Step& other) const
  {
    // Key and value count only with result 1, so rows ending in {0} or {-3} say nothing about the
    // strings left behind.
    return result == other.result && (result != 1 || (key == other.key && value == other.value));
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Step.
void PrintTo(const Step& step, std::ostream* out)
{
  *out << "{" << step.result << ", \"" << step.key << "\", \"" << step.value << "\"}";
}

// Calls the reader until it returns anything but 1 (at most 20 times, so a cursor that does
// not move fails the test instead of hanging it).
std::vector<Step> readAll(const std::string& text)
{
  std::vector<Step> steps;
  size_t cursor = 0;
  for (int i = 0; i < 20; ++i) {
    Step step;
    step.result = m3uNextAttribute(text, cursor, step.key, step.value);
    steps.push_back(step);
    if (step.result != 1) break;
  }
  return steps;
}

}  // namespace

TEST(M3uNextAttribute, ReadsEachKindOfAttributeAndError)
{
  struct Case {
    const char* text;
    std::vector<Step> steps;
  };
  // A comma after an unquoted value just separates, but one after a closing quote yields an
  // attribute with empty key and value, as the rows with tvg-logo and CODECS show.
  const Case cases[] = {
      {"", {{0}}},
      {" \t  ", {{0}}},
      {"-1,Radio One", {{1, "-1", ""}, {1, "Radio", ""}, {1, "One", ""}, {0}}},
      {"Lecture", {{1, "Lecture", ""}, {0}}},
      {"-1 tvg-name=\"Radio One, Moscow\" tvg-logo=\"http://x.invalid/a b.png\",News",
       {{1, "-1", ""},
        {1, "tvg-name", "Radio One, Moscow"},
        {1, "tvg-logo", "http://x.invalid/a b.png"},
        {1, "", ""},
        {1, "News", ""},
        {0}}},
      {"BANDWIDTH=1280000,CODECS=\"avc1.4d401f,mp4a.40.2\",RESOLUTION=1280x720",
       {{1, "BANDWIDTH", "1280000"},
        {1, "CODECS", "avc1.4d401f,mp4a.40.2"},
        {1, "", ""},
        {1, "RESOLUTION", "1280x720"},
        {0}}},
      {"key= \t\"spaced value\" next", {{1, "key", "spaced value"}, {1, "next", ""}, {0}}},
      {"tvg-id=\"\" x=1", {{1, "tvg-id", ""}, {1, "x", "1"}, {0}}},
      {"title=\"never closed, to the end", {{1, "title", "never closed, to the end"}, {0}}},
      {"a\"b=1", {{-1}}},
      {"ok=1 \"quoted\"", {{1, "ok", "1"}, {-1}}},
      {"key=", {{-3}}},
      {"key=  \t", {{-3}}},
      {"key=ab\"c\"", {{-4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readAll(c.text), c.steps);
  }
}

TEST(M3uNextAttribute, ClearsKeyAndValueAndStopsAtACursorPastTheEnd)
{
  std::string key = "old key";
  std::string value = "old value";
  // Far beyond the three characters of "a=1": the result must be 0, with the old strings cleared.
  size_t cursor = 100;
  EXPECT_EQ(m3uNextAttribute("a=1", cursor, key, value), 0);
  EXPECT_EQ(key, "");
  EXPECT_EQ(value, "");

  // Index 4 is the "b" of "a=1 b=2"; after reading, the cursor stands at 7, the length of the
  // text.
  cursor = 4;
  EXPECT_EQ(m3uNextAttribute("a=1 b=2", cursor, key, value), 1);
  EXPECT_EQ(key, "b");
  EXPECT_EQ(value, "2");
  EXPECT_EQ(cursor, 7u);
}
